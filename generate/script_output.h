// The output of a target-dialect script: its statements, the transactions around them, and the
// last point where a load stops whole. Cut into parts of a number of records each when asked,
// every part a script that loads alone.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "generate_run.h"
#include "output_file.h"

namespace kestrow {

// The name of part `part` (from 1) of a script split into parts: the number, of three digits or
// more, goes before the file's last extension, and before the one ahead of a compression suffix
// (.gz, .zst): out.sql -> out.001.sql, out.sql.gz -> out.001.sql.gz, out -> out.001.
std::string PartFileName(const std::string& fileName, int part);

class TScriptOutput {
  public:
    // Writes to `fileName` (standard output when empty), or with `shape.splitRows` to its parts.
    // Every part starts with the dialect's head, then `partHead` (statements with their line
    // breaks).
    TScriptOutput(const std::string& fileName, const TScriptShape& shape,
                  std::string partHead = {});
    ~TScriptOutput();
    TScriptOutput(const TScriptOutput&) = delete;
    TScriptOutput& operator=(const TScriptOutput&) = delete;

    // A complete statement of `records` records; with a transaction, a BEGIN first when none is
    // open; in a new part when the last one is full.
    void WriteStatement(std::string_view statement, std::int64_t records) {
        WriteStatement({statement}, records);
    }
    // The same for a statement given in pieces, written one after another.
    void WriteStatement(std::initializer_list<std::string_view> pieces, std::int64_t records);
    // Statements that go before the rows (the schema), outside any transaction.
    void WriteSchema(std::string_view statements);
    // The end of the records: the last COMMIT, then the statements of `tail` (in the last part).
    void Finish(std::string_view tail = {});
    // Goes back to the last point that loads whole; returns the records held there. A part left
    // with no records after the first one is removed.
    std::int64_t GoBack();
    // Records that end a statement here: those wanted per statement, the rest of a block, or the
    // rest of a part.
    std::int64_t RoomInStatement() const;
    // Records the output holds whole.
    std::int64_t Kept() const { return kept_; }
    // For a split output, the parts that hold the records kept and their number (" The parts
    // out.001.sql to out.003.sql hold 250 records."); "" otherwise.
    std::string PartsNote() const;

  private:
    void OpenPart();
    void ClosePart();
    void Keep();

    std::string fileName_;
    const TScriptShape& shape_;
    const std::string begin_, commit_, partHead_;
    std::unique_ptr<TOutputFile> file_;
    int part_ = 0;              // the number of the part open or last closed; 0 without parts
    int keptPart_ = 0;          // the last part holding kept records
    std::int64_t written_ = 0;  // records in complete statements
    std::int64_t inBlock_ = 0;  // of them, since the last COMMIT
    std::int64_t inPart_ = 0;   // of them, in the part open
    std::int64_t kept_ = 0;
    std::int64_t keptPosition_ = 0;
    bool open_ = false;  // a BEGIN waits for its COMMIT
};

}  // namespace kestrow
