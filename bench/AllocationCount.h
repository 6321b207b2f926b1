#pragma once

#include <cstdint>

namespace QOR::Bench {

// The C++ allocations made while a CountAllocations scope was open (operator new is replaced once
// for the whole program, in AllocationCount.cpp), so that per-frame allocations can be reported.
// Outside such scopes nothing is counted, and the other benchmarks pay nothing for it.
uint64_t CppAllocations();

class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
};

} // namespace QOR::Bench
