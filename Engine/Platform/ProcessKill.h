#pragma once

namespace QOR::Platform {

// Ends this process at once with SIGKILL, as `kill -9` from outside would: no handler runs, no
// destructor, no buffer is flushed. For the tests' crash points only.
[[noreturn]] void KillThisProcess();

} // namespace QOR::Platform
