// A target dialect: the engine a script is written for, with everything that differs between
// engines. Each dialect writes every value so that its engine reads it back exactly, and so that
// no literal holds a ";", a line break or anything else a script runner cuts at. The program's
// own classic form is not a dialect: it keeps its own path (statement.cpp, literal.cpp).
//
// One class per engine, each in its own file (dialect_<engine>.cpp); dialect_registry.cpp finds
// them by their --dialect names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "field_type.h"
#include "field_value.h"
#include "table_schema.h"

namespace kestrow {

// A value the target engine cannot hold (a NUL inside a PostgreSQL text, NaN for an SQLite REAL,
// ...). `Reason()` says what; the field and record are added by whoever knows them.
class EValueNotHeld : public EInvalidOp {
  public:
    explicit EValueNotHeld(std::string reason) : EInvalidOp(reason), reason_(std::move(reason)) {}
    const std::string& Reason() const { return reason_; }

  private:
    std::string reason_;
};

// The engines a dialect writes for, as the type mapping (type_mapping.cpp) tells them apart.
enum class TTargetEngine { Sqlite, Postgres, Mysql };

class TTargetDialect {
  public:
    virtual ~TTargetDialect() = default;

    virtual TTargetEngine Engine() const = 0;

    // Literals, each appended to `out`. A value the engine cannot hold throws EValueNotHeld.
    // A text's bytes.
    virtual void AppendText(std::string& out, std::string_view text) const = 0;
    // A double, bit for bit.
    virtual void AppendReal(std::string& out, double value) const = 0;
    // A decimal as the source engine wrote it ("123.4500", "1.2e3", "NaN", ...).
    virtual void AppendDecimal(std::string& out, std::string_view text) const = 0;
    virtual void AppendBoolean(std::string& out, bool value) const = 0;
    // Bytes.
    virtual void AppendBlob(std::string& out, std::string_view bytes) const = 0;
    // A date (ftDate), a time (ftTime) or both (ftDateTime) from the field's own value. By default
    // the quoted ISO text, "YYYY-MM-DD HH:MM:SS.mmm" or its date or time, of the years 1 to 9999.
    virtual void AppendDateTime(std::string& out, TFieldType type, TDateTimeValue value) const;
    // A date or a time as the source engine wrote it, where the field keeps less (microseconds,
    // a time zone, a year past 9999). By default as a text.
    virtual void AppendDateTimeText(std::string& out, std::string_view text) const {
        AppendText(out, text);
    }

    // A column name as the engine reads it: a plain name as it stands, any other one quoted.
    virtual std::string ColumnName(std::string_view name) const = 0;
    // What makes `name` a column name this engine cannot take, beyond what no script can carry
    // (see CheckColumnNameCarried), as the end of a message ("that is not UTF-8"); "" for none.
    virtual const char* ColumnNameFault(std::string_view /*name*/) const { return ""; }

    // What ends an INSERT so that a row whose key is already in the table does not fail: with
    // `updated` empty the row is left as it is, else those columns take the row's new values.
    // Names as ColumnName writes them; `key` is never empty. Appended to `out` without the ";".
    virtual void AppendConflictClause(std::string& out, const std::vector<std::string>& key,
                                      const std::vector<std::string>& updated) const = 0;

    // A statement that the script starts with, with its ";"; "" for none.
    virtual std::string_view ScriptHead() const { return ""; }
    // The statements that open and close a transaction, each with its ";".
    virtual std::string_view BeginStatement() const { return "BEGIN;"; }
    virtual std::string_view CommitStatement() const { return "COMMIT;"; }

    // The schema (create_table.cpp). What follows a column's type and NOT NULL for a column the
    // engine fills; "" where the type alone does it or the engine cannot.
    virtual std::string_view IdentityClause(const TColumnSchema& /*column*/) const { return ""; }
    // What follows the ")" of CREATE TABLE.
    virtual std::string_view TableOptions() const { return ""; }
    // What stands between an INSERT's column list and VALUES when a column of the table takes
    // no value from an insert unless told to (an identity GENERATED ALWAYS); "" for none.
    virtual std::string_view OverridingClause() const { return ""; }
    // The statement, with its ";", that after the rows sets the counter of `column` (made with
    // IdentityClause) past the largest key in the table `table`; nothing where the engine does it.
    virtual void AppendKeyCounter(std::string& /*out*/, std::string_view /*table*/,
                                  const TColumnSchema& /*column*/) const {}

    // The foreign keys of a script of several tables (foreign_key_script.cpp). True where a key
    // added to a table that holds rows checks them: the keys then come after all the rows (ALTER
    // TABLE ... ADD), which load in any order. False where a key goes only into CREATE TABLE:
    // every part of the script then starts with KeyChecksOff(), and AppendKeyCheck ends it.
    virtual bool AddsKeysAfterRows() const { return true; }
    // ALTER TABLE `table` ADD CONSTRAINT `name` FOREIGN KEY `key` (the fields, REFERENCES and the
    // parent), with its ";". With `ifNotExists` a key of that name already there is no error. By
    // default the key of that name is dropped first, in the same statement.
    virtual void AppendAddForeignKey(std::string& out, std::string_view table,
                                     std::string_view name, std::string_view key,
                                     bool ifNotExists) const;
    // A statement, with its ";", that stops the engine checking keys until AppendKeyCheck.
    virtual std::string_view KeyChecksOff() const { return ""; }
    // The statements that check the keys of `tables` (as the source names them) after the rows,
    // failing on a row whose parent is missing, and switch the checking back on.
    virtual void AppendKeyCheck(std::string& /*out*/,
                                const std::vector<std::string>& /*tables*/) const {}
    // DROP TABLE IF EXISTS for `tables` (names as written, children first) in a form that keys
    // among them, left by an earlier load, cannot stop. By default one statement for them all.
    virtual void AppendDropTables(std::string& out, const std::vector<std::string>& tables) const;
};

}  // namespace kestrow
