// The session: the aliases known to the program, table listing, and the passwords given for
// protected tables during this run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sources/engine/aliases.h"

namespace kestrow {

class TDatabase;
class TDriver;

// Makes the driver for an alias's DRIVER value.
using TDriverFactory = std::function<std::unique_ptr<TDriver>(const std::string& driverName)>;

class TSession {
  public:
    // The session opens connections with the engines' own drivers unless given another factory.
    explicit TSession(std::vector<TAlias> aliases = {}, TDriverFactory driverFactory = {});
    ~TSession();

    // Replaces the list's content with the alias names, in configuration order.
    void GetAliasNames(std::vector<std::string>& list) const;
    const TAlias* FindAlias(const std::string& name) const;
    const std::vector<TAlias>& Aliases() const { return aliases_; }
    // The driver that opens connections for an alias's DRIVER value.
    std::unique_ptr<TDriver> CreateDriver(const std::string& driverName) const;

    // Replaces the list's content with the tables of the database (connecting it when needed)
    // whose names match `pattern` ("*" and "?" wildcards, case ignored; "*.*" and an empty
    // pattern match every name). Engines that keep tables in files of their own would add the
    // extension with `extensions`; `systemTables` adds the engine's own tables.
    void GetTableNames(TDatabase& database, const std::string& pattern, bool extensions,
                       bool systemTables, std::vector<std::string>& list) const;

    void AddPassword(const std::string& password);
    void RemovePassword(const std::string& password);
    void RemoveAllPasswords() { passwords_.clear(); }
    const std::vector<std::string>& Passwords() const { return passwords_; }

  private:
    std::vector<TAlias> aliases_;
    TDriverFactory driverFactory_;
    std::vector<std::string> passwords_;
};

}  // namespace kestrow
