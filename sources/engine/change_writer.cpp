/*
 * Runs each row change under a savepoint of its own on the connection, in the order added, and
 * collects one outcome per change; taking the outcomes hands the collected list over and empties
 * it. A connection's default change writer is this one.
 */
#include "sources/engine/change_writer.h"

#include <utility>

namespace kestrow {

void TSavepointChangeWriter::DoAdd(std::string sql, TBoundValues params, TRowsExpected expected,
                                   std::int64_t tag) {
    TChangeOutcome outcome;
    outcome.tag = tag;
    connection_.Execute("SAVEPOINT kestrow_change");
    try {
        outcome.rows = connection_.Execute(sql, params);
    } catch (const std::exception&) {
        outcome.error = std::current_exception();
    }
    // A change is kept only when the statement succeeded and, for One, touched exactly one row; an
    // update that touched 0 or 2 rows is rolled back to the savepoint.
    outcome.kept = !outcome.error && (expected == TRowsExpected::Any || outcome.rows == 1);
    if (!outcome.kept) connection_.Execute("ROLLBACK TO SAVEPOINT kestrow_change");
    connection_.Execute("RELEASE SAVEPOINT kestrow_change");
    outcomes_.push_back(std::move(outcome));
}

std::vector<TChangeOutcome> TSavepointChangeWriter::DoTake(bool) {
    return std::exchange(outcomes_, {});
}

std::unique_ptr<TChangeWriter> TConnection::OpenChangeWriter() {
    return DoOpenChangeWriter();
}

std::unique_ptr<TChangeWriter> TConnection::DoOpenChangeWriter() {
    return std::make_unique<TSavepointChangeWriter>(*this);
}

}  // namespace kestrow
