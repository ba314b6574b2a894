// A dataset that keeps its records in memory, column by column. Used by tests and benchmarks, and
// as the simplest complete example of the dataset hooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset.h"

namespace kestrow {

class TMemoryDataSet : public TDataSet {
  public:
    explicit TMemoryDataSet(std::string name = "mdData");

    // Declares a field; only while the dataset is closed.
    void DefineField(std::string fieldName, TFieldType dataType, int size = 0);
    // Appends a record, one value per defined field, in field order. Works open or closed; the
    // cursor does not move.
    void AppendRecord(const std::vector<TFieldValue>& values);
    std::int64_t RecordCount() const { return static_cast<std::int64_t>(ids_.size()); }
    // Number of the current record, from 0; -1 when there is none.
    std::int64_t CurrentIndex() const { return current_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  protected:
    void DoOpen() override;
    void DoClose() override;
    bool DoFirst() override;
    bool DoLast() override;
    bool DoNext() override;
    bool DoPrior() override;
    TMark DoMark() const override;
    bool DoGotoMark(const TBookmark& mark) override;
    std::optional<TRecordPlace> DoPlace() const override;
    bool DoMoveToPlace(double fraction) override;
    bool GetFieldData(int index, TFieldData& data) const override;

    bool CanModifyData() const override { return !readOnly_; }
    void DoEdit() override;
    void DoInsert() override;
    void DoSetFieldData(int index, const TFieldValue& value) override;
    void DoPost() override;
    bool DoCancel() override;
    bool DoDelete() override;
    bool FieldChanged(int index) const override;

  private:
    // One field's values for all records; which vector is used depends on the field's type.
    struct Column {
        std::string name;
        TFieldType type;
        int size;
        TValueKind storage;
        std::vector<std::int64_t> integers;
        std::vector<double> reals;
        std::vector<std::string> texts;
        std::vector<std::uint8_t> nulls;
    };

    void StoreValue(Column& column, std::size_t at, const TFieldValue& value, bool insert);
    TFieldValue LoadValue(const Column& column, std::size_t at) const;
    void CheckValue(const Column& column, const TFieldValue& value) const;

    std::vector<Column> columns_;
    std::vector<std::uint64_t> ids_;  // stable identity of each record, for bookmarks
    std::uint64_t nextId_ = 1;
    std::int64_t current_ = -1;
    bool readOnly_ = false;

    // The record being edited or inserted.
    std::vector<TFieldValue> buffer_;
    std::vector<bool> changed_;
    bool editing_ = false;
    bool inserting_ = false;
    std::int64_t insertAt_ = 0;
    std::int64_t beforeInsert_ = -1;
};

}  // namespace kestrow
