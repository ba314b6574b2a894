// Which statements of a script begin or end a transaction, told by their leading keywords.
#pragma once

#include <string>
#include <string_view>

namespace kestrow {

enum class TTransactionStep {
    None,       // any other statement
    Begins,     // BEGIN, START TRANSACTION
    Savepoint,  // SAVEPOINT: begins a transaction when none is open
    Ends,       // COMMIT, END, ROLLBACK (not ROLLBACK TO a savepoint), ABORT, PREPARE TRANSACTION
};

struct TTransactionControl {
    TTransactionStep step = TTransactionStep::None;
    std::string keyword;  // the leading keyword in capitals, for messages
};

// Reads the leading keywords of `sql`, past blanks and comments, case ignored. Block comments are
// read both as nesting (PostgreSQL) and as not nesting (SQLite); a statement that either reading
// finds to begin or end a transaction counts as doing so.
TTransactionControl TransactionControlOf(std::string_view sql);

}  // namespace kestrow
