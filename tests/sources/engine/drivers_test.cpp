// The table of engines: each DRIVER value an alias may hold gives its engine's driver, and
// nothing else gives any.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "generate/errors.h"
#include "sources/engine/drivers.h"
#include "sources/engine/mariadb/mariadb_driver.h"
#include "sources/engine/postgres/pg_driver.h"
#include "sources/engine/sqlite/sqlite_driver.h"

namespace kestrow {
namespace {

TEST(Drivers, EachKnownValueGivesItsEngineAndNoOtherValueGivesAny) {
    enum class TEngine { None, Sqlite, Postgres, MariaDb };
    const struct {
        const char* value;
        TEngine engine;
    } cases[] = {
        {"SQLITE", TEngine::Sqlite},
        {"POSTGRES", TEngine::Postgres},
        {"MARIADB", TEngine::MariaDb},
        {"MYSQL", TEngine::MariaDb},
        // Aliases hold the value in upper case; the table is not asked for any other.
        {"sqlite", TEngine::None},
        {"Postgres", TEngine::None},
        {"mysql", TEngine::None},
        {"", TEngine::None},
        {"SQLITE ", TEngine::None},
        {"SQL", TEngine::None},
        {"FOO", TEngine::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.value + "'");
        const std::unique_ptr<TDriver> driver = FindDriver(c.value);
        TEngine found = TEngine::None;
        if (dynamic_cast<TSqliteDriver*>(driver.get())) found = TEngine::Sqlite;
        if (dynamic_cast<TPgDriver*>(driver.get())) found = TEngine::Postgres;
        if (dynamic_cast<TMariaDbDriver*>(driver.get())) found = TEngine::MariaDb;
        EXPECT_EQ(found, c.engine);
        EXPECT_EQ(driver != nullptr, c.engine != TEngine::None);
        if (c.engine == TEngine::None) {
            try {
                CreateDriver(c.value);
                ADD_FAILURE() << "a driver for an unknown value";
            } catch (const EDatabaseError& error) {
                EXPECT_EQ(error.Message(), std::string("Unknown driver '") + c.value + "'");
            }
        } else {
            EXPECT_NE(CreateDriver(c.value), nullptr);
        }
    }
}

}  // namespace
}  // namespace kestrow
