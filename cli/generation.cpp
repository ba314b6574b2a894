/*
 * Turns the command line into a generation request and runs it with progress on the console.
 * ReadGeneration checks the options before any dataset is opened. It builds the script shape
 * through ReadScriptShape, which also reads the conflict and schema options, and a wrong value
 * throws TUsageError. Once a dataset is open, RunCliGeneration or RunCliParallelGeneration
 * attaches the user's formats, picks the fields of --fields and skips to the start record.
 * RunOnConsole then runs it and prints a summary whether the run succeeds or throws.
 */
#include "cli/generation.h"

#include <unistd.h>

#include <charconv>
#include <memory>
#include <set>
#include <string>

#include "cli/console_host.h"
#include "generate/dialect_registry.h"
#include "generate/generate_run.h"
#include "generate/locale_settings.h"
#include "generate/parallel_run.h"

namespace kestrow::cli {

namespace {

// Splits at every comma and keeps empty pieces: "a,,b" gives "a", "", "b", and an empty text gives
// one empty item, so callers reject blanks themselves.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// A whole number from 1 for `option`, or `fallback` when the option is missing.
std::int64_t CountOption(const TArguments& arguments, const std::string& option,
                         std::int64_t fallback) {
    const auto text = arguments.Value(option);
    if (!text) return fallback;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must parse: "12x" fails the end check, "+5" and overflow fail the error
    // check, and "0" fails the lower bound. The fallback is returned unchecked, so callers pass 0
    // to mean not given.
    if (error != std::errc() || end != text->data() + text->size() || value < 1) {
        throw TUsageError{option + " takes a whole number from 1"};
    }
    return value;
}

// --on-conflict and --key. The key of a table comes later, from the table (see TableConflictKey).
void ReadConflictOptions(const TArguments& arguments, TScriptShape& shape) {
    const auto onConflict = arguments.Value("--on-conflict");
    const auto key = arguments.Value("--key");
    if (!onConflict && !key) return;
    if (shape.dialect == nullptr) {
        throw TUsageError{"--on-conflict and --key need --dialect " + TargetDialectNames("")};
    }
    // An empty optional compares unequal to any string, so a missing --on-conflict keeps the
    // shape's mode, and only a value other than error, skip or update is refused.
    if (onConflict == "skip") {
        shape.onConflict = TOnConflict::Skip;
    } else if (onConflict == "update") {
        shape.onConflict = TOnConflict::Update;
    } else if (onConflict && onConflict != "error") {
        throw TUsageError{"--on-conflict takes error, skip or update"};
    }
    if (!key) return;
    // --key is refused unless skip or update was chosen just above.
    if (shape.onConflict == TOnConflict::Error) {
        throw TUsageError{"--key goes with --on-conflict skip or update"};
    }
    shape.conflictKey = SplitList(*key);
    // Empty pieces from SplitList catch "id,,name" or a trailing comma.
    for (const std::string& field : shape.conflictKey) {
        if (field.empty()) throw TUsageError{"--key takes field names separated by commas"};
    }
}

// --create-table, --drop-table and --if-not-exists.
void ReadSchemaOptions(const TArguments& arguments, TScriptShape& shape) {
    TSchemaOptions& schema = shape.schema;
    schema.createTable = arguments.Flag("--create-table");
    schema.dropTable = arguments.Flag("--drop-table");
    schema.ifNotExists = arguments.Flag("--if-not-exists");
    // The flags are stored first; any of them without a target dialect, or the other two without
    // --create-table, is a usage error.
    if (!schema.createTable && !schema.dropTable && !schema.ifNotExists) return;
    if (shape.dialect == nullptr) {
        throw TUsageError{"--create-table, --drop-table and --if-not-exists need --dialect " +
                          TargetDialectNames("")};
    }
    if (!schema.createTable) {
        throw TUsageError{"--drop-table and --if-not-exists go with --create-table"};
    }
}

TScriptShape ReadScriptShape(const TArguments& arguments) {
    TScriptShape shape;
    // classic is the default and leaves shape.dialect null; any other name must be a known target
    // dialect.
    const std::string dialect = arguments.Value("--dialect").value_or("classic");
    if (dialect != "classic") {
        shape.dialect = FindTargetDialect(dialect);
        if (shape.dialect == nullptr) {
            throw TUsageError{"--dialect takes " + TargetDialectNames("classic")};
        }
    }
    shape.rowsPerStatement = CountOption(arguments, "--rows-per-statement", 1);
    shape.transaction = arguments.Flag("--transaction");
    shape.commitEvery = CountOption(arguments, "--commit-every", 0);
    // Presence is checked, not the value, so an explicit --rows-per-statement 1 still needs a
    // dialect.
    const bool grouped =
        arguments.Value("--rows-per-statement") || shape.transaction || shape.commitEvery > 0;
    if (shape.dialect == nullptr && grouped) {
        throw TUsageError{"--rows-per-statement, --transaction and --commit-every need --dialect " +
                          TargetDialectNames("")};
    }
    if (shape.commitEvery > 0 && !shape.transaction) {
        throw TUsageError{"--commit-every needs --transaction"};
    }
    // Read after the dialect is set, because both readers refuse their options when it is null.
    ReadConflictOptions(arguments, shape);
    ReadSchemaOptions(arguments, shape);
    shape.splitRows = CountOption(arguments, "--split-rows", 0);
    if (shape.splitRows > 0 && shape.dialect == nullptr) {
        throw TUsageError{"--split-rows needs --dialect " + TargetDialectNames("")};
    }
    return shape;
}

}  // namespace

TCliGeneration ReadGeneration(const TArguments& arguments, bool severalTables) {
    TCliGeneration generation;
    TGenerateRequest& request = generation.request;
    if (severalTables) {
        // Several tables refuse these options outright rather than apply them to each table.
        for (const char* option : {"--as", "--start", "--order", "--fields", "--key", "--sql",
                                   "--sql-file", "--jobs"}) {
            if (arguments.Value(option)) {
                throw TUsageError{std::string(option) + " goes with one table only"};
            }
        }
    } else {
        request.tableName = arguments.Required("--as");
    }
    const std::string output = arguments.Value("--output").value_or("-");
    // "-" becomes an empty file name, which the run takes as standard output.
    request.fileName = output == "-" ? "" : output;
    const std::string start = arguments.Value("--start").value_or("first");
    if (start != "first") {
        std::size_t used = 0;
        // stoll throws when there are no digits or the number overflows; used is reset so those
        // cases and trailing text such as "5x" reach the same usage error, while "0" or "-3" parse
        // but fail the lower bound.
        try {
            generation.startRecord = std::stoll(start, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != start.size() || generation.startRecord < 1) {
            throw TUsageError{"--start takes 'first' or a record number from 1"};
        }
        // RunCliGeneration steps the dataset to this record before the run starts.
        request.origin = TOrigin::CurrentRecord;
        request.firstRecordNumber = generation.startRecord;
    }
    request.shape = ReadScriptShape(arguments);
    // Checked here rather than in ReadScriptShape, because it needs the output name read above.
    if (request.shape.splitRows > 0 && request.fileName.empty()) {
        throw TUsageError{"--split-rows needs --output FILE"};
    }
    if (severalTables && request.shape.dialect == nullptr) {
        throw TUsageError{"several tables need --dialect " + TargetDialectNames("")};
    }
    // With several tables --jobs was refused above, so jobs stays 1.
    generation.jobs = CountOption(arguments, "--jobs", 1);
    return generation;
}

// Only skip and update need a key; an empty conflictKey means neither --key nor the source
// supplied one.
void NeedConflictKey(const TCliGeneration& generation, const std::string& source) {
    const TScriptShape& shape = generation.request.shape;
    if (shape.onConflict != TOnConflict::Error && shape.conflictKey.empty()) {
        throw TUsageError{"--on-conflict skip and update need --key FIELDS for " + source};
    }
}

std::vector<TFieldItem> FieldItems(const TDataSet& dataSet, const TArguments& arguments) {
    // Pointers are compared, so repeated names in --fields collapse and the items keep the
    // dataset's field order whatever order --fields uses.
    std::set<const TField*> chosen;
    const auto fields = arguments.Value("--fields");
    if (fields) {
        for (const std::string& name : SplitList(*fields)) chosen.insert(&dataSet.FieldNamed(name));
    }
    std::vector<TFieldItem> items;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        items.push_back({field.FieldName(), !fields || chosen.count(&field) != 0});
    }
    return items;
}

namespace {

// `run(host)` as the command line shows a generation: the progress, then the final count and the
// elapsed time, also when the run fails.
template <typename Run>
void RunOnConsole(const TGenerateRequest& request, bool showProgress, Run&& run) {
    TConsoleHost host(showProgress);
    try {
        run(host);
    } catch (...) {
        host.PrintSummary();
        throw;
    }
    if (host.ShowedProgress()) {
        host.PrintSummary();
        return;
    }
    // Only a dataset without records ends a run without showing its count.
    host.ShowProgressText(ProgressText(0));
    host.PrintSummary({request.fileName.empty()
                           ? "No records: nothing was written to standard output."
                           : "No records: the file " + request.fileName + " was left unchanged."});
}

}  // namespace

void RunConsoleGeneration(TDataSet& dataSet, const TGenerateRequest& request, bool showProgress) {
    RunOnConsole(request, showProgress,
                 [&](TConsoleHost& host) { RunGeneration(dataSet, request, host); });
}

void RunCliGeneration(TDataSet& dataSet, TCliGeneration generation, const TArguments& arguments) {
    // The user's format settings are read once and given to the dataset before the field items are
    // built and the run starts.
    dataSet.SetTextFormats(std::make_shared<TTextFormats>(ReadUserFormatSettings()));
    generation.request.fields = FieldItems(dataSet, arguments);
    // Steps with MoveNext from record 1: --start 5 moves four times, stopping early at the end of
    // the dataset.
    for (std::int64_t i = 1; i < generation.startRecord && !dataSet.AtEnd(); ++i)
        dataSet.MoveNext();
    // Progress is shown only when standard error is a terminal; redirected error output gets just
    // the summary.
    RunConsoleGeneration(dataSet, generation.request, isatty(STDERR_FILENO) != 0);
}

void RunCliParallelGeneration(const std::vector<TDataSet*>& shares, TCliGeneration generation,
                              const TArguments& arguments) {
    // One formats object is shared by all the shares.
    const auto formats = std::make_shared<TTextFormats>(ReadUserFormatSettings());
    for (TDataSet* share : shares) share->SetTextFormats(formats);
    // The first share supplies the field list for the whole run.
    generation.request.fields = FieldItems(*shares.front(), arguments);
    // startRecord - 1 records are skipped across the shares in order: 0 for first, 4 for --start
    // 5.
    SkipSharedRecords(shares, generation.startRecord - 1);
    RunOnConsole(generation.request, isatty(STDERR_FILENO) != 0, [&](TConsoleHost& host) {
        // BeginWork and EndWork bracket the parallel run here, and EndWork also runs on a throw,
        // so the elapsed time is set before RunOnConsole prints the summary.
        host.BeginWork();
        try {
            GenerateInsertsInParallel(shares, generation.request, host);
        } catch (...) {
            host.EndWork();
            throw;
        }
        host.EndWork();
    });
}

}  // namespace kestrow::cli
