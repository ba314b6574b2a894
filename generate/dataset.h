// The dataset: an ordered cursor over records with named, typed fields. Concrete datasets (the
// in-memory one, tables and queries of the engines, the client dataset) implement the protected
// hooks; the public operations keep the cursor rules in one place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field.h"
#include "text_formats.h"

namespace kestrow {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A marker of one record, opaque to everyone but the dataset that made it.
struct TBookmark {
    std::string data;
};
using TMark = std::optional<TBookmark>;

// Where the current record stands among all records: 0 at the first, 1 at the last.
struct TRecordPlace {
    double fraction = 0;
    // Counted from known record numbers; otherwise estimated (from the range of the order's key,
    // or from the records read so far).
    bool exact = false;
};

// Told of what happens to a dataset: the data source and the grid follow it this way.
class TDataSetObserver {
  public:
    virtual ~TDataSetObserver() = default;
    virtual void DataSetStateChanged(TDataSet&) {}
    // The current record changed (cursor moved, dataset opened, record posted or deleted).
    virtual void DataSetScrolled(TDataSet&) {}
    // Records read before may now read differently or stand elsewhere (changes undone or
    // settled, another order); told before the move to the current record.
    virtual void DataSetRecordsChanged(TDataSet&) {}
};

// Whether two field names are the same but for letter case, as FindField matches them.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

class TDataSet {
  public:
    explicit TDataSet(std::string name);
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // The component name that prefixes the dataset's own messages.
    const std::string& Name() const { return name_; }

    // Opening and closing.
    void Open();
    void Close();
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    // The cursor.
    bool AtEnd() const { return atEnd_; }
    bool AtStart() const { return atStart_; }
    bool IsEmpty() const { return atEnd_ && atStart_; }
    void MoveFirst();
    void MoveNext();
    void MovePrior();
    void MoveLast();
    // Where the current record stands; nothing when there is no record or the dataset cannot
    // tell. Asking costs no more than one small request of the engine.
    std::optional<TRecordPlace> Place() const;
    // Makes current the record standing at `fraction` (0 to 1) of the way from the first record
    // to the last, as well as the dataset can tell without walking its records.
    void MoveToPlace(double fraction);

    // Fields.
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index) const { return *fields_.at(static_cast<std::size_t>(index)); }
    TField* FindField(std::string_view name) const;
    TField& FieldNamed(std::string_view name) const;
    void ListFieldNames(std::vector<std::string>& list) const;

    // Bookmarks.
    TMark MarkRecord() const;
    void ReturnToMark(const TMark& mark);
    void ReleaseMark(TMark& mark) const { mark.reset(); }

    // Editing of the current record.
    bool CanModify() const { return Active() && CanModifyData(); }
    void Edit();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    // Ends any editing: a changed record is stored, an unchanged one is left without change.
    void CheckBrowseMode();
    bool Modified() const { return modified_; }
    // Why the current record's change, still waiting to be sent, was refused when it was last
    // sent; empty when it was not refused (or the dataset keeps no changes to send).
    std::string RefusedChange() const { return Active() ? DoRefusedChange() : std::string(); }

    // The locale text settings the fields render their texts with.
    const TTextFormats& TextFormats() const { return *textFormats_; }
    void SetTextFormats(std::shared_ptr<const TTextFormats> formats);

    void AddObserver(TDataSetObserver* observer);
    void RemoveObserver(TDataSetObserver* observer);

  protected:
    // Open the data and create the fields (with AddField); position before any record.
    virtual void DoOpen() = 0;
    virtual void DoClose() = 0;
    // Make the first (last) record current; false when there is none.
    virtual bool DoFirst() = 0;
    virtual bool DoLast() = 0;
    // Move one record on (back); false, with the current record unchanged, at the end (start).
    virtual bool DoNext() = 0;
    virtual bool DoPrior() = 0;
    // Marker of the current record; nothing when there is no current stored record.
    virtual TMark DoMark() const = 0;
    // Make the marked record current; false when it no longer exists.
    virtual bool DoGotoMark(const TBookmark& mark) = 0;
    // Where the current record stands; by default unknown.
    virtual std::optional<TRecordPlace> DoPlace() const { return std::nullopt; }
    // Makes current a record near `fraction` (0 < fraction < 1) of the way; false when there is
    // no record. Only asked of datasets that tell a place.
    virtual bool DoMoveToPlace(double fraction) {
        (void)fraction;
        return DoFirst();
    }
    // One field of the current record (or of the record being edited): false when no value.
    virtual bool GetFieldData(int index, TFieldData& data) const = 0;

    // Editing hooks; the defaults refuse changes.
    virtual bool CanModifyData() const { return false; }
    virtual void DoEdit() {}
    // A new empty record before the current one; it becomes current.
    virtual void DoInsert();
    virtual void DoSetFieldData(int index, const TFieldValue& value);
    // Store the edited or inserted record; it stays current.
    virtual void DoPost();
    // Forget the edits; after an insert the record that was current before becomes current again.
    // Returns whether a record is current afterwards.
    virtual bool DoCancel() { return true; }
    // Remove the current record; the next one (or the new last one) becomes current. Returns
    // false when no record is left.
    virtual bool DoDelete();
    // Whether the field was changed in the record being edited.
    virtual bool FieldChanged(int /*index*/) const { return false; }
    // The refusal kept for the current record; by default none.
    virtual std::string DoRefusedChange() const { return {}; }

    // Field list management for DoOpen / DoClose.
    TField& AddField(std::string fieldName, TFieldType dataType, int size = 0);
    void AddField(std::unique_ptr<TField> field);
    void ClearFields();

    [[noreturn]] void Error(const std::string& message) const;

    // The records changed under the cursor (restored, reordered, merged): the dataset tells its
    // observers that the records changed, then that the cursor moved, with the cursor flags set
    // from whether a record is current.
    void Resync(bool hasRecord);

  private:
    friend class TField;
    friend class TBlobField;

    void CheckActive() const;
    void SetState(TDataSetState state);
    void NotifyScrolled();
    void SetFieldValue(TField& field, const TFieldValue& value);
    bool ReadField(const TField& field, TFieldData& data) const {
        return GetFieldData(field.Index(), data);
    }

    std::string name_;
    TDataSetState state_ = TDataSetState::dsInactive;
    bool atEnd_ = false;
    bool atStart_ = false;
    bool modified_ = false;
    std::vector<std::unique_ptr<TField>> fields_;
    std::shared_ptr<const TTextFormats> textFormats_;
    std::vector<TDataSetObserver*> observers_;
};

}  // namespace kestrow
