#pragma once

#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace QOR::GraphicsTest {

// Records every report box instead of showing it: warnings are answered No (the caller goes on),
// fatal errors Yes ("debug"), so that a fatal report returns and the test sees what follows it.
class RecordReports {
public:
    RecordReports()
    {
        Texts().clear();
        EnableWarningBoxes();
        Platform::SetMessageBoxAnswerHook(Answer);
    }
    ~RecordReports()
    {
        Platform::SetMessageBoxAnswerHook(nullptr);
        EnableWarningBoxes();
    }
    RecordReports(const RecordReports&) = delete;
    RecordReports& operator=(const RecordReports&) = delete;

    // The reports so far, fatal ones starting with "Error: ".
    const std::vector<std::string>& All() const { return Texts(); }
    size_t Count() const { return Texts().size(); }
    void Clear() { Texts().clear(); }
    // Whether some report holds the text.
    bool Saw(const std::string& text) const
    {
        for (const std::string& report : Texts())
            if (report.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t Errors() const
    {
        size_t count = 0;
        for (const std::string& report : Texts())
            count += report.rfind("Error: ", 0) == 0 ? 1 : 0;
        return count;
    }

private:
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    static int Answer(const char* text, const char* caption, int, int)
    {
        Texts().push_back(text);
        return std::strcmp(caption, "QOR Error") == 0 ? kAnswerYes : kAnswerNo;
    }
};

// A fresh folder of this test program's own, named after the test and the process.
inline std::filesystem::path TestFolder(const std::string& name)
{
    const char* root = std::getenv("QOR_TEST_TMP");
    std::filesystem::path folder = std::filesystem::path(root != nullptr ? root : "/tmp") /
        ("text-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A small font: A, V, the space, B and the fallback code 127, with the pair (A, V) kerned by -3.
// Letter overlap 1 (or the value given), line overlap 2; the space has the lowest code, so the
// line height is its height 20 less 2.
inline std::string SmallFontMetrics(const char* letterOverlap = "1")
{
    return std::string("Free first line: the font tool's name\n") + "5 0 0 0 " + letterOverlap + " 2\n" +
        "65 0 0 10 20 1 2\n"  // A: offset 1, width 10, spacing 2
        "86 10 0 12 20 0 3\n" // V: width 12, spacing 3
        "32 22 0 5 20 0 0\n"  // space
        "127 30 0 8 20 0 1\n" // fallback
        "66 40 0 9 18 0 1\n"  // B
        "1\n"
        "65 86 -3\n";
}

} // namespace QOR::GraphicsTest
