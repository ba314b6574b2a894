/*
 * Creates or opens an SQLite database file read-write and runs a script inside one BEGIN ...
 * COMMIT; each engine failure becomes an EDatabaseError, and the handle closes on every exit.
 */
#include "sqlite_create.h"

#include <sqlite3.h>

#include <memory>

#include "generate/errors.h"

namespace kestrow {
namespace {

// An open SQLite connection, closed with the object.
struct TSqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using TSqlitePtr = std::unique_ptr<sqlite3, TSqliteCloser>;

void Execute(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return;
    // The message from sqlite3_exec can be null; the connection's last error is used then.
    const std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw EDatabaseError(text);
}

}  // namespace

void CreateSqliteDatabase(const std::filesystem::path& file, const std::string& script) {
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &opened,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Wrapped before the check because a failed open can still return a handle, and that handle
    // must be closed too.
    TSqlitePtr db(opened);
    if (rc != SQLITE_OK) throw EDatabaseError(opened ? sqlite3_errmsg(opened) : sqlite3_errstr(rc));
    Execute(db.get(), "BEGIN");
    Execute(db.get(), script);
    Execute(db.get(), "COMMIT");
}

}  // namespace kestrow
