#include "Foundation/Config/GameSaveFolder.h"
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystem.h"

#include "Foundation/Files/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QOR::FS {
namespace {

using namespace QOR::FileTests;
namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    void Set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        saved.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
        ::setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name)
    {
        const char* old = std::getenv(name);
        saved.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
        ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->existed)
                ::setenv(it->name, it->value.c_str(), 1);
            else
                ::unsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool existed;
    };
    std::vector<Saved> saved;
};

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileLines, ReadKeepsCarriageReturnsAndBlankLines)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF and a blank line", "a\r\nb\n\nc", {"a\r", "b", "", "c"}},
        {"trailing line feed adds no line", "x\ny\n", {"x", "y"}},
        {"only line feeds", "\n\n", {"", ""}},
        {"empty file", "", {}},
        {"byte-order mark is kept", "\xEF\xBB\xBFz", {"\xEF\xBB\xBFz"}},
    };
    const std::string folder = MakeTestFolder();
    for (const Case& c : cases) {
        WriteBytes(folder + "/lines.txt", c.bytes);
        std::vector<std::string> lines = {"before"};
        ASSERT_TRUE(ReadLines(folder + "/lines.txt", lines)) << c.name;
        std::vector<std::string> expected = {"before"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, expected) << c.name;
    }
}

TEST(FileLines, MissingFileLeavesTheLinesAlone)
{
    const std::string folder = MakeTestFolder();
    std::vector<std::string> lines = {"kept"};
    const std::string reports = CaptureReports([&] { EXPECT_FALSE(ReadLines(folder + "/none.txt", lines)); });
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
    EXPECT_NE(reports.find("Could not open file {" + folder + "/none.txt} (mode rb)"), std::string::npos);
}

TEST(FileLines, WriteEndsEveryLineAndReplacesTheOldFile)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/profile_list.txt";
    WriteBytes(path, "an older and much longer content\n");
    ASSERT_TRUE(WriteLines(path, {"", ""}));
    EXPECT_EQ(ReadBytes(path), "\n\n");
    ASSERT_TRUE(WriteLines(path, {"Anna", "Bert\r"}));
    EXPECT_EQ(ReadBytes(path), "Anna\nBert\r\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(path, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Anna", "Bert\r"}));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"profile_list.txt"});
}

size_t Count(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

TEST(FileLines, FileThatCannotBeOpenedWarnsOnceWithItsCause)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/plain", "x");
    struct Case {
        std::string path;
        const char* cause;
    } cases[] = {
        {folder + "/no/such/list.txt", "No such file or directory"},
        {folder + "/plain/list.txt", "Not a directory"},
    };
    for (const Case& c : cases) {
        const std::string reports = CaptureReports([&] { EXPECT_FALSE(WriteLines(c.path, {"a"})); });
        // One warning (one box), naming the file both ways and saying why.
        EXPECT_EQ(Count(reports, "[[WARNING]]"), 1u) << reports;
        const size_t first = reports.find("Could not open file {" + c.path + "} (mode wb): " + c.cause);
        const size_t second = reports.find("Could not open file `" + c.path + "`");
        EXPECT_NE(first, std::string::npos) << reports;
        EXPECT_NE(second, std::string::npos) << reports;
        EXPECT_LT(first, second);
    }
}

TEST(FileLines, BytecodeFileGoesToTheWorkingDirectory)
{
    const std::string folder = MakeTestFolder();
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const bool written = WriteBytecodeFile({1, 0, 0, 0, 0x1B});
    fs::current_path(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadBytes(folder + "/bytecode.dat"), std::string("\x01\x00\x00\x00\x1B", 5));
}

