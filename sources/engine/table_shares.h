// A keyed table read by several connections at once: its key order cut into ranges at points the
// engine takes from the key's distribution, each range a dataset of its own connection, and all
// of them reading one state of the database.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sources/engine/cursor_dataset.h"

namespace kestrow {

class TSession;

class TTableShares {
  public:
    // Opens up to `parts` connections, each a TDatabase of `session` made ready by `prepare` (its
    // alias, its login), and on each an open dataset over one range of the table's rows in the
    // order of its natural key (the order TTable reads it in without index fields). A table
    // without such a key throws EInvalidOp. Fewer ranges than asked when the engine finds fewer
    // points to cut at.
    //
    // `firstWeight` sizes the first range against each of the others (1: all even). A parallel
    // run's writer reads the first range itself and writes the others' records after it: a
    // lighter first range lets it start on them while the other readers still run.
    TTableShares(TSession& session, const std::function<void(TDatabase&)>& prepare,
                 const std::string& table, int parts, double firstWeight = 1.0);
    ~TTableShares();
    TTableShares(const TTableShares&) = delete;
    TTableShares& operator=(const TTableShares&) = delete;

    // The ranges in key order, each at its first record.
    const std::vector<TDataSet*>& Shares() const { return shares_; }

  private:
    struct TReader;
    std::vector<std::unique_ptr<TReader>> readers_;
    std::vector<TDataSet*> shares_;
};

}  // namespace kestrow
