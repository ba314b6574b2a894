// Counts heap allocations of the benchmark process, so a benchmark can report how many its loop
// makes.
#pragma once

#include <cstdint>

namespace kestrow::bench {

std::uint64_t AllocationCount();

}  // namespace kestrow::bench
