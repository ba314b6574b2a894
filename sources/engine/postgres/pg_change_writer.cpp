/*
 * Queues row changes and sends them to PostgreSQL in groups through libpq's pipeline mode, each
 * change preceded by its own SAVEPOINT so that one bad change can be undone without losing the
 * transaction. DoAdd binds the values and queues the change; once the queue reaches a group limit,
 * the group in flight is read and the next one sent. AwaitGroup reads results in the order they
 * were sent (an optional RELEASE, then per change its SAVEPOINT and statement results, then the
 * Sync) and turns them into outcomes that DoTake hands out. The first change that fails, or
 * touches more than one row when its expectation is not Any, is rolled back to its savepoint, and
 * the changes after it go back to the front of the queue.
 */
#include "sources/engine/postgres/pg_change_writer.h"

#include <cstdlib>

#include "sources/engine/postgres/pg_error.h"
#include "sources/engine/postgres/pg_params.h"

namespace kestrow {

namespace {

// A group holds at most so many changes or bytes of statements and values.
constexpr std::size_t kGroupChanges = 256;
constexpr std::size_t kGroupBytes = 1 << 20;

// An estimate used only to size groups: the statement text plus each string value's length, and a
// flat 16 bytes for any other value; e.g. a 40-byte statement with one 10-byte string and one
// integer counts 40 + 10 + 16 = 66.
std::size_t SizeOf(const std::string& sql, const TBoundValues& params) {
    std::size_t bytes = sql.size();
    for (const TBoundValue& param : params) {
        const auto* text = std::get_if<std::string>(&param.value);
        bytes += text != nullptr ? text->size() : 16;
    }
    return bytes;
}

}  // namespace

TPgChangeWriter::TPgChangeWriter(TPgConnection& connection)
    : connection_(connection), conn_(connection.Handle()) {
    connection_.StopStreaming();
}

TPgChangeWriter::~TPgChangeWriter() {
    // Pipeline mode is entered in SendGroup and left at the end of AwaitGroup, so when it is off
    // no group's answers are left unread.
    if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF) return;
    // A group still in flight is answered (and forgotten) before the connection is used again.
    if (!inFlight_.empty()) {
        // Results are read and dropped until the group's Sync or a broken connection, so that the
        // connection's next user does not see stale answers.
        while (PQstatus(conn_) == CONNECTION_OK) {
            PGresult* result = PQgetResult(conn_);
            if (result == nullptr) result = PQgetResult(conn_);
            if (result == nullptr) break;
            const TPgResult owned(result);
            if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) break;
        }
    }
    PQexitPipelineMode(conn_);
}

void TPgChangeWriter::DoAdd(std::string sql, TBoundValues params, TRowsExpected expected,
                            std::int64_t tag) {
    const std::size_t bytes = SizeOf(sql, params);
    // A value that cannot be sent refuses its change alone, in its turn among the others.
    std::unique_ptr<TPgParams> bound;
    // A binding failure becomes the change's outcome rather than being thrown, so the change keeps
    // its place in the queue and later changes still go out.
    std::exception_ptr refused;
    try {
        bound = std::make_unique<TPgParams>(params);
    } catch (const EDatabaseError&) {
        refused = std::current_exception();
    }
    queued_.push_back({std::move(sql), std::move(bound), refused, expected, tag, {}, bytes});
    queuedBytes_ += bytes;
    // Only one group travels at a time, so the one in flight is read before the queue is sent.
    if (queued_.size() >= kGroupChanges || queuedBytes_ >= kGroupBytes) {
        AwaitGroup();
        SendGroup();
    }
}

std::vector<TChangeOutcome> TPgChangeWriter::DoTake(bool wait) {
    // Waiting drains everything: changes requeued by a rollback are sent again, group after group,
    // until the queue is empty.
    if (wait) {
        AwaitGroup();
        while (!queued_.empty()) {
            SendGroup();
            AwaitGroup();
        }
        if (!open_.empty()) {
            // Every outcome is known: the nested savepoints fold into the transaction.
            connection_.Run("RELEASE SAVEPOINT " + open_);
            open_.clear();
        }
    }
    // Without waiting, only outcomes already read are returned; each outcome is handed out once.
    return std::exchange(outcomes_, {});
}

void TPgChangeWriter::SendCommand(const std::string& sql, const TPgParams* params) {
    const int count = params != nullptr ? params->Count() : 0;
    if (PQsendQueryParams(conn_, sql.c_str(), count, count > 0 ? params->Types() : nullptr,
                          count > 0 ? params->Values() : nullptr,
                          count > 0 ? params->Lengths() : nullptr, nullptr, 0) == 0) {
        throw PgError(conn_, nullptr);
    }
}

