#pragma once

// Every resource manager (and so every Game) reads the profile list of the per-user folder when it is
// made. A test program that makes them includes this header in exactly one of its sources: for the
// whole program that folder then lies in the program's own work folder, never in the user's home.

#include "Resources/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace QOR::ResourceTest {
namespace {

class UserFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* root = std::getenv("QOR_TEST_TMP");
        folder_ = std::string(root != nullptr ? root : "/tmp") + "/user-" + std::to_string(::getpid());
        std::filesystem::remove_all(folder_);
        scope_ = std::make_unique<UserFolderScope>(folder_.c_str());
    }
    void TearDown() override
    {
        scope_.reset();
        std::filesystem::remove_all(folder_);
    }

private:
    std::string folder_;
    std::unique_ptr<UserFolderScope> scope_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new UserFolderEnvironment);

} // namespace
} // namespace QOR::ResourceTest