TEST(AtomicReplace, WriterDroppedBeforeCommitLeavesTheOldFileWhole)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/profile.xml";
    WriteBytes(path, "old profile");
    std::string temporary;
    {
        AtomicWriter writer(path);
        ASSERT_TRUE(writer.IsOpen());
        temporary = writer.TemporaryPath();
        EXPECT_TRUE(writer.Write(std::string_view("new profile, half written")));
        EXPECT_TRUE(fs::exists(temporary));
        EXPECT_EQ(ReadBytes(path), "old profile");
    }
    EXPECT_EQ(ReadBytes(path), "old profile");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"profile.xml"});
}

TEST(AtomicReplace, ProcessEndingBeforeTheRenameLeavesTheOldFileWhole)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/scene-save.xml";
    WriteBytes(path, "old save");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicWriter writer(path);
        writer.Write(std::string_view("new save that never finishes"));
        ::_exit(0); // as a crash would: no destructor, no commit
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(ReadBytes(path), "old save");
}

TEST(AtomicReplace, FailedWriteKeepsTheOldFileAndRemovesTheTemporaryOne)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/profile.xml";
    WriteBytes(path, "old profile");
    // The child may write only 4 KiB per file, so the replacement's write fails part way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool replaced = ReplaceFileAtomically(path, std::string(100000, 'x'));
        ::_exit(replaced ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the replacement claimed success";
    EXPECT_EQ(ReadBytes(path), "old profile");
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"profile.xml"});
}

TEST(AtomicReplace, TemporaryFilesOfACrashedWriteGoWithTheNextWrite)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/scene-save.xml";
    WriteBytes(path, "old save");
    // A write of this live process that is still going on, and files that only look alike: all kept.
    AtomicWriter unfinished(path);
    ASSERT_TRUE(unfinished.IsOpen());
    const std::string live = fs::path(unfinished.TemporaryPath()).filename().string();
    const std::vector<std::string> others = {"scene-save.xml.tmp", "scene-save.xml.tmpx-1", "profile.xml.tmp1-1",
        "scene-save.xml.bak"};
    for (const std::string& name : others)
        WriteBytes(folder + "/" + name, "keep");
    std::vector<std::string> kept = others;
    kept.push_back("scene-save.xml");
    kept.push_back(live);
    std::sort(kept.begin(), kept.end());

    // Writers die mid-write, as a killed game would, each leaving its full-size temporary file;
    // each one's start removes what the one before left, so they never pile up.
    for (int i = 0; i < 3; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicWriter writer(path);
            writer.Write(std::string(1 << 20, 'x'));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::vector<std::string> left;
        for (const std::string& name : FilesIn(folder))
            if (!std::binary_search(kept.begin(), kept.end(), name))
                left.push_back(name);
        ASSERT_EQ(left.size(), 1u) << i;
        EXPECT_EQ(fs::file_size(folder + "/" + left[0]), size_t(1) << 20);
    }

    ASSERT_TRUE(ReplaceFileAtomically(path, "new save"));
    EXPECT_EQ(ReadBytes(path), "new save");
    EXPECT_EQ(FilesIn(folder), kept);
}

TEST(AtomicReplace, FolderThatCannotBeFlushedAfterTheRenameIsAFailure)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/profile.xml";
    WriteBytes(path, "old profile");
    // In a child that can open no further file once the temporary one is open, the folder cannot
    // be opened to flush the rename: the write must not call itself a success.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::testing::internal::CaptureStdout();
        bool committed = true;
        {
            AtomicWriter writer(path);
            const int temporary = ::open(writer.TemporaryPath().c_str(), O_RDONLY);
            ::close(temporary); // the lowest free number: the writer's own comes just before it
            rlimit limit{rlim_t(temporary - 1), rlim_t(temporary - 1)};
            rlimit saved;
            ::getrlimit(RLIMIT_NOFILE, &saved);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            committed = writer.Write(std::string_view("new profile")) && writer.Commit();
            ::setrlimit(RLIMIT_NOFILE, &saved);
        }
        const std::string reports = ::testing::internal::GetCapturedStdout();
        const bool warned = reports.find("Could not write file {" + path + "} (sync folder: ") != std::string::npos;
        ::_exit(!committed && warned ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an unflushed rename was reported as success, or not warned";
    EXPECT_EQ(ReadBytes(path), "new profile"); // renamed all the same
}

