// The generation of kestrow-cli over several tables of one alias: one script, the tables in the
// order their foreign keys need, each table written under its own name.
#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/generation.h"
#include "sources/engine/database.h"

namespace kestrow::cli {

// Without --key, a conflict clause finds rows by the table's primary key (not by an engine's
// hidden row id, which the target does not share); a usage error for a table without one.
void TakePrimaryKey(TConnection& connection, const std::string& table, TScriptShape& shape);

// The tables of --table (each once) or of --all-tables (with --system also the engine's own).
std::vector<std::string> ChosenTables(TConnection& connection, const TArguments& arguments);

// Writes the rows of `tables`, parents first, into the one output of `generation`, with the
// progress and the final count on standard error. A failure leaves the output at its last point
// that loads whole and names the table it came in.
void RunTablesGeneration(TDatabase& database, const std::vector<std::string>& tables,
                         const TCliGeneration& generation);

}  // namespace kestrow::cli
