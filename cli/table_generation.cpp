#include "cli/table_generation.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "cli/console_host.h"
#include "generate/locale_settings.h"
#include "generate/target_run.h"
#include "sources/engine/table.h"
#include "sources/engine/table_order.h"

namespace kestrow::cli {

namespace {

// A source table's name as the script names its target: a name of the current schema quoted as
// the target's columns are, a qualified one as the listing shows it.
std::string TargetName(const TTargetDialect& dialect, const std::string& table) {
    return table.find('.') == std::string::npos ? dialect.ColumnName(table) : table;
}

std::vector<std::string> InKeyOrder(TConnection& connection,
                                    const std::vector<std::string>& tables) {
    std::vector<TTableParents> links;
    for (const std::string& table : tables) {
        TTableParents link{table, {}};
        for (const TForeignKey& key : connection.ForeignKeys(table)) {
            link.parents.push_back(key.parent);
        }
        links.push_back(std::move(link));
    }
    return ParentsFirst(links);
}

// "Done: %d records in %d tables."
std::string TableCountText(std::int64_t records, std::size_t tables) {
    return "Done: " + std::to_string(records) + " records in " + std::to_string(tables) +
           (tables == 1 ? " table." : " tables.");
}

}  // namespace

void TakePrimaryKey(TConnection& connection, const std::string& table, TScriptShape& shape) {
    if (shape.onConflict == TOnConflict::Error || !shape.conflictKey.empty()) return;
    const TTableKey key = connection.TableKey(table);
    if (!key.rowId) shape.conflictKey = key.fields;
    if (shape.conflictKey.empty()) {
        throw TUsageError{"--on-conflict skip and update need --key FIELDS for the table " + table +
                          ", which has no primary key"};
    }
}

std::vector<std::string> ChosenTables(TConnection& connection, const TArguments& arguments) {
    if (arguments.Flag("--all-tables")) {
        if (arguments.Value("--table")) throw TUsageError{"give --table or --all-tables"};
        return connection.ListTables(arguments.Flag("--system"), TTableKinds::TablesOnly);
    }
    std::vector<std::string> tables;
    for (const std::string& table : arguments.Values("--table")) {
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
    // Keys are found for every table before anything is written.
    std::vector<TScriptShape> shapes;
    const std::vector<std::string> order = InKeyOrder(connection, tables);
    for (const std::string& table : order) {
        shapes.push_back(shape);
        TakePrimaryKey(connection, table, shapes.back());
    }
    const auto formats = std::make_shared<TTextFormats>(ReadUserFormatSettings());

    TConsoleHost host(isatty(STDERR_FILENO) != 0);
    host.BeginWork();
    TScriptOutput output(generation.request.fileName, shape);
    try {
        for (std::size_t i = 0; i < order.size(); ++i) {
            TGenerateRequest request = generation.request;
            request.shape = shapes[i];
            request.tableName = TargetName(*shape.dialect, order[i]);
            request.sourceLabel = order[i];
            TTable source("tbTable", database);
            source.SetTableName(order[i]);
            try {
                source.Open();
            } catch (Exception& error) {
                output.GoBack();
                error.SetMessage("table '" + order[i] + "': " + error.Message());
                throw;
            }
            source.SetTextFormats(formats);
            request.fields = {};
            for (int f = 0; f < source.FieldCount(); ++f) {
                request.fields.push_back({source.Fields(f).FieldName(), true});
            }
            if (!request.fields.empty()) WriteTableRows(output, source, request, host);
        }
        output.Finish();
    } catch (...) {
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
