#pragma once

namespace QOR::Platform {

// Keeps the C library's heap from handing memory back to the system after every large free, and
// from serving mid-sized blocks with fresh mappings: a GL driver that takes and drops tens of
// kilobytes per draw would otherwise cost a system call and fresh zeroed pages each time. Called
// once at start-up, before the window and its driver exist.
void TuneHeapForFrames();

} // namespace QOR::Platform
