// The choices of the window's "Options…" dialog: how a target dialect's script is grouped, the
// schema it carries and what it does with a row whose key is already in the table. A classic
// script takes none of them.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "generate/generate_run.h"

namespace kestrow {

struct TScriptOptions {
    std::int64_t rowsPerStatement = 1;
    bool transaction = false;
    std::int64_t commitEvery = 0;  // 0: one COMMIT at the end; only with the transaction
    bool createTable = false;
    bool dropTable = false;  // only with createTable
    TOnConflict onConflict = TOnConflict::Error;
    QString keyFields;  // names separated by commas; empty: the source's primary key
};

// The names "error", "skip" and "update", as the settings and the command line write them.
QString OnConflictName(TOnConflict onConflict);
// The choice named `name`, without regard to case; Error for any other text.
TOnConflict OnConflictNamed(const QString& name);

// The key fields typed, each trimmed; none when the text holds only blanks.
std::vector<std::string> KeyFieldList(const QString& text);

// The shape of a script for `dialect` (nullptr: the classic form, which takes none of the
// options) with the options that apply: commitEvery only with the transaction, dropTable only
// with createTable, the typed key fields only for skip and update.
TScriptShape ShapeWithOptions(const TTargetDialect* dialect, const TScriptOptions& options);

}  // namespace kestrow
