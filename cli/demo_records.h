// A few records of every supported kind, for trying the generator without a database.
#pragma once

#include "generate/memory_dataset.h"

namespace kestrow::cli {

void FillDemoRecords(TMemoryDataSet& dataSet);

}  // namespace kestrow::cli
