#include "Foundation/Config/SaveMarks.h"

#include "Foundation/Config/GameSaveFolder.h"
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Text/Sha256.h"
#include "Resources/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace QOR {
namespace {

namespace fs = std::filesystem;

class SaveMarksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = FileTests::MakeTestFolder();
        user = std::make_unique<ResourceTest::UserFolderScope>((folder + "/user").c_str());
        saves = FS::GetSaveFolderQuietly();
        ASSERT_FALSE(saves.empty());
        SaveMarks::ForgetKey();
    }
    void TearDown() override
    {
        SaveMarks::ForgetKey();
        user.reset();
        fs::remove_all(folder);
    }
    void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(path).parent_path());
        FileTests::WriteBytes(path, text);
    }
    std::string KeyPath() const { return saves + std::string(SaveMarks::kKeyFileName); }

    std::string folder;
    std::string saves;
    std::unique_ptr<ResourceTest::UserFolderScope> user;
};

// The first run with marks makes the key, readable by the user alone, and takes the saves already
// there as the player's own; later runs read the same key and adopt nothing more.
TEST_F(SaveMarksTest, TheKeyIsMadeOnceAndAdoptsTheSavesAlreadyThere)
{
    Write(saves + "Player/scene-save.xml", "<game/>");
    Write(saves + "Player/scene-Hall-save.xml", "<scene/>");
    Write(saves + "scene-save.xml", "<game profileless=\"1\"/>");
    Write(saves + "Player/profile.xml", "<profile/>");
    Write(folder + "/elsewhere.xml", "<scene/>");
    fs::create_symlink(folder + "/elsewhere.xml", saves + "Player/scene-Link-save.xml");

    const std::string reports = FileTests::CaptureReports([] { EXPECT_TRUE(SaveMarks::EnsureKey()); });
    struct stat info {};
    ASSERT_EQ(::stat(KeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    const std::string key = FileTests::ReadBytes(KeyPath());
    // Never shown, in any form.
    Sha256Digest raw{};
    std::memcpy(raw.data(), key.data(), std::min(key.size(), raw.size()));
    EXPECT_EQ(reports.find(DigestHex(raw)), std::string::npos) << reports;

    EXPECT_TRUE(SaveMarks::IsMarked(saves + "Player/scene-save.xml", "<game/>"));
    EXPECT_TRUE(SaveMarks::IsMarked(saves + "Player/scene-Hall-save.xml", "<scene/>"));
    EXPECT_TRUE(SaveMarks::IsMarked(saves + "scene-save.xml", "<game profileless=\"1\"/>"));
    EXPECT_FALSE(SaveMarks::IsMarked(saves + "Player/profile.xml", "<profile/>"));
    EXPECT_FALSE(SaveMarks::IsMarked(saves + "Player/scene-Link-save.xml", "<scene/>"));

    // Once: a save that arrives later is not the player's by being there.
    Write(saves + "Player/scene-Later-save.xml", "<scene/>");
    SaveMarks::ForgetKey();
    EXPECT_TRUE(SaveMarks::EnsureKey());
    EXPECT_EQ(FileTests::ReadBytes(KeyPath()), key);
    EXPECT_FALSE(SaveMarks::IsMarked(saves + "Player/scene-Later-save.xml", "<scene/>"));
    EXPECT_TRUE(SaveMarks::IsMarked(saves + "Player/scene-save.xml", "<game/>"));
}

// A mark holds for the bytes under the name it was made for, with this installation's key.
TEST_F(SaveMarksTest, AMarkHoldsForItsNameItsBytesAndItsKey)
{
    const std::string save = saves + "Player/scene-Hall-save.xml";
    Write(save, "<scene/>");
    SaveMarks::MarkSet marks;
    marks.Note(save, "<scene/>");
    ASSERT_TRUE(marks.Write());
    EXPECT_TRUE(SaveMarks::IsMarked(save, "<scene/>"));
    EXPECT_FALSE(SaveMarks::IsMarked(save, "<scene />"));
    EXPECT_FALSE(SaveMarks::IsMarked(saves + "Player/scene-Other-save.xml", "<scene/>"));
    EXPECT_FALSE(SaveMarks::IsMarked(saves + "Other/scene-Hall-save.xml", "<scene/>"));

    const std::string marksFile = saves + "Player/" + std::string(SaveMarks::kMarksFileName);
    const std::string good = FileTests::ReadBytes(marksFile);
    struct Case {
        const char* name;
        std::string text;
    };
    std::string flipped = good;
    flipped[flipped.find('\n') + 1] = flipped[flipped.find('\n') + 1] == '0' ? '1' : '0';
    const Case damaged[] = {
        {"a mark changed", flipped},
        {"another header", "QOR save marks 2" + good.substr(good.find('\n'))},
        {"a short mark", good.substr(0, good.find('\n') + 1) + "abc scene-Hall-save.xml\n"},
        {"empty", ""},
    };
    for (const Case& c : damaged) {
        FileTests::WriteBytes(marksFile, c.text);
        EXPECT_FALSE(SaveMarks::IsMarked(save, "<scene/>")) << c.name;
    }
    FileTests::WriteBytes(marksFile, good);
    EXPECT_TRUE(SaveMarks::IsMarked(save, "<scene/>"));

    // Another installation: another key, the same files.
    ResourceTest::UserFolderScope elsewhere((folder + "/other").c_str());
    EXPECT_FALSE(SaveMarks::IsMarked(save, "<scene/>"));
}

// A key file that is not one is never replaced: nothing is marked or taken as this installation's.
TEST_F(SaveMarksTest, AKeyFileThatIsNoKeyMarksNothing)
{
    Write(KeyPath(), "short");
    const std::string save = saves + "Player/scene-save.xml";
    Write(save, "<game/>");
    const std::string reports = FileTests::CaptureReports([&] {
        EXPECT_FALSE(SaveMarks::EnsureKey());
        SaveMarks::MarkSet marks;
        marks.Note(save, "<game/>");
        EXPECT_TRUE(marks.Write());
        EXPECT_FALSE(SaveMarks::IsMarked(save, "<game/>"));
    });
    EXPECT_NE(reports.find("cannot be used (it is not a key)"), std::string::npos) << reports;
    EXPECT_EQ(FileTests::ReadBytes(KeyPath()), "short");
}

} // namespace
} // namespace QOR