void TPgChangeWriter::SendGroup() {
    if (queued_.empty()) return;
    // Pipeline mode is entered for each group, since AwaitGroup leaves it when the group is done.
    if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) == 0)
        throw PgError(conn_, nullptr);
    // The previous group's savepoints are released only now, as the first command of this group;
    // AwaitGroup must read this result before any change's.
    releaseSent_ = !open_.empty();
    if (releaseSent_) {
        SendCommand("RELEASE SAVEPOINT " + open_);
        open_.clear();
    }
    std::size_t bytes = 0;
    // The limits are checked before each change is taken, so the last change can carry a group
    // past the byte limit.
    while (!queued_.empty() && inFlight_.size() < kGroupChanges && bytes < kGroupBytes) {
        TChange change = std::move(queued_.front());
        queued_.pop_front();
        queuedBytes_ -= change.bytes;
        bytes += change.bytes;
        // A refused change sends nothing but keeps its place in the group, so its outcome is
        // reported in order.
        if (!change.refused) {
            change.savepoint = "kestrow_change_" + std::to_string(++savepoints_);
            // Only the group's first savepoint is recorded: the later ones are nested in it, so
            // releasing it releases them all.
            if (open_.empty()) open_ = change.savepoint;
            SendCommand("SAVEPOINT " + change.savepoint);
            SendCommand(change.sql, change.params.get());
        }
        inFlight_.push_back(std::move(change));
    }
    if (PQpipelineSync(conn_) == 0) throw PgError(conn_, nullptr);
}

PGresult* TPgChangeWriter::NextResult() {
    // Each command's results end with a null; a Sync's result does not.
    PGresult* result = PQgetResult(conn_);
    if (result == nullptr) result = PQgetResult(conn_);
    if (result == nullptr) throw PgError(conn_, nullptr);
    return result;
}

void TPgChangeWriter::ExpectCommandOk() {
    const TPgResult result(NextResult());
    if (PQresultStatus(result.Get()) != PGRES_COMMAND_OK) throw PgError(conn_, result.Get());
}

void TPgChangeWriter::ExpectSync() {
    const TPgResult result(NextResult());
    if (PQresultStatus(result.Get()) != PGRES_PIPELINE_SYNC) throw PgError(conn_, result.Get());
}

void TPgChangeWriter::AwaitGroup() {
    if (inFlight_.empty()) return;
    if (releaseSent_) ExpectCommandOk();
    std::size_t undone = inFlight_.size();  // the first change to undo, if any
    for (std::size_t i = 0; i < inFlight_.size(); ++i) {
        // Once undone points before this change, its results are read only to keep the stream in
        // step.
        if (undone < i) {
            // Sent after a change that is undone: its answers do not count.
            for (int command = 0; command < (inFlight_[i].refused ? 0 : 2); ++command) {
                const TPgResult skipped(NextResult());
                if (PQstatus(conn_) != CONNECTION_OK) throw PgError(conn_, nullptr);
            }
            continue;
        }
        TChangeOutcome outcome;
        outcome.tag = inFlight_[i].tag;
        if (inFlight_[i].refused) {
            outcome.error = inFlight_[i].refused;
            outcomes_.push_back(std::move(outcome));
            continue;
        }
        // The SAVEPOINT must succeed; the statement's own result follows it.
        ExpectCommandOk();
        const TPgResult result(NextResult());
        switch (PQresultStatus(result.Get())) {
            case PGRES_COMMAND_OK:
                // PQcmdTuples gives the count as text, empty for commands without one, which atoll
                // reads as 0. E.g. with an expectation other than Any, 0 rows means not kept and
                // nothing undone, while 3 rows means not kept and this change becomes the one to
                // undo.
                outcome.rows = std::atoll(PQcmdTuples(result.Get()));
                outcome.kept =
                    inFlight_[i].expected == TRowsExpected::Any || outcome.rows == 1;
                // A change that touched nothing needs no undoing; one that touched too much does.
                if (!outcome.kept && outcome.rows > 0) undone = i;
                break;
            case PGRES_FATAL_ERROR:
                // A broken connection ends the writer; otherwise the error becomes this change's
                // outcome and the change is undone.
                if (PQstatus(conn_) != CONNECTION_OK) throw PgError(conn_, result.Get());
                outcome.error = std::make_exception_ptr(PgError(conn_, result.Get()));
                undone = i;
                break;
            default:
                throw PgError(conn_, result.Get());
        }
        outcomes_.push_back(std::move(outcome));
    }
    ExpectSync();
    std::vector<TChange> sent = std::exchange(inFlight_, {});
    // Later changes go back to the queue front in their first order by walking backwards with
    // push_front; e.g. with 5 sent and undone = 1, indices 4, 3 and 2 are pushed, leaving 2, 3, 4
    // at the front. Each gets a new savepoint when it is sent again.
    if (undone < sent.size()) {
        RollBackTo(sent[undone].savepoint);
        for (std::size_t i = sent.size(); i-- > undone + 1;) {
            queuedBytes_ += sent[i].bytes;
            queued_.push_front(std::move(sent[i]));
        }
    }
    // No results are pending here, since the Sync above and RollBackTo's own Sync have both been
    // read.
    if (PQexitPipelineMode(conn_) == 0) throw PgError(conn_, nullptr);
}

// Runs as a small pipeline of its own: the rollback clears the transaction's error state and
// undoes this change and everything after it, whose savepoints were nested in it, and the release
// then drops the savepoint.
void TPgChangeWriter::RollBackTo(const std::string& savepoint) {
    SendCommand("ROLLBACK TO SAVEPOINT " + savepoint);
    SendCommand("RELEASE SAVEPOINT " + savepoint);
    if (PQpipelineSync(conn_) == 0) throw PgError(conn_, nullptr);
    ExpectCommandOk();
    ExpectCommandOk();
    ExpectSync();
    // If the undone change held the outermost savepoint, the next group has nothing to release.
    if (savepoint == open_) open_.clear();
}

}  // namespace kestrow
