#include "App/WorkingFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace QOR {
namespace {

std::set<std::string>* gPresent = nullptr;

bool Present(const std::string& path)
{
    return gPresent->count(path) != 0;
}

TEST(WorkingFolder, EveryFileTheEngineStartsWithIsRequiredWithWhatItIsFor)
{
    std::set<std::string> paths;
    for (const RequiredFile& file : RequiredWorkingFolderFiles()) {
        EXPECT_FALSE(file.purpose.empty()) << file.path;
        paths.insert(file.path);
    }
    std::set<std::string> expected = {"data/config.lua", "data/global.lua", "data/socials.lua", "data/loading.png",
        "data/white.jpg", "data/ps_bg.png"};
    for (int button = 0; button < 3; ++button)
        for (int state = 0; state < 2; ++state)
            expected.insert("data/ps_button" + std::to_string(button) + std::to_string(state) + ".png");
    EXPECT_EQ(paths, expected);
}

TEST(WorkingFolder, TheReportNamesEveryMissingFileWithItsPurposeAndNoOther)
{
    std::set<std::string> present;
    for (const RequiredFile& file : RequiredWorkingFolderFiles())
        present.insert(file.path);
    present.erase("data/global.lua");
    present.erase("data/ps_button21.png");
    gPresent = &present;
    const std::vector<RequiredFile> missing = MissingWorkingFolderFiles(&Present);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].path, "data/global.lua");
    EXPECT_EQ(missing[1].path, "data/ps_button21.png");
    const std::string text = MissingWorkingFolderFilesText(missing);
    EXPECT_NE(text.find("these files:\n  data/global.lua: the first script: it makes the tables"), std::string::npos)
        << text;
    EXPECT_NE(text.find("CreateMeta"), std::string::npos) << text;
    EXPECT_NE(text.find("  data/ps_button21.png: the pause overlay's resume button, under the mouse\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("data/config.lua"), std::string::npos) << text;

    present.clear();
    EXPECT_EQ(MissingWorkingFolderFiles(&Present).size(), RequiredWorkingFolderFiles().size());
    for (const RequiredFile& file : RequiredWorkingFolderFiles())
        present.insert(file.path);
    EXPECT_TRUE(MissingWorkingFolderFiles(&Present).empty());
    gPresent = nullptr;
}

} // namespace
} // namespace QOR
