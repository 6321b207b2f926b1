#pragma once

#include <cstddef>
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

// The most bytes of C++ allocations held at once while the scope is open, counted from its opening
// (blocks freed then that were made before count against it). One thread, one scope at a time.
class TrackHeldBytes {
public:
    TrackHeldBytes();
    ~TrackHeldBytes();
    TrackHeldBytes(const TrackHeldBytes&) = delete;
    TrackHeldBytes& operator=(const TrackHeldBytes&) = delete;
    size_t Peak() const;
};

} // namespace QOR::Bench
