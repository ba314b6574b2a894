/*
 * Builds an engine error from a failed libpq result. The primary message and its SQL state come
 * from the result's diagnostic fields, and the detail and hint follow as further entries. Without
 * a primary message, the connection's own message stands alone with no SQL state.
 */
#include "pg_error.h"

#include <cctype>

namespace kestrow {

namespace {

std::string Trimmed(const char* text) {
    std::string message = text != nullptr ? text : "";
    // libpq messages end with a newline, which is dropped here; the unsigned cast keeps isspace
    // defined for bytes above 127.
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
        message.pop_back();
    }
    return message;
}

}  // namespace

EDBEngineError PgError(PGconn* conn, const PGresult* result) {
    const char* primary =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // A null result, or one without a primary field, falls back to PQerrorMessage.
    if (primary == nullptr) {
        std::string message = Trimmed(PQerrorMessage(conn));
        return EDBEngineError(message, {{0, 0, message, {}}});
    }
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const std::string sqlState = state != nullptr ? state : "";
    std::string message = Trimmed(primary);
    std::vector<TDBError> errors{{0, 0, message, sqlState}};
    for (const int field : {PG_DIAG_MESSAGE_DETAIL, PG_DIAG_MESSAGE_HINT}) {
        if (const char* text = PQresultErrorField(result, field)) {
            errors.push_back({0, 0, Trimmed(text), sqlState});
        }
    }
    return EDBEngineError(std::move(message), std::move(errors));
}

}  // namespace kestrow
