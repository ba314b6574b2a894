/*
 * Checks that CreateField returns a field class that matches each data type. It also checks that
 * text, memo and boolean fields read back their values, including embedded zero bytes, long texts
 * and nulls, and that FieldTypeName and the enum's ordinals stay fixed. Each test builds a
 * TMemoryDataSet, defines fields, appends records and opens it, then reads through Fields(i),
 * moving on with MoveNext.
 */
#include "generate/field.h"

#include <gtest/gtest.h>

#include "generate/errors.h"
#include "generate/memory_dataset.h"

namespace kestrow {
namespace {

using namespace std::string_literals;

TEST(Field, ClassForEachDataType) {
    TMemoryDataSet data;
    using enum TFieldType;
    // Each type is paired with a check of the class CreateField must return. Several types share a
    // class: ftAutoInc and ftLargeint the integer class, ftCurrency the float class, and ftDate
    // and ftTime the date-time class. So the data type is checked on its own as well.
    const std::vector<std::pair<TFieldType, bool (*)(const TField&)>> cases = {
        {ftString,
         [](const TField& f) { return dynamic_cast<const TStringField*>(&f) != nullptr; }},
        {ftSmallint,
         [](const TField& f) { return dynamic_cast<const TSmallintField*>(&f) != nullptr; }},
        {ftWord, [](const TField& f) { return dynamic_cast<const TWordField*>(&f) != nullptr; }},
        {ftAutoInc,
         [](const TField& f) { return dynamic_cast<const TIntegerField*>(&f) != nullptr; }},
        {ftLargeint,
         [](const TField& f) { return dynamic_cast<const TIntegerField*>(&f) != nullptr; }},
        {ftCurrency,
         [](const TField& f) { return dynamic_cast<const TFloatField*>(&f) != nullptr; }},
        {ftBCD, [](const TField& f) { return dynamic_cast<const TNumericField*>(&f) != nullptr; }},
        {ftDate,
         [](const TField& f) { return dynamic_cast<const TDateTimeField*>(&f) != nullptr; }},
        {ftTime,
         [](const TField& f) { return dynamic_cast<const TDateTimeField*>(&f) != nullptr; }},
        {ftMemo, [](const TField& f) { return dynamic_cast<const TBlobField*>(&f) != nullptr; }},
        {ftBoolean,
         [](const TField& f) { return dynamic_cast<const TBooleanField*>(&f) != nullptr; }},
    };
    for (const auto& [type, isRightClass] : cases) {
        auto field = CreateField(data, "F", type);
        EXPECT_EQ(field->DataType(), type);
        // FieldTypeName in the message tells which case failed, since the loop gives no other
        // hint.
        EXPECT_TRUE(isRightClass(*field)) << FieldTypeName(type);
    }
}

TEST(Field, TextsAndTruth) {
    TMemoryDataSet data;
    data.DefineField("S", TFieldType::ftString);
    data.DefineField("M", TFieldType::ftMemo);
    data.DefineField("B", TFieldType::ftBoolean);
    const std::string longText(9000, 'x');
    // The s suffix keeps the embedded zero byte; without it the std::string would stop at "ab".
    data.AppendRecord({"ab\0cd"s, "ab\0cd"s, true});
    data.AppendRecord({longText, longText, false});
    // Three empty TFieldValue objects make every field of the third record null.
    data.AppendRecord({TFieldValue{}, TFieldValue{}, TFieldValue{}});
    data.Open();
    EXPECT_EQ(data.Fields(0).TextValue(), "ab\0cd"s);  // never cut in silence
    EXPECT_EQ(data.Fields(1).TextValue(), "ab\0cd"s);
    EXPECT_TRUE(data.Fields(2).TruthValue());
    EXPECT_THROW(data.Fields(0).TruthValue(), EDatabaseError);  // not a truth-value field
    data.MoveNext();
    EXPECT_EQ(data.Fields(0).TextValue(), longText);
    EXPECT_EQ(data.Fields(1).TextValue(), longText);
    EXPECT_FALSE(data.Fields(2).TruthValue());
    data.MoveNext();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(data.Fields(i).ValueIsNull());
        // A null reads as empty text, and a null boolean reads as false below instead of throwing.
        EXPECT_EQ(data.Fields(i).TextValue(), "");
    }
    EXPECT_FALSE(data.Fields(2).TruthValue());
}

TEST(FieldType, NamesAndOrdinals) {
    EXPECT_EQ(FieldTypeName(TFieldType::ftUnknown), "ftUnknown");
    EXPECT_EQ(FieldTypeName(TFieldType::ftMemo), "ftMemo");
    EXPECT_EQ(static_cast<int>(TFieldType::ftMemo), 16);
    EXPECT_EQ(static_cast<int>(TFieldType::ftLargeint), 25);
    EXPECT_EQ(FieldTypeName(TFieldType::ftGuid), "ftGuid");
    // ftGuid must stay the last ordinal, so that counting from zero up to kFieldTypeCount visits
    // every type; loops over all types rely on this.
    EXPECT_EQ(static_cast<int>(TFieldType::ftGuid), kFieldTypeCount - 1);
}

}  // namespace
}  // namespace kestrow
