// The generation run of kestrow-cli, shared by the commands that open a dataset and write its
// records as INSERT statements: the local `generate` and `remote ... generate`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "generate/generate_run.h"

namespace kestrow::cli {

// What --as, --output and --start ask for.
struct TCliGeneration {
    TGenerateRequest request;
    std::int64_t startRecord = 1;  // record N of --start N; 1 for "first"
    std::int64_t jobs = 1;         // --jobs N: readers of the table at once
};

// Reads --as (required), --output (default "-": standard output), --start (first or N, from 1),
// --jobs (from 1) and the script's shape. Throws TUsageError for a wrong value, before anything is
// opened. With `severalTables` (--table more than once, --all-tables) --as and the options of one
// source are usage errors, and a target dialect is needed.
TCliGeneration ReadGeneration(const TArguments& arguments, bool severalTables = false);

// A usage error when --on-conflict skip or update has no key: for a `source` ("a SELECT", "a
// provider", "the table t, which has no primary key") that gives none itself.
void NeedConflictKey(const TCliGeneration& generation, const std::string& source);

// The field items: every field of the dataset in field order, selected when named in --fields
// (all when the option is missing).
std::vector<TFieldItem> FieldItems(const TDataSet& dataSet, const TArguments& arguments);

// Runs the generation as the command line shows it: progress on standard error when
// `showProgress`, then the final count and the elapsed time, also when the run fails. A dataset
// without records leaves the output as it was; that is said after "Done: 0 records.".
void RunConsoleGeneration(TDataSet& dataSet, const TGenerateRequest& request, bool showProgress);

// Runs the generation on the open dataset as it stands: the user's locale texts, the fields of
// --fields, the start record stepped to without reading the records before it, and the progress
// on standard error when that is a terminal.
void RunCliGeneration(TDataSet& dataSet, TCliGeneration generation, const TArguments& arguments);

// The same over the shares of a table read at once (see GenerateInsertsInParallel), taken in
// order as one run of records.
void RunCliParallelGeneration(const std::vector<TDataSet*>& shares, TCliGeneration generation,
                              const TArguments& arguments);

}  // namespace kestrow::cli
