// The literal of one field value, per data type, and the quoting of texts.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "generate/datetime_text.h"
#include "generate/literal.h"
#include "generate/memory_dataset.h"

namespace kestrow::bench {
namespace {

void LiteralOf(benchmark::State& state, TFieldType type, TFieldValue value) {
    // The value sits in a one-field, one-record set that is opened before its field is read.
    TMemoryDataSet data;
    data.DefineField("F", type);
    data.AppendRecord({std::move(value)});
    data.Open();
    const TField& field = data.Fields(0);
    std::string out;
    // Reserved before the count is taken, and clear() keeps the capacity, so the growth of out
    // itself is not counted.
    out.reserve(256);
    const auto before = AllocationCount();
    for (auto _ : state) {
        out.clear();
        AppendFieldLiteral(out, field);
        benchmark::DoNotOptimize(out.data());
    }
    // Allocations over the whole loop divided by the iterations; zero means none were made per
    // value.
    state.counters["allocs_per_value"] = benchmark::Counter(
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

using enum TFieldType;
using namespace std::string_literals;
BENCHMARK_CAPTURE(LiteralOf, String, ftString, "Coeur d'Alene"s);
BENCHMARK_CAPTURE(LiteralOf, Memo, ftMemo, "Xyz abc\tdef ghi jkl mno pqr"s);
BENCHMARK_CAPTURE(LiteralOf, Integer, ftInteger, std::int64_t{123456});
BENCHMARK_CAPTURE(LiteralOf, Largeint, ftLargeint, std::int64_t{-9'000'000'000'000});
BENCHMARK_CAPTURE(LiteralOf, Float, ftFloat, 123.456789012345);
BENCHMARK_CAPTURE(LiteralOf, FloatScientific, ftFloat, 1.25e-12);
BENCHMARK_CAPTURE(LiteralOf, BCD, ftBCD, TBcdValue{-12'345'678'901});
BENCHMARK_CAPTURE(LiteralOf, Boolean, ftBoolean, true);
BENCHMARK_CAPTURE(LiteralOf, Date, ftDate, TDateTimeValue{EncodeDate(1970, 3, 5), 0});
BENCHMARK_CAPTURE(LiteralOf, Time, ftTime, TDateTimeValue{0, EncodeTime(14, 5, 9)});
BENCHMARK_CAPTURE(LiteralOf, DateTime, ftDateTime,
                  TDateTimeValue{EncodeDate(2024, 1, 31), EncodeTime(14, 5, 9)});
// A null value, stored in a text field.
BENCHMARK_CAPTURE(LiteralOf, Null, ftString, TFieldValue{});

void QuoteTextOf(benchmark::State& state) {
    std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    // Apostrophes every 23 characters from index 7 and tabs every 97 from index 13, so quoting
    // meets both among plain letters.
    for (std::size_t i = 7; i < text.size(); i += 23) text[i] = '\'';
    for (std::size_t i = 13; i < text.size(); i += 97) text[i] = '\t';
    std::string out;
    // Room for twice the text plus two, reserved once outside the timed loop.
    out.reserve(2 * text.size() + 2);
    for (auto _ : state) {
        out.clear();
        AppendQuotedText(out, text);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts input bytes, not the quoted output.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Lengths range from a short name up to ten million characters.
BENCHMARK(QuoteTextOf)->Arg(12)->Arg(40)->Arg(4096)->Arg(10'000'000);

}  // namespace
}  // namespace kestrow::bench
