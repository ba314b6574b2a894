/*
 * Keeps the cursor and editing rules every dataset shares. Each public operation checks the state,
 * ends any pending edit through CheckBrowseMode where it moves the cursor, and calls one protected
 * Do hook that a concrete dataset implements; it then sets atStart_ and atEnd_ and tells the
 * observers. Open leads from dsInactive to dsBrowse, Edit and Insert lead to dsEdit and dsInsert,
 * Post, Cancel and Delete lead back to dsBrowse, and Close returns to dsInactive. Emptiness is not
 * stored: it is read as both cursor flags being set, so every step that finds no record sets both.
 */
#include "dataset.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "errors.h"

namespace kestrow {

namespace {

// Next code point of UTF-8 text, lower-cased; a byte that starts no valid sequence stands for
// itself, so any text compares.
wint_t NextFolded(std::string_view text, std::size_t& at) {
    // mbrtowc decodes by the current C locale's multibyte encoding and towlower folds by that
    // locale too; a fresh state on each call keeps one malformed sequence from affecting the next.
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    // Zero (a null character) and the error results (size_t)-1 and -2, which are larger than any
    // remaining length, take the byte path; advancing one byte there keeps the loop in
    // SameNameIgnoringCase moving.
    if (length == 0 || length > text.size() - at) {
        return static_cast<unsigned char>(text[at++]);
    }
    at += length;
    return std::towlower(static_cast<wint_t>(wide));
}

// Created once and shared by every dataset without formats of its own, so textFormats_ is never
// null and TextFormats() can dereference it.
const std::shared_ptr<const TTextFormats>& DefaultTextFormats() {
    static const auto formats = std::make_shared<const TTextFormats>();
    return formats;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    // Each side advances by its own decoded length, so the texts may differ in byte length; for
    // "Name" and "NAMES" the loop stops after four steps with j at 4 of 5, and the result is
    // false.
    while (i < a.size() && j < b.size()) {
        if (NextFolded(a, i) != NextFolded(b, j)) return false;
    }
    return i == a.size() && j == b.size();
}

TDataSet::TDataSet(std::string name) : name_(std::move(name)), textFormats_(DefaultTextFormats()) {}

TDataSet::~TDataSet() = default;

void TDataSet::Error(const std::string& message) const {
    DatabaseError(name_, message);
}

void TDataSet::Resync(bool hasRecord) {
    atStart_ = !hasRecord;
    atEnd_ = !hasRecord;
    // Observers are called over a copy of the list, so one that adds or removes an observer during
    // the call leaves this loop intact.
    for (auto* observer : std::vector<TDataSetObserver*>(observers_)) {
        observer->DataSetRecordsChanged(*this);
    }
    NotifyScrolled();
}

void TDataSet::CheckActive() const {
    if (!Active()) Error("Cannot perform this operation on a closed dataset");
}

void TDataSet::SetState(TDataSetState state) {
    if (state_ == state) return;
    state_ = state;
    for (auto* observer : std::vector<TDataSetObserver*>(observers_)) {
        observer->DataSetStateChanged(*this);
    }
}

void TDataSet::NotifyScrolled() {
    for (auto* observer : observers_) observer->DataSetScrolled(*this);
}

void TDataSet::AddObserver(TDataSetObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void TDataSet::RemoveObserver(TDataSetObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TDataSet::SetTextFormats(std::shared_ptr<const TTextFormats> formats) {
    textFormats_ = formats ? std::move(formats) : DefaultTextFormats();
}

void TDataSet::Open() {
    if (Active()) return;
    try {
        DoOpen();
        const bool hasRecord = DoFirst();
        // After a successful open the first record is current, so atStart_ is set; an empty result
        // also sets atEnd_, which makes IsEmpty true.
        atStart_ = true;
        atEnd_ = !hasRecord;
    } catch (...) {
        ClearFields();
        try {
            DoClose();
        } catch (...) {
        }
        throw;
    }
    modified_ = false;
    SetState(TDataSetState::dsBrowse);
    NotifyScrolled();
}

void TDataSet::Close() {
    if (!Active()) return;
    // Close drops pending edits through DoCancel rather than posting them.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        DoCancel();
        modified_ = false;
    }
    DoClose();
    ClearFields();
    // Both flags are set, so a closed dataset reads as empty.
    atEnd_ = true;
    atStart_ = true;
    SetState(TDataSetState::dsInactive);
}

void TDataSet::MoveFirst() {
    CheckActive();
    // Pending edits are posted or dropped before the move; a failing Post throws here and leaves
    // the cursor where it was.
    CheckBrowseMode();
    const bool hasRecord = DoFirst();
    atStart_ = true;
    atEnd_ = !hasRecord;
    NotifyScrolled();
}

void TDataSet::MoveLast() {
    CheckActive();
    CheckBrowseMode();
    const bool hasRecord = DoLast();
    atEnd_ = true;
    atStart_ = !hasRecord;
    NotifyScrolled();
}

std::optional<TRecordPlace> TDataSet::Place() const {
    if (!Active() || IsEmpty()) return std::nullopt;
    // The flags mean the cursor reached an end, so the first and last places are exact without
    // asking the engine.
    if (atStart_) return TRecordPlace{0, true};
    if (atEnd_) return TRecordPlace{1, true};
    return DoPlace();
}

void TDataSet::MoveToPlace(double fraction) {
    // The negated test also sends NaN to MoveFirst; a value such as 0.25 reaches
    // DoMoveToPlace(0.25) only when DoPlace reports a place.
    if (!(fraction > 0)) {
        MoveFirst();
        return;
    }
    if (fraction >= 1) {
        MoveLast();
        return;
    }
    CheckActive();
    CheckBrowseMode();
    if (IsEmpty() || !DoPlace()) {
        // A dataset that cannot tell places starts over from its first record.
        MoveFirst();
        return;
    }
    const bool hasRecord = DoMoveToPlace(fraction);
    atStart_ = !hasRecord;
    atEnd_ = !hasRecord;
    NotifyScrolled();
}

void TDataSet::MoveNext() {
    CheckActive();
    CheckBrowseMode();
    // At the end no hook is called and observers hear nothing.
    if (atEnd_) return;
    // Cleared before DoNext: with one record, MoveNext from the start leaves atStart_ false and
    // atEnd_ true, so the dataset still reads as not empty.
    atStart_ = false;
    if (!DoNext()) atEnd_ = true;
    NotifyScrolled();
}

void TDataSet::MovePrior() {
    CheckActive();
    CheckBrowseMode();
    if (atStart_) return;
    atEnd_ = false;
    if (!DoPrior()) atStart_ = true;
    NotifyScrolled();
}

TField* TDataSet::FindField(std::string_view name) const {
    for (const auto& field : fields_) {
        // Fields are scanned in order and the first match wins.
        if (SameNameIgnoringCase(field->FieldName(), name)) return field.get();
    }
    return nullptr;
}

TField& TDataSet::FieldNamed(std::string_view name) const {
    if (TField* field = FindField(name)) return *field;
    // Error never returns, so no return follows.
    Error(FormatMessage("Field '%s' not found", std::string(name)));
}

void TDataSet::ListFieldNames(std::vector<std::string>& list) const {
    list.clear();
    for (const auto& field : fields_) list.push_back(field->FieldName());
}

TMark TDataSet::MarkRecord() const {
    // Nothing while inserting, because the new record is not stored yet.
    if (!Active() || IsEmpty() || state_ == TDataSetState::dsInsert) return std::nullopt;
    return DoMark();
}

void TDataSet::ReturnToMark(const TMark& mark) {
    // An empty mark is ignored even on a closed dataset, since the checks come after this test.
    if (!mark) return;
    CheckActive();
    CheckBrowseMode();
    // On failure browse mode has already been restored, but the cursor flags are left as they
    // were.
    if (!DoGotoMark(*mark)) Error("Record not found");
    atStart_ = false;
    atEnd_ = false;
    NotifyScrolled();
}

void TDataSet::Edit() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    CheckActive();
    if (!CanModifyData()) Error("Cannot modify a read-only dataset");
    // An empty dataset has no record to edit, so editing starts an insert instead.
    if (IsEmpty()) {
        Insert();
        return;
    }
    DoEdit();
    // Cleared so that CheckBrowseMode cancels rather than posts until a field is set.
    modified_ = false;
    SetState(TDataSetState::dsEdit);
}

void TDataSet::Insert() {
    CheckActive();
    CheckBrowseMode();
    if (!CanModifyData()) Error("Cannot modify a read-only dataset");
    DoInsert();
    modified_ = false;
    // Both flags cleared, so an insert into an empty dataset reads as not empty while it lasts.
    atStart_ = false;
    atEnd_ = false;
    SetState(TDataSetState::dsInsert);
    NotifyScrolled();
}

void TDataSet::Post() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        Error("Dataset not in edit or insert mode");
    }
    for (const auto& field : fields_) {
        // A required field left null throws with the state unchanged, so the record can still be
        // completed and posted.
        if (field->Required() && field->ValueIsNull()) {
            Error(FormatMessage("Field '%s' must have a value", field->FieldName()));
        }
    }
    DoPost();
    modified_ = false;
    SetState(TDataSetState::dsBrowse);
    NotifyScrolled();
}

