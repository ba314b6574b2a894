/*
 * Writes a target-dialect script through TOutputFile, one part file at a time when splitRows is
 * set. WriteStatement opens a part lazily, writes BEGIN when a transaction is wanted and none is
 * open, and counts records. Keep runs after each statement without a transaction and after each
 * COMMIT, recording the records, file position and part that load whole. GoBack returns to that
 * point, and Finish commits, writes the tail and closes the last part.
 */
#include "script_output.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kestrow {

// Example: "dir/out.sql.gz", part 7 gives "007"; ".gz" is set aside, the dot before "sql" is
// found, and the result is "dir/out.007.sql.gz".
std::string PartFileName(const std::string& fileName, int part) {
    std::string number = std::to_string(part);
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    const std::size_t slash = fileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t end = fileName.size();
    for (const std::string_view suffix : {".gz", ".zst"}) {
        // A name that is only the suffix, such as ".gz", keeps it as its name.
        if (end - nameStart > suffix.size() && fileName.compare(end - suffix.size(), suffix.size(),
                                                                suffix) == 0) {
            end -= suffix.size();
            break;
        }
    }
    std::size_t dot = fileName.rfind('.', end - 1);
    // A leading dot starts a hidden file's name, not its extension.
    if (dot == std::string::npos || dot <= nameStart) dot = end;
    return fileName.substr(0, dot) + "." + number + fileName.substr(dot);
}

TScriptOutput::TScriptOutput(const std::string& fileName, const TScriptShape& shape,
                             std::string partHead)
    : fileName_(fileName),
      shape_(shape),
      begin_(std::string(shape.dialect->BeginStatement()) + "\r\n\r\n"),
      commit_(std::string(shape.dialect->CommitStatement()) + "\r\n\r\n"),
      partHead_(std::move(partHead)) {
    OpenPart();
}

TScriptOutput::~TScriptOutput() = default;

void TScriptOutput::OpenPart() {
    // Without splitting part_ stays 0 and the plain name is used; with it the first part is 1.
    if (shape_.splitRows > 0) ++part_;
    file_ = std::make_unique<TOutputFile>(part_ == 0 ? fileName_ : PartFileName(fileName_, part_));
    const std::string_view head = shape_.dialect->ScriptHead();
    if (!head.empty()) {
        file_->Write(head);
        file_->Write("\r\n\r\n");
    }
    if (!partHead_.empty()) file_->Write(partHead_);
    // Set after the heads, so going back in a part without records keeps its head.
    keptPosition_ = file_->Position();
    inPart_ = 0;
}

void TScriptOutput::ClosePart() {
    if (open_) {
        file_->Write(commit_);
        open_ = false;
        Keep();
    }
    file_->Close();
    file_.reset();
}

void TScriptOutput::WriteStatement(std::initializer_list<std::string_view> pieces,
                                   std::int64_t records) {
    // ClosePart left file_ empty when a part filled; the next statement opens the next part.
    if (!file_) OpenPart();
    if (shape_.transaction && !open_) {
        file_->Write(begin_);
        open_ = true;
    }
    for (const std::string_view piece : pieces) file_->Write(piece);
    written_ += records;
    inBlock_ += records;
    inPart_ += records;
    // Without a transaction each statement loads whole by itself, so it is kept at once.
    if (!shape_.transaction) {
        Keep();
    } else if (shape_.commitEvery > 0 && inBlock_ >= shape_.commitEvery) {
        file_->Write(commit_);
        open_ = false;
        Keep();
    }
    // ClosePart commits any open transaction before closing, so every part loads alone.
    if (shape_.splitRows > 0 && inPart_ >= shape_.splitRows) ClosePart();
}

void TScriptOutput::WriteSchema(std::string_view statements) {
    if (statements.empty()) return;
    if (!file_) OpenPart();
    file_->Write(statements);
    // The schema counts as kept, so GoBack never cuts it.
    keptPosition_ = file_->Position();
}

void TScriptOutput::Finish(std::string_view tail) {
    if (!tail.empty()) {
        if (!file_) OpenPart();
        if (open_) {
            file_->Write(commit_);
            open_ = false;
        }
        file_->Write(tail);
        Keep();
    }
    if (file_) ClosePart();
}

std::int64_t TScriptOutput::GoBack() {
    if (file_) {
        // keptPart_ below part_ means no statement of this part was kept.
        if (part_ > 1 && keptPart_ < part_) {
            // Nothing of this part is whole: the parts before it hold every record kept.
            file_->Close();
            file_.reset();
            std::remove(PartFileName(fileName_, part_).c_str());
        } else {
            file_->Truncate(keptPosition_);
            file_->Close();
            file_.reset();
        }
    }
    return kept_;
}

std::int64_t TScriptOutput::RoomInStatement() const {
    std::int64_t room = shape_.rowsPerStatement;
    if (shape_.transaction && shape_.commitEvery > 0) {
        // Example: rowsPerStatement 500, commitEvery 1000, inBlock_ 800 gives room 200.
        room = std::min(room, shape_.commitEvery - inBlock_);
    }
    // With no file open the next statement starts a fresh part, so the whole splitRows is room.
    if (shape_.splitRows > 0) room = std::min(room, shape_.splitRows - (file_ ? inPart_ : 0));
    return room;
}

std::string TScriptOutput::PartsNote() const {
    if (part_ == 0) return "";
    const std::string records = std::to_string(kept_) + (kept_ == 1 ? " record" : " records");
    if (keptPart_ <= 1) {
        return " The part " + PartFileName(fileName_, 1) + " holds " + records + ".";
    }
    return " The parts " + PartFileName(fileName_, 1) + " to " +
           PartFileName(fileName_, keptPart_) + " hold " + records + ".";
}

void TScriptOutput::Keep() {
    kept_ = written_;
    keptPosition_ = file_->Position();
    keptPart_ = part_;
    inBlock_ = 0;
}

}  // namespace kestrow
