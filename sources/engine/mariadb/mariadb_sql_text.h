// What the MariaDB driver needs to know of a statement's text, read as the server reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrow {

// The statement without the blanks and semicolons that may end it.
std::string_view MariaDbWithoutEnd(std::string_view sql);

// The first word of a statement, upper-cased, after blanks, comments ("-- ", "#", "/* */") and
// "("; empty when something else comes first.
std::string MariaDbFirstWord(std::string_view sql);

// The words of a statement up to the first that is not a plain word, upper-cased, at most `count`.
std::vector<std::string> MariaDbFirstWords(std::string_view sql, std::size_t count);

// True for one INSERT, REPLACE, UPDATE, DELETE, SELECT or WITH statement whose quotes and line
// comments are all closed, without block comments, backslashes in quotes or a ";" before its
// end: a statement that may share one text with others.
bool MariaDbJoinable(std::string_view sql);

// Whether the server commits the open transaction before running the statement (DDL, account
// and table maintenance statements, LOCK TABLES, a new transaction, ...).
bool MariaDbCommitsImplicitly(std::string_view sql);

// The parts of a name as the table list writes it: "t", "db.t", "`a.b`", "`db`.`t`".
std::vector<std::string> MariaDbNameParts(std::string_view name);

}  // namespace kestrow
