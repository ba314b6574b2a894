/*
 * Writes the rows of several tables of one database into a single script. ChosenTables takes the
 * names from --table or --all-tables. RunTablesGeneration then orders them parents first with
 * InKeyOrder and gives each table its own shape through TakePrimaryKey. It reads each table's
 * declaration and, with --create-table, the columns and the CREATE TABLE parts. After that it
 * opens the tables one at a time and writes them through one TScriptOutput, reporting progress on
 * a TConsoleHost. On any failure the output goes back, the count reached so far is still printed,
 * and the error is rethrown.
 */
#include "cli/table_generation.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "cli/console_host.h"
#include "generate/create_table.h"
#include "generate/locale_settings.h"
#include "generate/tables_schema.h"
#include "generate/target_run.h"
#include "sources/engine/table.h"
#include "sources/engine/table_order.h"

namespace kestrow::cli {

namespace {

// The tables, parents first, each with its foreign keys as the source declares them.
std::vector<TScriptTable> InKeyOrder(TConnection& connection,
                                     const std::vector<std::string>& tables) {
    // `links` feeds ParentsFirst; `found` keeps each table's full key details, so they can be
    // looked up by name afterwards.
    std::vector<TTableParents> links;
    std::vector<TScriptTable> found;
    for (const std::string& table : tables) {
        TTableParents link{table, {}};
        TScriptTable& keyed = found.emplace_back();
        keyed.name = table;
        // The key's parts are moved out, since the returned list is not used again.
        for (TForeignKey& key : connection.ForeignKeys(table)) {
            link.parents.push_back(key.parent);
            keyed.keys.push_back({std::move(key.name), std::move(key.fields), std::move(key.parent),
                                  std::move(key.parentFields)});
        }
        links.push_back(std::move(link));
    }
    std::vector<TScriptTable> order;
    // Each name is looked up in `found` and its entry is moved into `order`, which leaves the
    // entries of `found` moved-from.
    for (const std::string& table : ParentsFirst(links)) {
        order.push_back(std::move(*std::find_if(
            found.begin(), found.end(), [&](const TScriptTable& t) { return t.name == table; })));
    }
    return order;
}

// The table `table` of `database`, opened; a failure names the table.
void OpenTable(TTable& source, const std::string& table) {
    source.SetTableName(table);
    try {
        source.Open();
    } catch (Exception& error) {
        // The same object is rethrown, so it keeps its type; an engine error keeps its entries for
        // the error report.
        error.SetMessage("table '" + table + "': " + error.Message());
        throw;
    }
}

// With --create-table, the columns of every table as its rows are written, read before anything
// is: all the schema goes ahead of the rows.
void ReadColumns(TDatabase& database, std::vector<TScriptTable>& tables,
                 const std::vector<TTableSchema>& schemas) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        // Each table is opened here only to learn its fields; the field pointers are used only
        // while `source` is alive.
        TTable source("tbTable", database);
        OpenTable(source, tables[i].name);
        std::vector<const TField*> fields;
        for (int f = 0; f < source.FieldCount(); ++f) fields.push_back(&source.Fields(f));
        tables[i].columns = WrittenColumns(schemas[i], fields);
    }
}

// "Done: %d records in %d tables."
std::string TableCountText(std::int64_t records, std::size_t tables) {
    // For example, 5 records in one table give "Done: 5 records in 1 table."
    return "Done: " + std::to_string(records) + " records in " + std::to_string(tables) +
           (tables == 1 ? " table." : " tables.");
}

}  // namespace

void TakePrimaryKey(TConnection& connection, const std::string& table, TScriptShape& shape) {
    // Nothing is taken when conflicts raise errors or when --key already named the fields.
    if (shape.onConflict == TOnConflict::Error || !shape.conflictKey.empty()) return;
    const TTableKey key = connection.TableKey(table);
    // A key that is only a row id is not copied, so such a table ends in the usage error below.
    if (!key.rowId) shape.conflictKey = key.fields;
    if (shape.conflictKey.empty()) {
        throw TUsageError{"--on-conflict skip and update need --key FIELDS for the table " + table +
                          ", which has no primary key"};
    }
}

std::vector<std::string> ChosenTables(TConnection& connection, const TArguments& arguments) {
    // --all-tables excludes --table, and the list holds tables only.
    if (arguments.Flag("--all-tables")) {
        if (arguments.Value("--table")) throw TUsageError{"give --table or --all-tables"};
        return connection.ListTables(arguments.Flag("--system"), TTableKinds::TablesOnly);
    }
    std::vector<std::string> tables;
    for (const std::string& table : arguments.Values("--table")) {
        // A duplicate is refused, so each table is written once.
        if (std::find(tables.begin(), tables.end(), table) != tables.end()) {
            throw TUsageError{"--table " + table + " given twice"};
        }
        tables.push_back(table);
    }
    return tables;
}

void RunTablesGeneration(TDatabase& database, const std::vector<std::string>& tables,
                         const TCliGeneration& generation) {
    TConnection& connection = database.Connection();
    const TScriptShape& shape = generation.request.shape;
    // Keys and declarations are found for every table before anything is written.
    std::vector<TScriptTable> order = InKeyOrder(connection, tables);
    std::vector<TScriptShape> shapes;
    std::vector<TTableSchema> schemas;
    for (const TScriptTable& table : order) {
        // Each table gets its own copy of the shape, because its conflict key can differ from the
        // others'.
        shapes.push_back(shape);
        TakePrimaryKey(connection, table.name, shapes.back());
        schemas.push_back(connection.TableSchema(table.name));
    }
    TTablesSchema schema;
    if (shape.schema.createTable) {
        ReadColumns(database, order, schemas);
        // The first table's engine stands for all of them; with no tables, TSourceEngine::Fields
        // is used.
        schema = TablesSchema(*shape.dialect,
                              schemas.empty() ? TSourceEngine::Fields : schemas.front().engine,
                              order, shape.schema);
    }
    // One set of text formats is shared by the sources of every table.
    const auto formats = std::make_shared<TTextFormats>(ReadUserFormatSettings());

    TConsoleHost host(isatty(STDERR_FILENO) != 0);
    host.BeginWork();
    // One output receives every table, with the schema's head part given at its start.
    TScriptOutput output(generation.request.fileName, shape, schema.partHead);
    try {
        output.WriteSchema(schema.before);
        for (std::size_t i = 0; i < order.size(); ++i) {
            TGenerateRequest request = generation.request;
            request.shape = shapes[i];
            request.tableName = TableNameInScript(*shape.dialect, order[i].name);
            request.sourceLabel = order[i].name;
            request.sourceSchema = schemas[i];
            TTable source("tbTable", database);
            try {
                OpenTable(source, order[i].name);
            } catch (...) {
                output.GoBack();
                throw;
            }
            source.SetTextFormats(formats);
            // The request was copied from the generation, so its fields are replaced by every
            // field of this table, in order.
            request.fields = {};
            for (int f = 0; f < source.FieldCount(); ++f) {
                request.fields.push_back({source.Fields(f).FieldName(), true});
            }
            // A table without fields writes nothing.
            if (!request.fields.empty()) WriteTableRows(output, source, request, host);
        }
        output.Finish(schema.after);
    } catch (...) {
        // Even after a failure, the count kept so far is shown before the error goes on to the
        // caller.
        output.GoBack();
        host.EndWork();
        host.ShowProgressText(TableCountText(output.Kept(), order.size()));
        host.PrintSummary();
        throw;
    }
    host.EndWork();
    host.ShowProgressText(TableCountText(output.Kept(), order.size()));
    host.PrintSummary();
}

}  // namespace kestrow::cli
