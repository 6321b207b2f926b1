#pragma once

// Helpers of the tests that kill a save at each of its steps: whole folder trees taken and put back,
// and an action run in a child process that a crash point may end.
#include "Foundation/Files/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace QOR::FileTests {

// Every file and folder below a folder: relative path to bytes, folders ending with "/".
using Tree = std::map<std::string, std::string>;

inline Tree TreeOf(const std::string& folder)
{
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string relative = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = ReadBytes(entry.path().string());
    }
    return tree;
}

inline void Restore(const std::string& folder, const Tree& tree)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [path, bytes] : tree) {
        if (path.back() == '/')
            std::filesystem::create_directories(folder + "/" + path);
        else
            WriteBytes(folder + "/" + path, bytes);
    }
}

inline std::string Describe(const Tree& tree)
{
    std::string text;
    for (const auto& [path, bytes] : tree)
        text += "  " + path + (path.back() == '/' ? "" : " = " + bytes.substr(0, 60)) + "\n";
    return text;
}

inline size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Runs the action in a child process; true when the child was killed (by a crash point), false when
// it ran to its end.
inline bool KilledInChild(const std::function<void()>& action)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::testing::internal::CaptureStdout(); // the child's reports are not the test's
        action();
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return false;
}

} // namespace QOR::FileTests
