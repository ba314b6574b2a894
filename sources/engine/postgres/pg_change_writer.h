// Row changes on PostgreSQL, sent in groups through libpq's pipeline mode.
//
// Each change travels as SAVEPOINT and its statement; a group ends with a Sync, and the next group
// is gathered while the server works on the one before. Savepoints of a group are nested, so they
// are released together, once every outcome of the group is known, at the head of the next group.
// When a change fails (the transaction is then in error) or touches more rows than it may, the
// writer rolls back to that change's savepoint, which undoes it and everything sent after it, and
// sends those later changes again.
#pragma once

#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "sources/engine/change_writer.h"
#include "sources/engine/postgres/pg_driver.h"
#include "sources/engine/postgres/pg_params.h"

namespace kestrow {

class TPgChangeWriter : public TChangeWriter {
  public:
    explicit TPgChangeWriter(TPgConnection& connection);
    ~TPgChangeWriter() override;
    TPgChangeWriter(const TPgChangeWriter&) = delete;
    TPgChangeWriter& operator=(const TPgChangeWriter&) = delete;

  protected:
    void DoAdd(std::string sql, TBoundValues params, TRowsExpected expected,
               std::int64_t tag) override;
    std::vector<TChangeOutcome> DoTake(bool wait) override;

  private:
    struct TChange {
        std::string sql;
        std::unique_ptr<TPgParams> params;  // null when the values cannot be sent
        std::exception_ptr refused;         // why they cannot: the change is not sent
        TRowsExpected expected;
        std::int64_t tag;
        std::string savepoint;  // set when sent
        std::size_t bytes;
    };

    void SendGroup();
    // Reads the answers to the group in flight into outcomes.
    void AwaitGroup();
    void SendCommand(const std::string& sql, const TPgParams* params = nullptr);
    PGresult* NextResult();
    void ExpectCommandOk();
    void ExpectSync();
    // After a failed group: undoes the change that failed and everything after it.
    void RollBackTo(const std::string& savepoint);

    TPgConnection& connection_;
    PGconn* conn_;
    std::deque<TChange> queued_;
    std::size_t queuedBytes_ = 0;
    std::vector<TChange> inFlight_;
    bool releaseSent_ = false;  // the group in flight begins with a RELEASE
    std::string open_;          // the outermost savepoint not yet released
    std::int64_t savepoints_ = 0;
    std::vector<TChangeOutcome> outcomes_;
};

}  // namespace kestrow
