#pragma once

#include "DemoAssets.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace QOR::DemoTest {

// Every report box opened while a test runs, answered in place of a user: a fatal error is
// answered "debug", so that the report returns and the test can say what went wrong.
inline std::vector<std::string> boxes;

inline int AnswerBox(const char* text, const char* caption, int, int)
{
    boxes.push_back(std::string(caption) + ": " + text);
    return std::string(caption) == "QOR Error" ? kAnswerYes : kAnswerNo;
}

// A working folder of the demo of the test's own, under the test's temporary folder, removed
// afterwards.
class DemoFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("QOR_TEST_TMP");
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        work = (std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string())
            / ("demo-" + std::to_string(getpid()) + "-" + info->name())).string();
        std::filesystem::remove_all(work);
        boxes.clear();
        EnableWarningBoxes();
        Platform::SetMessageBoxAnswerHook(AnswerBox);
    }
    void TearDown() override
    {
        Platform::SetMessageBoxAnswerHook(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    }

    std::string DataRoot() const { return work + "/" + QorDemo::kDataRootFolder + "/"; }

    // The files under a folder of the working folder whose names end with one of the extensions.
    std::vector<std::string> FilesUnder(const std::string& folder, std::initializer_list<const char*> extensions) const
    {
        std::vector<std::string> files;
        if (!std::filesystem::is_directory(work + "/" + folder))
            return files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work + "/" + folder))
            for (const char* extension : extensions)
                if (entry.is_regular_file() && entry.path().extension() == extension)
                    files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string work;
};

} // namespace QOR::DemoTest
