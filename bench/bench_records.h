// The benchmark table in memory: id, name, city, amount, ratio, born, updated, active, with the
// same kinds of values as the shared benchmark data (apostrophes, TABs and newlines in names,
// NULL cities and ratios).
#pragma once

#include "generate/memory_dataset.h"

namespace kestrow::bench {

void FillBenchRecords(TMemoryDataSet& dataSet, int count);

}  // namespace kestrow::bench
