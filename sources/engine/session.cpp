/*
 * Keeps the alias list, an optional driver factory and the passwords of this run. Table listing
 * opens the database, asks its connection for the names and filters them with case-ignoring
 * fnmatch wildcards. Passwords are kept without duplicates, in the order they were first added.
 */
#include "session.h"

#include <fnmatch.h>

#include <algorithm>

#include "sources/engine/database.h"
#include "sources/engine/drivers.h"

namespace kestrow {

TSession::TSession(std::vector<TAlias> aliases, TDriverFactory driverFactory)
    : aliases_(std::move(aliases)), driverFactory_(std::move(driverFactory)) {}

TSession::~TSession() = default;

std::unique_ptr<TDriver> TSession::CreateDriver(const std::string& driverName) const {
    // Qualified so that the namespace function is called rather than this member recursively.
    return driverFactory_ ? driverFactory_(driverName) : kestrow::CreateDriver(driverName);
}

void TSession::GetAliasNames(std::vector<std::string>& list) const {
    list.clear();
    for (const TAlias& alias : aliases_) list.push_back(alias.name);
}

const TAlias* TSession::FindAlias(const std::string& name) const {
    for (const TAlias& alias : aliases_) {
        // The first alias with exactly this name (case counts); the pointer refers into aliases_.
        if (alias.name == name) return &alias;
    }
    return nullptr;
}

void TSession::GetTableNames(TDatabase& database, const std::string& pattern, bool /*extensions*/,
                             bool systemTables, std::vector<std::string>& list) const {
    list.clear();
    database.Open();
    // These patterns match every name directly, since fnmatch would require a dot in any name it
    // matches with "*.*".
    const bool all = pattern.empty() || pattern == "*" || pattern == "*.*";
    for (std::string& name : database.Connection().ListTables(systemTables)) {
        if (all || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            list.push_back(std::move(name));
        }
    }
}

void TSession::AddPassword(const std::string& password) {
    // A password already held is skipped, so its first position is kept.
    if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end()) {
        passwords_.push_back(password);
    }
}

void TSession::RemovePassword(const std::string& password) {
    passwords_.erase(std::remove(passwords_.begin(), passwords_.end(), password), passwords_.end());
}

}  // namespace kestrow
