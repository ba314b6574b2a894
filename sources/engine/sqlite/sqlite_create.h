// A new SQLite database file made from a script.
#pragma once

#include <filesystem>
#include <string>

namespace kestrow {

// Creates the database file (or opens it, should it be there) and runs `script`, any number of
// statements, in one transaction. Throws EDatabaseError with the engine's message.
void CreateSqliteDatabase(const std::filesystem::path& file, const std::string& script);

}  // namespace kestrow
