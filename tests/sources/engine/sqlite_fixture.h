// A real SQLite database file in a temporary folder, made from SQL, with a session and the
// connection "G" on an alias for it.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "generate/test_support.h"
#include "sources/engine/database.h"
#include "sources/engine/session.h"

namespace kestrow::testing {

class SqliteFixture {
  public:
    explicit SqliteFixture(const std::string& sql, const std::string& extraAliasLines = "") {
        path_ = dir_.File("test.db");
        Exec(sql);
        TAlias alias;
        alias.name = "T";
        alias.params = {{"DRIVER", "SQLITE"}, {"PATH", path_}};
        if (!extraAliasLines.empty()) alias.params.push_back({"USER NAME", extraAliasLines});
        session_ = std::make_unique<TSession>(std::vector<TAlias>{alias});
        database_ = std::make_unique<TDatabase>(*session_);
        database_->SetAliasName("T");
    }

    // Runs SQL on the file through a connection of its own.
    void Exec(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        char* error = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        const std::string message = error != nullptr ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (result != SQLITE_OK) throw std::runtime_error(message);
    }
    // The first column of the first row of a query, as text ("NULL" for null).
    std::string Scalar(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        std::string value = "<no row>";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            value = text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    const std::string& Path() const { return path_; }
    const TempDir& Dir() const { return dir_; }
    TSession& Session() { return *session_; }
    TDatabase& Database() { return *database_; }

  private:
    TempDir dir_;
    std::string path_;
    std::unique_ptr<TSession> session_;
    std::unique_ptr<TDatabase> database_;
};

}  // namespace kestrow::testing
