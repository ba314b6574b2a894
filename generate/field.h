// Fields: one named, typed column of a dataset, read on the dataset's current record.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "field_type.h"
#include "field_value.h"

namespace kestrow {

class TDataSet;

class TField {
  public:
    TField(TDataSet& dataSet, std::string fieldName, TFieldType dataType, int size = 0);
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const { return fieldName_; }
    TFieldType DataType() const { return dataType_; }
    // Declared size: the maximum length of a string field, otherwise 0.
    int Size() const { return size_; }
    // Position in the dataset's field list.
    int Index() const { return index_; }
    TDataSet& DataSet() const { return dataSet_; }

    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // The readings, each taken on the current record.
    bool ValueIsNull() const;
    std::string TextValue() const;  // empty text when the field holds no value
    bool TruthValue() const;

    // One reading of the current record for callers that need the value and its text in one go:
    // fills `data` and returns true when the record holds a value for the field.
    bool ReadData(TFieldData& data) const;
    // The same, also for a value the field's type cannot hold but the engine's text gives
    // (`data.unheld` then says why the field cannot).
    bool ReadExactData(TFieldData& data) const;
    // The text form of a value read with ReadData, appended to `out`.
    void AppendText(const TFieldData& data, std::string& out) const { WriteText(data, out); }
    // The same between two `quote` characters (not NUL).
    void AppendQuotedText(const TFieldData& data, std::string& out, char quote) const {
        WriteQuotedText(data, out, quote);
    }
    bool Truth(const TFieldData& data) const { return DataTruth(data); }

    // Editing: the dataset must be in edit or insert state.
    void SetValue(const TFieldValue& value);
    void Clear() { SetValue(TFieldValue{}); }

  protected:
    // Whether a value the dataset delivered counts as a value.
    virtual bool DataIsNull(const TFieldData& data) const;
    // Text of a delivered value; the base class writes the bytes as they are.
    virtual void WriteText(const TFieldData& data, std::string& out) const;
    // The text between quotes; the base class writes them around WriteText's text.
    virtual void WriteQuotedText(const TFieldData& data, std::string& out, char quote) const;
    // Truth reading of a delivered value; the base class refuses it.
    virtual bool DataTruth(const TFieldData& data) const;

  private:
    friend class TDataSet;

    TDataSet& dataSet_;
    std::string fieldName_;
    TFieldType dataType_;
    int size_;
    int index_ = -1;
    bool required_ = false;
    bool readOnly_ = false;
};

// Texts of a declared size. The engine may hold more than the size says (SQLite does): the value
// is still written whole, NUL bytes included, as a memo's is.
class TStringField : public TField {
  public:
    using TField::TField;
};

class TNumericField : public TField {
  public:
    using TField::TField;
};

// Whole numbers in decimal; the subclasses differ in the range their datasets deliver.
class TIntegerField : public TNumericField {
  public:
    using TNumericField::TNumericField;

  protected:
    void WriteText(const TFieldData& data, std::string& out) const override;
};

class TSmallintField : public TIntegerField {
  public:
    using TIntegerField::TIntegerField;
};

class TWordField : public TIntegerField {
  public:
    using TIntegerField::TIntegerField;
};

class TAutoIncField : public TIntegerField {
  public:
    using TIntegerField::TIntegerField;
};

// Signed 64-bit whole numbers.
class TLargeintField : public TIntegerField {
  public:
    using TIntegerField::TIntegerField;
};

class TFloatField : public TNumericField {
  public:
    using TNumericField::TNumericField;

  protected:
    void WriteText(const TFieldData& data, std::string& out) const override;
};

class TCurrencyField : public TFloatField {
  public:
    using TFloatField::TFloatField;
};

class TBCDField : public TNumericField {
  public:
    using TNumericField::TNumericField;

  protected:
    void WriteText(const TFieldData& data, std::string& out) const override;
};

class TBooleanField : public TField {
  public:
    using TField::TField;

  protected:
    void WriteText(const TFieldData& data, std::string& out) const override;
    bool DataTruth(const TFieldData& data) const override;
};

// Date and time of day: the date with the short date pattern, then the time with the long time
// pattern when hours, minutes or seconds are not all zero.
class TDateTimeField : public TField {
  public:
    using TField::TField;

  protected:
    void WriteText(const TFieldData& data, std::string& out) const override;
    void WriteQuotedText(const TFieldData& data, std::string& out, char quote) const override;
    // Which of the date and the time the text of a value shows.
    virtual void Shown(const TFieldData& data, bool& date, bool& time) const;

  private:
    // The text, between two `quote` characters unless that is NUL.
    void WriteDateTime(const TFieldData& data, std::string& out, char quote) const;
};

// The date with the short date pattern.
class TDateField : public TDateTimeField {
  public:
    using TDateTimeField::TDateTimeField;

  protected:
    void Shown(const TFieldData& data, bool& date, bool& time) const override;
};

// The time of day with the long time pattern.
class TTimeField : public TDateTimeField {
  public:
    using TDateTimeField::TDateTimeField;

  protected:
    void Shown(const TFieldData& data, bool& date, bool& time) const override;
};

// Large objects: the whole stored content, NUL characters included.
class TBlobField : public TField {
  public:
    using TField::TField;

  protected:
    // Content emptied in the record being edited also counts as no value.
    bool DataIsNull(const TFieldData& data) const override;
};

class TMemoField : public TBlobField {
  public:
    using TBlobField::TBlobField;
};

// The field class that stands for a data type.
std::unique_ptr<TField> CreateField(TDataSet& dataSet, std::string fieldName, TFieldType dataType,
                                    int size = 0);

}  // namespace kestrow