TEST(AtomicReplace, KeepsThePermissionsOfTheOldFile)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/profile.xml";
    WriteBytes(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Folders, ExistenceOfFilesAndFolders)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/a.txt", "a");
    EXPECT_TRUE(FileExists(folder + "/a.txt"));
    EXPECT_TRUE(FileExists(folder));
    EXPECT_TRUE(FileExists(folder + "/"));
    EXPECT_FALSE(FileExists(folder + "/b.txt"));
    EXPECT_FALSE(FileExists(""));
}

TEST(Folders, ContentWithOtherCapitalsIsFound)
{
    const std::string folder = MakeTestFolder();
    fs::create_directories(folder + "/Gloamwick/Scenes/Locations");
    WriteBytes(folder + "/Gloamwick/Scenes/Locations/Scene.XML", "line one\nline two\n");
    const std::string lower = folder + "/gloamwick/scenes/locations/scene.xml";

    EXPECT_TRUE(FileExists(lower));
    EXPECT_TRUE(FileExists(folder + "/gloamwick/scenes"));
    EXPECT_FALSE(FileExists(folder + "/gloamwick/scenes/locations/other.xml"));
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(lower, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"line one", "line two"}));
    FileBuffer buffer = ReadFileToBuffer(lower);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer.Size(), 18u);
    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(ListDirectory(folder + "/gloamwick/SCENES/locations", entries));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const DirectoryEntry& e) { return e.name == "Scene.XML"; }));

    // A new file written into a folder named with other capitals lands in that folder.
    FileRef file = FileRef::Create();
    ASSERT_EQ(file->Open(folder + "/gloamwick/scenes/new.txt", kOpenWrite), 0u);
    EXPECT_TRUE(file->WriteU16(0x4241));
    file->Close();
    EXPECT_EQ(ReadBytes(folder + "/Gloamwick/Scenes/new.txt"), "AB");
}

TEST(Folders, ListingGivesEveryEntryWithItsKind)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/file.txt", "x");
    fs::create_directories(folder + "/sub");
    std::vector<DirectoryEntry> entries = {{"kept", 0}};
    ASSERT_TRUE(ListDirectory(folder, entries));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, "kept");
    std::map<std::string, uint32_t> kinds;
    for (size_t i = 1; i < entries.size(); ++i)
        kinds[entries[i].name] = entries[i].attributes & kDirectoryAttribute;
    EXPECT_EQ(kinds, (std::map<std::string, uint32_t>{{".", 16}, {"..", 16}, {"file.txt", 0}, {"sub", 16}}));

    std::vector<DirectoryEntry> none;
    EXPECT_FALSE(ListDirectory(folder + "/missing", none));
    EXPECT_FALSE(ListDirectory(folder + "/missing", "*", none));
    EXPECT_TRUE(none.empty());
}

TEST(Folders, ListingWithAPatternIgnoresCase)
{
    const std::string folder = MakeTestFolder();
    for (const char* name : {"b.lua", "A.LUA", "c.luac", "notes.txt"})
        WriteBytes(folder + "/" + name, "x");
    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(ListDirectory(folder, "*.lua", entries));
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.LUA", "b.lua"}));
}

TEST(Folders, DeletingByPatternKeepsOtherFilesAndFolders)
{
    const std::string folder = MakeTestFolder();
    for (const char* name : {"a.xml", "B.XML", "c.txt", "xml"})
        WriteBytes(folder + "/" + name, name);
    fs::create_directories(folder + "/sub.xml");
    fs::create_directories(folder + "/sub");
    WriteBytes(folder + "/sub/d.xml", "d");

    EXPECT_EQ(DeleteFiles(folder + "/", "*.xml"), 3); // a.xml, B.XML and the folder sub.xml
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"c.txt", "sub", "sub.xml", "xml"}));
    EXPECT_TRUE(fs::exists(folder + "/sub/d.xml"));

    EXPECT_EQ(DeleteFiles(folder + "/", "sub/*.xml"), 1);
    EXPECT_FALSE(fs::exists(folder + "/sub/d.xml"));
    EXPECT_EQ(DeleteFiles(folder + "/", "*.none"), 0);
    EXPECT_EQ(DeleteFiles(folder + "/missing/", "*"), 0);
}

