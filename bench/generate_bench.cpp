// A whole generation run over a million in-memory records of the benchmark table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "alloc_counter.h"
#include "bench_records.h"
#include "generate/generate_run.h"

namespace kestrow::bench {
namespace {

constexpr int kRecords = 1'000'000;

const TMemoryDataSet& Records() {
    static TMemoryDataSet* const records = [] {
        auto* data = new TMemoryDataSet("mdBench");
        FillBenchRecords(*data, kRecords);
        return data;
    }();
    return *records;
}

// Counts the heap allocations made while records are written (between the first and the last
// progress report), so that the per-record loop can be seen to make none.
class CountingHost : public TGenerateHost {
  public:
    void ShowProgressText(const std::string& text) override {
        if (first_ == 0) first_ = AllocationCount();
        last_ = AllocationCount();
        lastText_ = text;
    }
    std::uint64_t LoopAllocations() const { return last_ - first_; }

  private:
    std::uint64_t first_ = 0, last_ = 0;
    std::string lastText_;
};

void Generate(benchmark::State& state, const std::string& fileName) {
    auto& data = const_cast<TMemoryDataSet&>(Records());
    data.Open();
    TGenerateRequest request{"t", fileName, {}, TOrigin::FirstRecord};
    std::vector<std::string> names;
    data.ListFieldNames(names);
    for (const auto& name : names) request.fields.push_back({name, true});
    std::uint64_t loopAllocations = 0;
    for (auto _ : state) {
        CountingHost host;
        benchmark::DoNotOptimize(RunGeneration(data, request, host));
        loopAllocations += host.LoopAllocations();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["loop_allocs_per_record"] = benchmark::Counter(
        static_cast<double>(loopAllocations) / static_cast<double>(state.iterations() * kRecords));
    if (std::filesystem::is_regular_file(fileName)) {
        state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(fileName));
        std::remove(fileName.c_str());
    }
}

BENCHMARK_CAPTURE(Generate, ToDevNull, std::string("/dev/null"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Generate, ToFile,
                  (std::filesystem::temp_directory_path() / "kestrow-bench.sql").string())
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrow::bench
