#pragma once

#include <cstdint>

namespace QOR::Platform {

// The processor time the calling thread has used, in nanoseconds: it stands still while the thread
// waits (for the disk, a box, the scheduler of a loaded machine). Only differences mean anything.
uint64_t ThreadCpuTimeNs();

} // namespace QOR::Platform
