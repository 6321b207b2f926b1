#pragma once

#include <cstdint>

namespace QOR::Platform {

// The processor time the calling thread has used, in nanoseconds: it stands still while the thread
// waits (for the disk, a box, the scheduler of a loaded machine). Only differences mean anything.
uint64_t ThreadCpuTimeNs();

// A clock that only moves forward, in nanoseconds, read far more cheaply than the processor time. It
// runs on while the thread waits, so the thread's processor time never grows faster than it does.
uint64_t MonotonicTimeNs();

} // namespace QOR::Platform
