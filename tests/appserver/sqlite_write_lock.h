// Another connection to a SQLite file that holds its write lock until released: a writer of the
// file (the application server) waits in its busy timeout meanwhile.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace kestrow::testing {

class TSqliteWriteLock {
  public:
    explicit TSqliteWriteLock(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const std::string why = sqlite3_errmsg(db_);
            sqlite3_close(db_);
            throw std::runtime_error("cannot lock " + path + ": " + why);
        }
    }
    ~TSqliteWriteLock() {
        Release();
        sqlite3_close(db_);
    }
    TSqliteWriteLock(const TSqliteWriteLock&) = delete;
    TSqliteWriteLock& operator=(const TSqliteWriteLock&) = delete;

    // Ends the lock without writing anything.
    void Release() {
        if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        held_ = false;
    }

  private:
    sqlite3* db_ = nullptr;
    bool held_ = true;
};

}  // namespace kestrow::testing
