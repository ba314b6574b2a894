// A generation run whose records are read and formatted by several readers at once, each over its
// own share of the records, and written in order by one writer: the output is byte for byte that
// of one reader going through the shares one after another.
#pragma once

#include <cstdint>
#include <vector>

#include "generate_run.h"
#include "share_queue.h"

namespace kestrow {

// Moves the shares, taken in order as one run of records, past their first `count` records
// without formatting them; returns how many there were.
std::int64_t SkipSharedRecords(const std::vector<TDataSet*>& shares, std::int64_t count);

// What GenerateInserts does for the records of `shares` from their current ones to their ends,
// one after another: each share is read and formatted on a thread of its own into a few bounded
// buffers, so the memory a share takes does not grow with its records; a share ahead of the writer
// goes on into a file of the temporary folder (see TShareQueue). Cancel requests, progress
// and the end of the output after a cancel or an error come as with one reader. The shares must
// have the same fields; no other thread may use them during the run.
std::int64_t GenerateInsertsInParallel(const std::vector<TDataSet*>& shares,
                                       const TGenerateRequest& request, TGenerateHost& host,
                                       const TShareBuffering& buffering = {});

}  // namespace kestrow
