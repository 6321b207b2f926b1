#pragma once

#include <cstdint>
#include <string_view>

namespace QOR::Platform {

// The machine's physical memory in bytes; 0 when the system does not say.
uint64_t TotalPhysicalMemory();

// What this process holds for itself, the measure that grows with the pictures and sounds it keeps:
// memory only it uses (anonymous resident pages) plus its pages moved out to swap. Mapped files
// and shared memory, which the system can drop or share, are not counted.
struct ProcessMemoryCounters {
    uint64_t privateResidentBytes = 0;
    uint64_t swappedBytes = 0;

    uint64_t PrivateBytes() const { return privateResidentBytes + swappedBytes; }
};

// Reads the counters of this process; false (counters zero) when they cannot be read.
bool ReadProcessMemoryCounters(ProcessMemoryCounters& counters);

// The counters from the text of a process status file ("RssAnon:", "VmSwap:" in kB; a kernel without
// "RssAnon" gives its whole resident size, "VmRSS"); false when neither resident field is there.
bool ParseProcessStatus(std::string_view text, ProcessMemoryCounters& counters);

} // namespace QOR::Platform
