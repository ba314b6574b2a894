/*
 * Supplies the connection's defaults: double-quoted identifiers, a batch that runs each statement
 * at once through Execute, and state sharing that throws. TStatementBatch wraps the engine hooks
 * so that a failure stops the batch.
 */
#include "driver.h"

#include "generate/errors.h"

namespace kestrow {

std::string TConnection::QuoteIdentifier(const std::string& name) const {
    std::string quoted = "\"";
    for (char c : name) {
        // An embedded quote is doubled: the name my"tab becomes "my""tab".
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

namespace {

class TOneByOneBatch : public TStatementBatch {
  public:
    explicit TOneByOneBatch(TConnection& connection) : connection_(connection) {}

  protected:
    void DoAdd(const std::string& sql, std::int64_t) override { connection_.Execute(sql); }
    void DoFinish() override {}

  private:
    TConnection& connection_;
};

}  // namespace

void TStatementBatch::Add(const std::string& sql, std::int64_t tag) {
    if (failed_) throw EInvalidOp("A failed batch runs no further statements");
    // Set before running, so that when statements run at once a failure names this statement; a
    // hook that answers later sets another tag through SetFailedTag.
    failedTag_ = tag;
    try {
        DoAdd(sql, tag);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void TStatementBatch::Finish() {
    if (failed_) return;
    // Stays -1 on a failure while finishing unless a hook names the failed statement.
    failedTag_ = -1;
    try {
        DoFinish();
    } catch (...) {
        failed_ = true;
        throw;
    }
}

std::unique_ptr<TStatementBatch> TConnection::DoOpenBatch() {
    return std::make_unique<TOneByOneBatch>(*this);
}

std::string TConnection::DoHoldState(const std::string&) {
    throw EDatabaseError("This database engine cannot share one state among several readers");
}

void TConnection::DoJoinState(const std::string&) {
    throw EDatabaseError("This database engine cannot share one state among several readers");
}

}  // namespace kestrow
