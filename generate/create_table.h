// The schema statements of a dialect script: DROP TABLE and CREATE TABLE for the target name,
// written from the source's columns, and after the rows the key counters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generate_run.h"
#include "table_schema.h"
#include "target_dialect.h"

namespace kestrow {

// "DROP TABLE IF EXISTS name;" and the line breaks after it.
void AppendDropTable(std::string& out, const TTargetDialect& dialect, std::string_view table);

// CREATE TABLE `table` (taken as given) in the dialect, of `columns` in their order: the mapped
// type (type_mapping.h), NOT NULL, the engine's clause for a key it fills, and the primary key
// when all its columns are there. Each of `constraints` ("FOREIGN KEY (a) REFERENCES p (b)") is
// one more line of the table. `ifNotExists` writes CREATE TABLE IF NOT EXISTS.
void AppendCreateTable(std::string& out, const TTargetDialect& dialect, std::string_view table,
                       TSourceEngine source, const std::vector<TColumnSchema>& columns,
                       bool ifNotExists, const std::vector<std::string>& constraints = {});

// The names of the primary key's columns in the key's order, when all of them are among
// `columns`; else none (CREATE TABLE then writes no primary key).
std::vector<std::string> WrittenPrimaryKey(const std::vector<TColumnSchema>& columns);

// The statements that set the counters of the keys the engine fills past the largest key loaded
// (see TTargetDialect::AppendKeyCounter), each with its line breaks.
void AppendKeyCounters(std::string& out, const TTargetDialect& dialect, std::string_view table,
                       const std::vector<TColumnSchema>& columns);

// The columns a run writes, in the order of `fields`: each as `schema` declares it, or as the
// field model knows it where the schema does not.
std::vector<TColumnSchema> WrittenColumns(const TTableSchema& schema,
                                          const std::vector<const TField*>& fields);

}  // namespace kestrow
