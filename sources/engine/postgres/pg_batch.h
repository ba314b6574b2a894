// A script's statements on PostgreSQL.
//
// Inside a transaction, plain statements travel many to one query message: the server runs them
// in order and stops at the first failure, and the rest of the transaction is lost with it
// anyway. The next message is built while the server works on the one before. A statement that
// cannot safely share a message (see pg_joinable.h) runs alone, after everything before it.
// Outside a transaction each statement runs alone, so that the server commits each one. A
// transaction the script begins itself counts from its BEGIN to its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sources/engine/postgres/pg_driver.h"

namespace kestrow {

class TPgBatch : public TStatementBatch {
  public:
    enum class TMode { OneByOne, Joined };

    TPgBatch(TPgConnection& connection, TMode mode);
    ~TPgBatch() override;
    TPgBatch(const TPgBatch&) = delete;
    TPgBatch& operator=(const TPgBatch&) = delete;

  protected:
    void DoAdd(const std::string& sql, std::int64_t tag) override;
    void DoFinish() override;

  private:
    // A statement's place in a message.
    struct TPart {
        std::size_t offset;
        std::int64_t tag;
    };
    struct TMessage {
        std::string text;
        std::vector<TPart> parts;
    };

    void RunAlone(const std::string& sql, std::int64_t tag);
    // Sends the message being built, once the one in flight is answered.
    void Send();
    // Takes the answers to the message in flight; raises its failure.
    void Await();
    // The statement of the message in flight that a failure belongs to.
    std::int64_t FailedPart(const PGresult* failure, std::size_t answered) const;

    TPgConnection& connection_;
    PGconn* conn_;
    TMode mode_;
    TMessage building_;
    TMessage inFlight_;
    bool flying_ = false;
};

}  // namespace kestrow
