/*
 * Defines the eight benchmark columns and appends count records drawn from a fixed seed. Every run
 * with the same count therefore yields the same values, including the nulls and special characters
 * placed by record number.
 */
#include "bench_records.h"

#include <random>

#include "generate/datetime_text.h"

namespace kestrow::bench {

void FillBenchRecords(TMemoryDataSet& dataSet, int count) {
    using enum TFieldType;
    static const char* const kCities[] = {"Amsterdam", "Berlin", "Xi'an",    "L'Aquila",
                                          "Oslo",      "Kyoto",  "New York", "Coeur d'Alene",
                                          "Rome",      "Zurich"};
    // The trailing spaces put blanks inside names, and sizeof minus one keeps the terminating NUL
    // from ever being drawn.
    static const char kAlpha[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ     ";
    dataSet.DefineField("id", ftLargeint);
    dataSet.DefineField("name", ftMemo);
    dataSet.DefineField("city", ftMemo);
    dataSet.DefineField("amount", ftBCD);
    dataSet.DefineField("ratio", ftFloat);
    dataSet.DefineField("born", ftDate);
    dataSet.DefineField("updated", ftDateTime);
    dataSet.DefineField("active", ftBoolean);
    std::mt19937_64 random(20240601);
    const std::int32_t born0 = EncodeDate(1940, 1, 1);
    const std::int32_t updated0 = EncodeDate(2000, 1, 1);
    std::uniform_real_distribution<double> ratio(-1000.0, 1000.0);
    for (int i = 1; i <= count; ++i) {
        // Names are 10 to 40 characters long.
        std::string name(10 + random() % 31, ' ');
        for (char& c : name) c = kAlpha[random() % (sizeof kAlpha - 1)];
        name[0] = 'X';
        // Every tenth record, starting from record 3, gets an apostrophe at any position. Tabs and
        // newlines go only at positions 1 to size-2, never first or last.
        if (i % 10 == 3) name[random() % name.size()] = '\'';
        if (i % 100 == 7) name[1 + random() % (name.size() - 2)] = '\t';
        if (i % 100 == 57) name[1 + random() % (name.size() - 2)] = '\n';
        TFieldValue city = std::string(kCities[random() % 10]);
        if (i % 50 == 0) city = {};
        // Ranges from -99999999999 to 100000000000, both ends included, stored as a raw BCD value.
        const auto amount = static_cast<std::int64_t>(random() % 200'000'000'000) - 99'999'999'999;
        TFieldValue r = ratio(random);
        if (i % 100 == 0) r = {};
        // Seconds within 25 years of 365 days, split below into days after updated0 and
        // milliseconds within the day: 90061 gives one day and 3661000 ms.
        const auto seconds = static_cast<std::int64_t>(random() % (25LL * 365 * 86400));
        dataSet.AppendRecord(
            {std::int64_t{i}, std::move(name), std::move(city), TBcdValue{amount}, r,
             TDateTimeValue{born0 + static_cast<std::int32_t>(random() % 25'933), 0},
             TDateTimeValue{updated0 + static_cast<std::int32_t>(seconds / 86400),
                            static_cast<std::int32_t>(seconds % 86400) * 1000},
             static_cast<bool>(random() % 2)});
    }
}

}  // namespace kestrow::bench
