// A script's statements on MariaDB.
//
// Inside a transaction, plain statements (see MariaDbJoinable) travel many to one text, run as
// multiple statements: the server runs them in order and stops at the first failure, which loses
// the rest of the transaction anyway. The next text is built while the server works on the one
// before. Any other statement runs alone, after everything before it. Outside a transaction each
// statement runs alone, so that the server commits each one.
//
// MariaDB commits on its own before DDL and some other statements. In a batch opened inside a
// transaction such a statement would end that transaction silently: it fails before it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sources/engine/mariadb/mariadb_driver.h"

namespace kestrow {

class TMariaDbBatch : public TStatementBatch {
  public:
    explicit TMariaDbBatch(TMariaDbConnection& connection);
    ~TMariaDbBatch() override;
    TMariaDbBatch(const TMariaDbBatch&) = delete;
    TMariaDbBatch& operator=(const TMariaDbBatch&) = delete;

  protected:
    void DoAdd(const std::string& sql, std::int64_t tag) override;
    void DoFinish() override;

  private:
    struct TText {
        std::string text;
        std::vector<std::int64_t> tags;
    };

    void RunAlone(const std::string& sql, std::int64_t tag);
    // Sends the text being built, once the one in flight is answered.
    void Send();
    // Takes the answers to the text in flight; raises its failure.
    void Await();
    // Lets the server take several statements in one text, or not.
    void SetMultiStatements(bool on);
    [[noreturn]] void FailAt(std::int64_t tag);

    TMariaDbConnection& connection_;
    MYSQL* conn_;
    bool guarded_;  // opened inside a transaction
    bool multi_ = false;
    TText building_;
    TText inFlight_;
    bool flying_ = false;
};

}  // namespace kestrow
