#pragma once

#include <cstdint>

namespace QOR::Bench {

// Every C++ allocation the benchmark program has made so far (operator new is replaced once for the
// whole program, in AllocationCount.cpp), so that per-frame allocations can be reported.
uint64_t CppAllocations();

} // namespace QOR::Bench
