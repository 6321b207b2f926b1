#pragma once

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"
#include "Platform/MessageBox.h"
#include "Platform/SteamStandIn.h"
#include "Social/SocialAPIRegistry.h"
#include "Social/SocialManager.h"
#include "Social/SocialStartup.h"
#include "Social/Steam/SteamAPI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace QOR::SocialTest {

// Every warning and fatal error text, in order, as the boxes would have shown them; warnings are
// answered No and fatal errors Yes ("debug"), so that a fatal report returns and the test goes on.
// Boxes may come from any thread.
class ReportRecorder {
public:
    ReportRecorder()
    {
        Clear();
        Platform::SetMessageBoxAnswerHook(&Answer);
        EnableWarningBoxes();
    }
    ~ReportRecorder() { Platform::SetMessageBoxAnswerHook(nullptr); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    static std::vector<std::string> Warnings() { return Take(State().warnings); }
    static std::vector<std::string> Errors() { return Take(State().errors); }
    static void Clear()
    {
        std::lock_guard<std::mutex> hold(State().lock);
        State().warnings.clear();
        State().errors.clear();
    }

private:
    struct Recorded {
        std::mutex lock;
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
    };
    static Recorded& State()
    {
        static Recorded recorded;
        return recorded;
    }
    static std::vector<std::string> Take(const std::vector<std::string>& list)
    {
        std::lock_guard<std::mutex> hold(State().lock);
        return list;
    }
    static int Answer(const char* text, const char* caption, int, int)
    {
        static const char kQuestion[] = "\n\nCheck output window for more details. Would you like to debug?";
        std::string shown = text;
        if (shown.size() >= std::strlen(kQuestion) && shown.ends_with(kQuestion))
            shown.resize(shown.size() - std::strlen(kQuestion));
        std::lock_guard<std::mutex> hold(State().lock);
        if (std::strcmp(caption, "QOR Error") == 0) {
            if (shown.rfind("Error: ", 0) == 0)
                shown.erase(0, 7);
            State().errors.push_back(shown);
            return kAnswerYes;
        }
        State().warnings.push_back(shown);
        return kAnswerNo;
    }
};

// A state without libraries that ran `source` as "data/socials.lua" would, with its platform
// entry selected, as the manager reads it.
class ConfigState {
public:
    explicit ConfigState(const char* source)
    {
        host_ = LuaHost::CreateBareState();
        EXPECT_EQ(luaL_dostring(host_.State(), source), LUA_OK) << lua_tostring(host_.State(), -1);
        lua_settop(host_.State(), 0);
        Social::SelectPlatformConfig(host_);
    }
    ~ConfigState() { host_.Close(); }
    ConfigState(const ConfigState&) = delete;
    ConfigState& operator=(const ConfigState&) = delete;

    LuaHost& Host() { return host_; }
    // Builds a manager from the configuration; the stack must come back as it was.
    std::unique_ptr<Social::SocialManager> Build()
    {
        const int top = lua_gettop(host_.State());
        auto manager = std::make_unique<Social::SocialManager>(host_);
        EXPECT_EQ(lua_gettop(host_.State()), top);
        return manager;
    }

private:
    LuaHost host_;
};

// The registry holds the engine's own back ends, with "Steam" on the test's own stand-in; the
// registry is put back to the engine's own afterwards, since the program's tests share it.
class SocialFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Social::RegisterBuiltInSocialAPIs();
        Platform::SteamStandIn* client = &steam;
        Social::RegisterSocialAPIFactory("Steam", [client] {
            return std::unique_ptr<Social::ISocialAPI>(std::make_unique<Social::SteamAPI>(*client));
        });
    }
    void TearDown() override { Social::RegisterBuiltInSocialAPIs(); }

    // Declared before anything that holds modules, so that it outlives their registrations.
    Platform::SteamStandIn steam;
    ReportRecorder reports;
};

// A working folder of the test's own for files the code reads from the working directory.
class ScopedWorkFolder {
public:
    ScopedWorkFolder()
    {
        const char* root = std::getenv("QOR_TEST_TMP");
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        folder_ = std::filesystem::path(root != nullptr ? root : "/tmp") /
            ("social-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    ~ScopedWorkFolder()
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    ScopedWorkFolder(const ScopedWorkFolder&) = delete;
    ScopedWorkFolder& operator=(const ScopedWorkFolder&) = delete;

    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
        out << text;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

// One reported outcome.
struct Outcome {
    bool success = false;
    int32_t code = 0;
    std::string message;
    std::string detail;
    uint64_t value = 0;
};

// Collects what a result callback reports, on both its sides.
class OutcomeLog {
public:
    void Attach(Social::ResultCallback& record)
    {
        record.success = &OnSuccess;
        record.successContext = this;
        record.failure = &OnFailure;
        record.failureContext = this;
    }
    std::vector<Outcome> outcomes;

private:
    static void OnSuccess(void* context, Social::ResultCallback&, int32_t code, const char* message,
        const std::string& detail, uint64_t value)
    {
        static_cast<OutcomeLog*>(context)->outcomes.push_back(Outcome{true, code, message, detail, value});
    }
    static void OnFailure(void* context, Social::ResultCallback&, int32_t code, const char* message,
        const std::string& detail, uint64_t value)
    {
        static_cast<OutcomeLog*>(context)->outcomes.push_back(Outcome{false, code, message, detail, value});
    }
};

} // namespace QOR::SocialTest