void TDataSet::Cancel() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    const bool hasRecord = DoCancel();
    modified_ = false;
    // Cancelling an insert into an empty dataset leaves no record, so both flags are set and
    // IsEmpty reads true.
    if (!hasRecord) {
        atStart_ = true;
        atEnd_ = true;
    }
    SetState(TDataSetState::dsBrowse);
    NotifyScrolled();
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting a record that is still being inserted only discards it.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (IsEmpty()) Error("Cannot perform this operation on an empty dataset");
    if (!CanModifyData()) Error("Cannot modify a read-only dataset");
    if (state_ == TDataSetState::dsEdit) {
        // Edits are dropped, not posted, before the record goes.
        DoCancel();
        modified_ = false;
    }
    const bool hasRecord = DoDelete();
    atStart_ = !hasRecord;
    atEnd_ = !hasRecord;
    SetState(TDataSetState::dsBrowse);
    NotifyScrolled();
}

void TDataSet::CheckBrowseMode() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    if (modified_) {
        Post();
    } else {
        Cancel();
    }
}

void TDataSet::SetFieldValue(TField& field, const TFieldValue& value) {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        Error("Dataset not in edit or insert mode");
    }
    if (field.ReadOnly()) {
        Error(FormatMessage("Field '%s' cannot be modified", field.FieldName()));
    }
    DoSetFieldData(field.Index(), value);
    // Marks the record, so CheckBrowseMode will post it.
    modified_ = true;
}

// The public operations check CanModifyData first, so these defaults run only for a dataset that
// reports itself modifiable yet keeps the hook.
void TDataSet::DoInsert() {
    Error("Cannot modify a read-only dataset");
}
void TDataSet::DoSetFieldData(int, const TFieldValue&) {
    Error("Cannot modify a read-only dataset");
}
void TDataSet::DoPost() {
    Error("Cannot modify a read-only dataset");
}
bool TDataSet::DoDelete() {
    Error("Cannot modify a read-only dataset");
}

TField& TDataSet::AddField(std::string fieldName, TFieldType dataType, int size) {
    AddField(CreateField(*this, std::move(fieldName), dataType, size));
    return *fields_.back();
}

void TDataSet::AddField(std::unique_ptr<TField> field) {
    // The index is the field's position in fields_, the one Fields(index) reads and DoSetFieldData
    // and GetFieldData receive.
    field->index_ = static_cast<int>(fields_.size());
    fields_.push_back(std::move(field));
}

void TDataSet::ClearFields() {
    // Destroys the field objects, so pointers from FindField and references from Fields stop being
    // valid.
    fields_.clear();
}

}  // namespace kestrow
