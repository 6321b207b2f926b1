#include "Platform/ProcessMemory.h"

#include <cstdio>
#include <limits>
#include <unistd.h>

namespace QOR::Platform {
namespace {

// The value of a "Name:   1234 kB" line, in bytes; false when the line does not hold one.
bool KilobyteField(std::string_view line, std::string_view name, uint64_t& bytes)
{
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
        return false;
    size_t at = name.size() + 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at == line.size() || line[at] < '0' || line[at] > '9')
        return false;
    uint64_t kilobytes = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        const uint64_t digit = uint64_t(line[at] - '0');
        if (kilobytes > (std::numeric_limits<uint64_t>::max() / 1024 - digit) / 10)
            return false;
        kilobytes = kilobytes * 10 + digit;
    }
    bytes = kilobytes * 1024;
    return true;
}

} // namespace

uint64_t TotalPhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

bool ParseProcessStatus(std::string_view text, ProcessMemoryCounters& counters)
{
    counters = ProcessMemoryCounters();
    bool haveAnonymous = false;
    bool haveResident = false;
    uint64_t anonymous = 0;
    uint64_t resident = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        uint64_t value = 0;
        if (KilobyteField(line, "RssAnon", value)) {
            anonymous = value;
            haveAnonymous = true;
        } else if (KilobyteField(line, "VmRSS", value)) {
            resident = value;
            haveResident = true;
        } else if (KilobyteField(line, "VmSwap", value)) {
            counters.swappedBytes = value;
        }
    }
    if (!haveAnonymous && !haveResident) {
        counters = ProcessMemoryCounters();
        return false;
    }
    counters.privateResidentBytes = haveAnonymous ? anonymous : resident;
    return true;
}

bool ReadProcessMemoryCounters(ProcessMemoryCounters& counters)
{
    counters = ProcessMemoryCounters();
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return false;
    // The file is a few kilobytes; a fixed buffer keeps this call free of allocations, since the
    // preloading asks for it once per scene it weighs.
    char text[16384];
    const size_t size = std::fread(text, 1, sizeof text, status);
    std::fclose(status);
    return ParseProcessStatus(std::string_view(text, size), counters);
}

} // namespace QOR::Platform
