/*
 * Defines eight fields of distinct types on an in-memory dataset and appends three records in
 * field order, giving the generator known values to write: an apostrophe, a CR LF pair and a tab
 * in text, a non-terminating fraction, dates on both sides of a century change, and a record that
 * is empty past its ID.
 */
#include "cli/demo_records.h"

#include "generate/datetime_text.h"

namespace kestrow::cli {

void FillDemoRecords(TMemoryDataSet& dataSet) {
    using enum TFieldType;
    using namespace std::string_literals;
    dataSet.DefineField("ID", ftInteger);
    dataSet.DefineField("NAME", ftString, 40);
    dataSet.DefineField("SALARY", ftFloat);
    dataSet.DefineField("BONUS", ftBCD);
    dataSet.DefineField("ACTIVE", ftBoolean);
    dataSet.DefineField("HIRED", ftDate);
    dataSet.DefineField("UPDATED", ftDateTime);
    dataSet.DefineField("NOTES", ftMemo);
    // Builds a date-time value from its parts, with the time defaulting to midnight for the
    // date-only values.
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return TDateTimeValue{EncodeDate(y, mo, d), EncodeTime(h, mi, s)};
    };
    dataSet.AppendRecord({std::int64_t{1}, "O'Brien"s, 2500.5, TBcdValue{125'000}, true,
                          at(1970, 3, 5), at(2024, 1, 31, 14, 5, 9), "Line one\r\nline two"s});
    dataSet.AppendRecord({std::int64_t{2}, "Zo\xc3\xab #2"s, 1.0 / 3, TBcdValue{-1}, false,
                          at(1999, 12, 31), at(2000, 1, 1), "tab\there"s});
    dataSet.AppendRecord({std::int64_t{3}, ""s, TFieldValue{}, TFieldValue{}, TFieldValue{},
                          TFieldValue{}, TFieldValue{}, TFieldValue{}});
}

}  // namespace kestrow::cli
