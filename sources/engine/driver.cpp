#include "driver.h"

#include "generate/errors.h"
#include "sources/engine/pg_driver.h"
#include "sources/engine/sqlite_driver.h"

namespace kestrow {

std::string TConnection::QuoteIdentifier(const std::string& name) const {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::unique_ptr<TDriver> CreateDriver(const std::string& driverName) {
    if (driverName == "SQLITE") return std::make_unique<TSqliteDriver>();
    if (driverName == "POSTGRES") return std::make_unique<TPgDriver>();
    throw EDatabaseError("Unknown driver '" + driverName + "'");
}

}  // namespace kestrow
