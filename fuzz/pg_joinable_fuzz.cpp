// The PostgreSQL statement classifier. A statement it lets share a query message must read, as
// the server reads a message, as exactly one statement with every quote and comment closed, and
// must hold nothing that the message text cannot carry (a NUL byte ends it early).
#include <string>

#include "fuzz/fuzz_support.h"
#include "sources/engine/postgres/pg_joinable.h"

using namespace kestrow;
using namespace kestrow::fuzz;

namespace {

// How the server splits a simple-query message: statements end at ";" outside quotes and
// comments; a line comment ends at LF or CR; block comments nest; E'' strings and dollar quotes
// are left out here (the classifier must refuse them). Returns the number of statements that
// hold more than blanks and comments, or -1 for an unclosed quote or comment or a NUL byte.
int ServerStatementCount(std::string_view sql) {
    int statements = 0;
    bool substance = false;
    for (std::size_t at = 0; at < sql.size();) {
        const char c = sql[at];
        if (c == '\0') return -1;
        if (c == '-' && sql.substr(at, 2) == "--") {
            const std::size_t end = sql.find_first_of("\r\n", at);
            if (end == std::string_view::npos) break;
            at = end + 1;
        } else if (c == '/' && sql.substr(at, 2) == "/*") {
            int depth = 0;
            do {
                if (sql.substr(at, 2) == "/*") {
                    ++depth, at += 2;
                } else if (sql.substr(at, 2) == "*/") {
                    --depth, at += 2;
                } else if (at < sql.size()) {
                    ++at;
                }
            } while (depth > 0 && at < sql.size());
            if (depth > 0) return -1;
        } else if (c == '\'' || c == '"') {
            const std::size_t close = sql.find(c, at + 1);
            if (close == std::string_view::npos) return -1;
            substance = true;
            at = close + 1;
        } else if (c == ';') {
            statements += substance ? 1 : 0;
            substance = false;
            ++at;
        } else {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
                substance = true;
            }
            ++at;
        }
    }
    return statements + (substance ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    if (!PgJoinable(sql)) return 0;
    Check(sql.find('\0') == std::string::npos, "a joinable statement holds no NUL byte", sql);
    Check(ServerStatementCount(sql) == 1, "a joinable text is exactly one statement", sql);
    // Joined with others as the batch joins them ("\n;\n" between), it stays one statement.
    Check(ServerStatementCount(sql + "\n;\nSELECT 1") == 2,
          "a joined statement leaves the next one alone", sql);
    return 0;
}
