// A connection that runs nothing: it writes down the statements that reach it and the
// transaction steps, and fails where a test tells it to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sources/engine/database.h"
#include "sources/engine/driver.h"
#include "sources/engine/session.h"

namespace kestrow::testing {

// One recording is shared by every connection the driver opens. A test sets the flags before a run
// and reads statements and steps after it.
struct TRecording {
    std::vector<std::string> statements;  // the texts executed, in order
    std::vector<std::string> steps;       // "start <isolation>", "commit", "rollback"
    // Returned by IsSQLBased. The runner uses it to pick the isolation: "start" when true, "start
    // dirty read" when false.
    bool sqlBased = false;
    // Makes DoStartTransaction throw before it records a step or marks a transaction open.
    bool failStart = false;
    // DoCommit records "commit" before throwing and leaves inTransaction true, so the rollback
    // that follows is recorded as well.
    bool failCommit = false;
    // Set by a start and cleared by a commit or a rollback. A test can preset it to true so that a
    // transaction already seems open.
    bool inTransaction = false;
    // Called with each statement before it counts as executed; may throw.
    std::function<void(const std::string& sql)> onExecute;
};

class TRecordingConnection : public TConnection {
  public:
    explicit TRecordingConnection(TRecording& recording) : recording_(recording) {}

    bool IsSQLBased() const override { return recording_.sqlBased; }
    bool OrdersWithoutIndex() const override { return true; }
    bool NullsSortFirst() const override { return true; }
    bool InTransaction() const override { return recording_.inTransaction; }

  protected:
    // Records the statement in the same way as DoExecute and returns no cursor.
    std::unique_ptr<TResultCursor> DoOpenCursor(const std::string& sql,
                                                const TBoundValues& params) override {
        DoExecute(sql, params);
        return nullptr;
    }
    // onExecute runs before push_back, so a statement that throws is not recorded. Each recorded
    // statement reports 1 affected row.
    std::int64_t DoExecute(const std::string& sql, const TBoundValues&) override {
        if (recording_.onExecute) recording_.onExecute(sql);
        recording_.statements.push_back(sql);
        return 1;
    }
    // Catalog queries find nothing.
    std::vector<std::string> DoListTables(bool, TTableKinds) override { return {}; }
    std::vector<TIndexInfo> DoIndexes(const std::string&) override { return {}; }
    TTableKey DoTableKey(const std::string&) override { return {}; }
    std::vector<TForeignKey> DoForeignKeys(const std::string&) override { return {}; }
    std::vector<std::string> DoRequiredFields(const std::string&) override { return {}; }
    // Only tiDirtyRead gets its own label. Every other isolation is recorded as plain "start".
    void DoStartTransaction(TTransIsolation isolation) override {
        if (recording_.failStart) throw EDBEngineError("cannot start", {{1, 1, "cannot start", {}}});
        recording_.steps.push_back(isolation == TTransIsolation::tiDirtyRead ? "start dirty read"
                                                                             : "start");
        recording_.inTransaction = true;
    }
    void DoCommit() override {
        recording_.steps.push_back("commit");
        if (recording_.failCommit) throw EDBEngineError("cannot commit", {{2, 2, "cannot commit", {}}});
        recording_.inTransaction = false;
    }
    void DoRollback() override {
        recording_.steps.push_back("rollback");
        recording_.inTransaction = false;
    }

  private:
    TRecording& recording_;
};

// Every connection this driver makes writes into the same recording it was given.
class TRecordingDriver : public TDriver {
  public:
    explicit TRecordingDriver(TRecording& recording) : recording_(recording) {}
    std::unique_ptr<TConnection> Connect(const TAlias&, const TLogin&) override {
        return std::make_unique<TRecordingConnection>(recording_);
    }

  private:
    TRecording& recording_;
};

// A session whose alias "REC" opens recording connections, and the database "G" on it.
class RecordingFixture {
  public:
    // The driver factory ignores the requested name and captures this. recording_ is declared
    // before session_ and database_, so it is built before anything that refers to it.
    RecordingFixture()
        : session_({TAlias{"REC", {{"DRIVER", "RECORDING"}}}},
                   [this](const std::string&) -> std::unique_ptr<TDriver> {
                       return std::make_unique<TRecordingDriver>(recording_);
                   }),
          database_(session_) {
        // Points the database at alias "REC", so opening it goes through the recording driver.
        database_.SetAliasName("REC");
    }

    TRecording& Recording() { return recording_; }
    TDatabase& Database() { return database_; }

  private:
    TRecording recording_;
    TSession session_;
    TDatabase database_;
};

}  // namespace kestrow::testing
