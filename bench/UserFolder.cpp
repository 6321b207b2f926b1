// Every Game makes a resource manager, which reads (and first writes) the per-user profile list. The
// benchmark program keeps that folder to itself, before any benchmark runs.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

[[maybe_unused]] const bool kUserFolderSet = [] {
    const std::string folder = "/tmp/qor-bench-user-" + std::to_string(::getpid());
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    return true;
}();

} // namespace
