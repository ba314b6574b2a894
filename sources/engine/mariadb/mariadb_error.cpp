/*
 * Turns Connector/C's last error on a connection or a prepared statement into an EDBEngineError;
 * both overloads pass the number, message and SQL state to one builder.
 */
#include "sources/engine/mariadb/mariadb_error.h"

namespace kestrow {

namespace {

EDBEngineError MakeError(unsigned int number, const char* text, const char* state) {
    // A null or empty message gets a fixed text, and trailing newlines and blanks are trimmed.
    std::string message = text != nullptr && *text != '\0' ? text : "Unknown MariaDB error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    const int code = static_cast<int>(number);
    return EDBEngineError(message, {{code, code, message, state != nullptr ? state : ""}});
}

}  // namespace

EDBEngineError MariaDbError(MYSQL* conn) {
    return MakeError(mysql_errno(conn), mysql_error(conn), mysql_sqlstate(conn));
}

EDBEngineError MariaDbError(MYSQL_STMT* stmt) {
    return MakeError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt), mysql_stmt_sqlstate(stmt));
}

}  // namespace kestrow