TEST(Folders, CreateMakesEveryMissingParentAndIsQuietWhenItExists)
{
    const std::string folder = MakeTestFolder();
    std::string reports = CaptureReports([&] { EXPECT_TRUE(CreateDirectory(folder + "/one/two/three")); });
    EXPECT_TRUE(fs::is_directory(folder + "/one/two/three"));
    reports += CaptureReports([&] {
        EXPECT_FALSE(CreateDirectory(folder + "/one/two/three"));
        EXPECT_FALSE(CreateDirectory(folder + "/one/"));
    });
    EXPECT_EQ(reports, "");
}

TEST(Folders, CreateFailingForAnyOtherReasonIsFatal)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/file", "x");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            CreateDirectory(folder + "/file/sub");
        },
        ::testing::ExitedWithCode(3), "Cannot create directory `.*/file/sub`: Error 20");
}

TEST(Folders, RemoveTakesOnlyEmptyFolders)
{
    const std::string folder = MakeTestFolder();
    fs::create_directories(folder + "/empty");
    fs::create_directories(folder + "/full");
    WriteBytes(folder + "/full/x", "x");
    EXPECT_TRUE(RemoveDirectory(folder + "/empty"));
    EXPECT_FALSE(fs::exists(folder + "/empty"));
    const std::string reports = CaptureReports([&] { EXPECT_FALSE(RemoveDirectory(folder + "/full")); });
    EXPECT_NE(reports.find("Could not delete directory {" + folder + "/full} (Error "), std::string::npos);
    EXPECT_TRUE(fs::exists(folder + "/full/x"));
}

TEST(Folders, CopyReportsEachCause)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/source.png", "picture");
    WriteBytes(folder + "/taken.png", "older");
    struct Case {
        const char* name;
        std::string source;
        std::string destination;
        bool overwrite;
        std::string report; // empty: success
    };
    const Case cases[] = {
        {"copy", folder + "/source.png", folder + "/copy.png", false, ""},
        {"overwrite", folder + "/source.png", folder + "/taken.png", true, ""},
        {"no source", folder + "/none.png", folder + "/x.png", true, "source file not found"},
        {"no folder", folder + "/source.png", folder + "/none/x.png", true, "path not found"},
    };
    for (const Case& c : cases) {
        const std::string reports = CaptureReports([&] { CopyFile(c.source, c.destination, c.overwrite); });
        if (c.report.empty()) {
            EXPECT_EQ(reports, "") << c.name;
            EXPECT_EQ(ReadBytes(c.destination), "picture") << c.name;
        } else {
            EXPECT_NE(reports.find("Could not copy file {" + c.source + "} to {" + c.destination + "}: " + c.report),
                      std::string::npos)
                << c.name << ": " << reports;
        }
    }
    WriteBytes(folder + "/kept.png", "kept");
    const std::string reports = CaptureReports([&] { CopyFile(folder + "/source.png", folder + "/kept.png", false); });
    EXPECT_NE(reports.find("windows error 80"), std::string::npos) << reports;
    EXPECT_EQ(ReadBytes(folder + "/kept.png"), "kept");
}

