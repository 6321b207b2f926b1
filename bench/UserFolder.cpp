// Every Game makes a resource manager, which reads (and first writes) the per-user profile list. The
// benchmark program keeps that folder to itself, before any benchmark runs.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string Folder()
{
    return "/tmp/qor-bench-user-" + std::to_string(::getpid());
}

[[maybe_unused]] const bool kUserFolderSet = [] {
    const std::string folder = Folder();
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    // Gone with the program.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    });
    return true;
}();

} // namespace
