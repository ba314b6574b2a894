// The writing of a generation run for a target engine: statements of one or more records,
// optionally in transactions, cut so that the output always ends at a point that loads whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generate_run.h"
#include "script_output.h"

namespace kestrow {

// The selected fields of the request, in order, with their column list in `columns` as the
// request's dialect writes names, wrapped as the statement layout wants it. A name that a script
// cannot carry (see CheckColumnNameCarried) throws EInvalidOp naming the field.
std::vector<const TField*> SelectedFields(const TDataSet& dataSet, const TGenerateRequest& request,
                                          std::string& columns);

// What every statement of a table starts and ends with, and the fields of its rows.
struct TTableStatements {
    std::vector<const TField*> fields;
    std::vector<TColumnSchema> written;  // the columns of the fields, as far as the source knows
    std::string lead, end;
};

// Checks the fields and the conflict key before anything is written, and makes the statements'
// opening and end.
TTableStatements PrepareStatements(const TDataSet& dataSet, const TGenerateRequest& request);

// With --create-table: the statements that go before the rows (DROP, CREATE) into `before`, and
// those that go after them (the key counters) into `after`.
void AppendSchemaAround(const TGenerateRequest& request, const TTableStatements& prepared,
                        std::string& before, std::string& after);

// Writes a statement (or a share of one) for every record from the current one to the end, in the
// dialect and grouping of `request.shape`; `count` follows the records that the output holds
// whole. A value the target cannot hold throws EValueNotHeld naming the record and the field; a
// cancel request throws EGenerationCancelled. Either way the output first goes back to its last
// complete statement, or with a transaction to its last COMMIT.
void WriteTargetStatements(TDataSet& dataSet, const TGenerateRequest& request, TGenerateHost& host,
                           std::int64_t& count);

// The same for one of several tables written into one output, which the caller finishes after the
// last table. On a failure the output has gone back to its last whole point; `output.Kept()` says
// how many records of all tables it holds. With `request.sourceLabel` the progress, the cancel
// message and a value's message name the table.
void WriteTableRows(TScriptOutput& output, TDataSet& dataSet, const TGenerateRequest& request,
                    TGenerateHost& host);

}  // namespace kestrow
