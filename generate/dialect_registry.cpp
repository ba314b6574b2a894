#include "dialect_registry.h"

#include <array>

namespace kestrow {

// Each defined in its own dialect_<engine>.cpp.
const TTargetDialect& SqliteDialect();
const TTargetDialect& PostgresDialect();
const TTargetDialect& MysqlDialect();

namespace {

struct TNamedDialect {
    std::string_view name;
    const TTargetDialect& (*dialect)();
};

// One line a name, in the order the usage messages list them.
constexpr std::array kDialects = {
    TNamedDialect{"sqlite", SqliteDialect},
    TNamedDialect{"postgres", PostgresDialect},
    TNamedDialect{"mysql", MysqlDialect},
    TNamedDialect{"mariadb", MysqlDialect},
};

}  // namespace

const TTargetDialect* FindTargetDialect(std::string_view name) {
    for (const TNamedDialect& entry : kDialects) {
        if (entry.name == name) return &entry.dialect();
    }
    return nullptr;
}

std::string TargetDialectNames(std::string_view first) {
    std::string names(first);
    for (std::size_t i = 0; i < kDialects.size(); ++i) {
        if (!names.empty()) names.append(i + 1 == kDialects.size() ? " or " : ", ");
        names.append(kDialects[i].name);
    }
    return names;
}

}  // namespace kestrow
