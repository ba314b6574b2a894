// A script's statements on PostgreSQL. Inside a transaction the statements are pipelined: each
// is sent without waiting for the answers to the earlier ones, so a run costs no round trip per
// statement. Outside one, each statement is answered (and committed by the server) before the
// next is sent, so that nothing after a failure runs.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "sources/engine/pg_driver.h"

namespace kestrow {

class TPgBatch : public TStatementBatch {
  public:
    enum class TMode { OneByOne, Pipelined };

    TPgBatch(TPgConnection& connection, TMode mode);
    ~TPgBatch() override;
    TPgBatch(const TPgBatch&) = delete;
    TPgBatch& operator=(const TPgBatch&) = delete;

  protected:
    void DoAdd(const std::string& sql, std::int64_t tag) override;
    void DoFinish() override;

  private:
    // Sends what libpq holds, reading answers meanwhile so that the server never waits on us.
    void Flush();
    // Waits until every statement sent is answered up to the last synchronisation point.
    void AwaitSync();
    // Waits for the socket; `forWriting` also wakes when more can be sent.
    void Wait(bool forWriting);
    // Takes in what has arrived and works through the complete answers.
    void Consume();
    void TakeAnswers();
    // Ends the pipeline after a failure of the connection itself.
    [[noreturn]] void FailConnection(std::int64_t tag);
    // Raises the first statement failure seen, once the pipeline is left.
    void RaiseFailure();
    void Leave();

    TPgConnection& connection_;
    PGconn* conn_;
    TMode mode_;
    std::deque<std::int64_t> pending_;  // statements sent and not yet answered, by tag
    bool answered_ = false;             // the first pending statement has its result
    int syncs_ = 0;                     // synchronisation points not yet answered
    bool inPipeline_ = false;
    std::optional<EDBEngineError> failure_;
    std::int64_t failureTag_ = -1;
};

}  // namespace kestrow
