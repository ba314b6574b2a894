/*
 * Maps a DRIVER value to a newly made engine driver through a fixed table, where each engine
 * answers to one or two names.
 */
#include "drivers.h"

#include <array>

#include "generate/errors.h"
#include "sources/engine/mariadb/mariadb_driver.h"
#include "sources/engine/postgres/pg_driver.h"
#include "sources/engine/sqlite/sqlite_driver.h"

namespace kestrow {
namespace {

// One factory per engine type, so the table can hold plain function pointers.
template <class TEngineDriver>
std::unique_ptr<TDriver> Make() {
    return std::make_unique<TEngineDriver>();
}

struct TEngine {
    std::array<std::string_view, 2> names;  // the DRIVER values it answers to; the rest empty
    std::unique_ptr<TDriver> (*create)();
};

// One line per engine.
constexpr TEngine kEngines[] = {
    {{"SQLITE"}, &Make<TSqliteDriver>},
    {{"POSTGRES"}, &Make<TPgDriver>},
    {{"MARIADB", "MYSQL"}, &Make<TMariaDbDriver>},
};

}  // namespace

std::unique_ptr<TDriver> FindDriver(std::string_view driverName) {
    // An empty name would otherwise match the empty second slot of every single-name engine.
    if (driverName.empty()) return nullptr;
    for (const TEngine& engine : kEngines) {
        for (std::string_view name : engine.names) {
            // The comparison is exact, so case must match: "mysql" finds nothing.
            if (name == driverName) return engine.create();
        }
    }
    return nullptr;
}

std::unique_ptr<TDriver> CreateDriver(const std::string& driverName) {
    if (auto driver = FindDriver(driverName)) return driver;
    throw EDatabaseError("Unknown driver '" + driverName + "'");
}

}  // namespace kestrow