TEST(Folders, CombinePathJoinsAndResolves)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"a", "b", "a/b"},           {"a/", "b", "a/b"},        {"a", "/b", "/b"},
        {"a/b", "../c", "a/c"},      {"a", "./b/./c", "a/b/c"}, {"", "b", "b"},
        {"a", "", "a"},              {"/home/x/", "Pics", "/home/x/Pics"}, {"../data", "x", "../data/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombinePath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;

    std::string result = "unchanged";
    const std::string reports = CaptureReports([&] { result = CombinePath(std::string(200, 'a'), std::string(80, 'b')); });
    EXPECT_EQ(result, "");
    EXPECT_NE(reports.find("Could not concatenate path {"), std::string::npos);
}

TEST(UserFolders, PicturesFolderFollowsTheUserDirsFile)
{
    const std::string folder = MakeTestFolder();
    ScopedEnvironment environment;
    environment.Set("HOME", folder);
    environment.Set("XDG_CONFIG_HOME", folder + "/config");
    EXPECT_EQ(GetPicturesFolder(), folder + "/Pictures");
    fs::create_directories(folder + "/config");
    WriteBytes(folder + "/config/user-dirs.dirs",
               "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(GetPicturesFolder(), folder + "/Bilder");
    WriteBytes(folder + "/config/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/My \\\"Pics\\\"\"\n");
    EXPECT_EQ(GetPicturesFolder(), "/srv/My \"Pics\"");
    environment.Unset("HOME");
    EXPECT_EQ(GetPicturesFolder(), "");
}

TEST(UserFolders, CopyToPicturesFolderMakesTheSubFolder)
{
    const std::string folder = MakeTestFolder();
    ScopedEnvironment environment;
    environment.Set("HOME", folder);
    environment.Set("XDG_CONFIG_HOME", folder + "/config");
    fs::create_directories(folder + "/content");
    WriteBytes(folder + "/content/wallpaper.jpg", "jpeg bytes");
    CopyToPicturesFolder(folder + "/content/Wallpaper.JPG", "wallpaper 1.jpg", "Tarnhollow", false);
    EXPECT_EQ(ReadBytes(folder + "/Pictures/Tarnhollow/wallpaper 1.jpg"), "jpeg bytes");
}

TEST(UserFolders, WithoutAPerUserFolderPerUserWritesFail)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/plain", "x");
    // A relative name, as a per-user path built on an empty folder is: it must not land in the
    // working folder (shared by the tests of this program, hence the unique name).
    const std::string relative = "per-user-" + std::to_string(::getpid()) + ".xml";
    struct Case {
        const char* name;
        bool home;
        std::string data; // empty: unset
    } cases[] = {
        {"no home folder", false, ""},
        {"a data folder that cannot be made", true, folder + "/plain"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        if (c.home)
            environment.Set("HOME", folder);
        else
            environment.Unset("HOME");
        if (c.data.empty())
            environment.Unset("XDG_DATA_HOME");
        else
            environment.Set("XDG_DATA_HOME", c.data);
        std::string saves = "unchanged";
        std::string reports = CaptureReports([&] { saves = GetSaveFolder("Corvista", "Tarnhollow"); });
        EXPECT_EQ(saves, "") << c.name;
        EXPECT_NE(reports.find("Could not find the save folder"), std::string::npos) << c.name;
        EXPECT_TRUE(PerUserFolderMissing()) << c.name;

        reports = CaptureReports([&] {
            EXPECT_FALSE(ReplaceFileAtomically(relative, "profile")) << c.name;
            EXPECT_FALSE(WriteLines(relative, {"Anna"})) << c.name;
        });
        EXPECT_EQ(Count(reports, "there is no per-user folder"), 2u) << c.name << ": " << reports;
        EXPECT_FALSE(fs::exists(relative)) << c.name;
        fs::remove(relative);
        // Files named in full are not per-user paths built on the missing folder.
        EXPECT_TRUE(ReplaceFileAtomically(folder + "/elsewhere.xml", "x")) << c.name;
    }
    ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", folder + "/data");
    EXPECT_EQ(GetSaveFolder("Corvista", "Tarnhollow"), folder + "/data/Corvista/Tarnhollow Saves/");
    EXPECT_FALSE(PerUserFolderMissing());
}

// Only an absolute data or home folder holds saves: an empty HOME would put them at the root of the
// file system and a relative XDG_DATA_HOME in the working folder (the XDG rules say to ignore it).
TEST(UserFolders, OnlyAnAbsoluteDataOrHomeFolderHoldsTheSaves)
{
    const std::string folder = MakeTestFolder();
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    // A name of the test's own, so that a wrong folder is recognised (and removed) wherever it lands.
    const std::string publisher = "QorOddHome" + std::to_string(::getpid());
    struct Case {
        const char* name;
        const char* home; // null: unset
        const char* data; // null: unset
        std::string expected; // empty: no per-user folder
    } cases[] = {
        {"an empty home folder", "", nullptr, ""},
        {"an empty home and data folder", "", "", ""},
        {"a relative home folder", "home", nullptr, ""},
        {"a relative data folder and no home", nullptr, "data", ""},
        {"a relative data folder beside a home", "/H", "data", folder + "/h/.local/share/" + publisher + "/Tarnhollow Saves/"},
        {"an empty data folder beside a home", "/H", "", folder + "/h/.local/share/" + publisher + "/Tarnhollow Saves/"},
        {"a home folder ending with a separator", "/H/", nullptr, folder + "/h/.local/share/" + publisher + "/Tarnhollow Saves/"},
        {"an absolute data folder", nullptr, "/D", folder + "/d/" + publisher + "/Tarnhollow Saves/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        // "/H" and "/D" stand for absolute folders inside the test's own.
        auto value = [&](const char* text) {
            if (text[0] != '/')
                return std::string(text);
            return folder + (text[1] == 'H' ? "/h" : "/d") + (text[2] != 0 ? "/" : "");
        };
        if (c.home)
            environment.Set("HOME", value(c.home));
        else
            environment.Unset("HOME");
        if (c.data)
            environment.Set("XDG_DATA_HOME", value(c.data));
        else
            environment.Unset("XDG_DATA_HOME");
        std::string saves;
        const std::string reports = CaptureReports([&] { saves = GetSaveFolder(publisher, "Tarnhollow"); });
        EXPECT_EQ(saves, c.expected);
        EXPECT_EQ(PerUserFolderMissing(), c.expected.empty());
        EXPECT_EQ(reports.find("Could not find the save folder") != std::string::npos, c.expected.empty()) << reports;
        if (c.expected.empty()) {
            const std::string relative = "per-user-" + std::to_string(::getpid()) + ".xml";
            CaptureReports([&] { EXPECT_FALSE(ReplaceFileAtomically(relative, "profile")); });
            EXPECT_FALSE(fs::exists(relative));
        }
        // Nothing at the root of the file system, nothing in the working folder.
        for (const std::string& stray : {"/.local/share/" + publisher, "/" + publisher, folder + "/home",
                 folder + "/data", folder + "/.local"}) {
            EXPECT_FALSE(fs::exists(stray)) << stray;
            fs::remove_all(stray);
        }
    }
    fs::current_path(previous);
    // Per-user writes as the other tests of the program expect them.
    ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", folder + "/data");
    EXPECT_FALSE(GetSaveFolder(publisher, "Tarnhollow").empty());
    EXPECT_FALSE(PerUserFolderMissing());
}

TEST(UserFolders, SaveFolderIsThePreferencePathWithoutPunctuation)
{
    const std::string folder = MakeTestFolder();
    ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", folder + "/data");
    const std::string saves = GetSaveFolder("Cor.vista, Inc!", "Tarn:hollow");
    EXPECT_EQ(saves, folder + "/data/Corvista Inc/Tarnhollow Saves/");
    EXPECT_TRUE(fs::is_directory(saves));
    // The configured names, with their defaults here.
    EXPECT_EQ(GetSaveFolder(), folder + "/data/Corvista/Tarnhollow Saves/");
}

} // namespace
} // namespace QOR::FS
