#include "Platform/FileSystemPlatform.h"

#include "Foundation/Files/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace QOR::Platform {
namespace {

using namespace QOR::FileTests;
namespace fs = std::filesystem;

TEST(PathIgnoringCase, ResolvesOneComponentAtATime)
{
    const std::string folder = MakeTestFolder();
    fs::create_directories(folder + "/Data/Scenes");
    WriteBytes(folder + "/Data/Scenes/Room.XML", "x");
    struct Case {
        std::string asked;
        std::string found;
    };
    const Case cases[] = {
        {folder + "/Data/Scenes/Room.XML", folder + "/Data/Scenes/Room.XML"},
        {folder + "/data/scenes/room.xml", folder + "/Data/Scenes/Room.XML"},
        {folder + "/DATA/scenes/", folder + "/Data/Scenes/"},
        {folder + "/data/./scenes//room.xml", folder + "/Data/./Scenes/Room.XML"},
        // What matches nothing is kept as asked, so a new file goes into the existing folder.
        {folder + "/data/scenes/New.xml", folder + "/Data/Scenes/New.xml"},
        {folder + "/data/missing/Room.xml", folder + "/Data/missing/Room.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPathIgnoringCase(c.asked), c.found) << c.asked;
}

TEST(PathIgnoringCase, RelativePathsAndTiesAreStable)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/readme.TXT", "b");
    WriteBytes(folder + "/README.txt", "a");
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    // Two candidates: the smallest name wins whatever the folder's order.
    EXPECT_EQ(FindPathIgnoringCase("Readme.txt"), "README.txt");
    EXPECT_EQ(FindPathIgnoringCase("readme.TXT"), "readme.TXT");
    EXPECT_EQ(FindPathIgnoringCase(""), "");
    fs::current_path(previous);
}

TEST(FileViews, StartOnAPageAndPointAtTheRequestedByte)
{
    const std::string folder = MakeTestFolder();
    const size_t pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const std::string bytes = PatternBytes(pageSize * 2 + 3);
    WriteBytes(folder + "/pages.bin", bytes);
    FILE* file = std::fopen((folder + "/pages.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    for (uint64_t offset : {uint64_t(0), uint64_t(1), uint64_t(pageSize - 1), uint64_t(pageSize),
                            uint64_t(pageSize + 1), uint64_t(2 * pageSize + 2)}) {
        FileView view;
        ASSERT_EQ(MapFileView(file, offset, 1, view), MapResult::Mapped) << offset;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(view.base) % pageSize, 0u);
        EXPECT_EQ(view.data, static_cast<const uint8_t*>(view.base) + offset % pageSize);
        EXPECT_EQ(view.size, 1u);
        EXPECT_EQ(static_cast<char>(view.data[0]), bytes[offset]) << offset;
        EXPECT_TRUE(UnmapFileView(view));
        EXPECT_EQ(view.base, nullptr);
    }
    FileView view;
    EXPECT_EQ(MapFileView(file, 2 * pageSize + 3, 1, view), MapResult::BeyondEnd);
    EXPECT_FALSE(UnmapFileView(view));
    std::fclose(file);
}

TEST(FolderCreation, ReportsWhatStoodInTheWay)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/file", "x");
    EXPECT_EQ(CreateFolderWithParents(folder + "/a/b"), 0u);
    EXPECT_EQ(CreateFolderWithParents(folder + "/a/b"), kErrorAlreadyExists);
    EXPECT_EQ(CreateFolderWithParents(folder + "/file"), kErrorAlreadyExists);
    const uint32_t blocked = CreateFolderWithParents(folder + "/file/sub");
    EXPECT_NE(blocked, 0u);
    EXPECT_NE(blocked, kErrorAlreadyExists);
}

} // namespace
} // namespace QOR::Platform
