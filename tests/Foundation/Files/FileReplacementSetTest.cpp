#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystem.h"

#include "Foundation/Files/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace QOR::FS {
namespace {

using namespace QOR::FileTests;
namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The three files of a small saved game, each holding `content` + its own name.
struct SavedFiles {
    std::string folder = MakeTestFolder();
    std::vector<std::string> names{"scene-save.xml", "scene-Locations-save.xml", "profile.xml"};

    std::string Path(size_t i) const { return folder + "/" + names[i]; }
    void WriteAll(const std::string& content) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            WriteBytes(Path(i), content + names[i]);
    }
    bool ReplaceAll(const std::string& content) const
    {
        bool all = true;
        for (size_t i = 0; i < names.size(); ++i)
            all = ReplaceFileAtomically(Path(i), content + names[i]) && all;
        return all;
    }
    void ExpectAll(const std::string& content) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(ReadBytes(Path(i)), content + names[i]) << names[i];
    }
};

size_t faultyIndex = 0;
std::vector<std::string>* faultNames = nullptr;
bool FailTheChosenFile(const std::string& path)
{
    return path.size() >= (*faultNames)[faultyIndex].size() &&
           path.compare(path.size() - (*faultNames)[faultyIndex].size(), std::string::npos,
                        (*faultNames)[faultyIndex]) == 0;
}

TEST(FileReplacementSet, FilesReplaceTheirTargetsOnlyAtTheCommit)
{
    SavedFiles files;
    files.WriteAll("old ");
    FileReplacementSet set;
    ASSERT_TRUE(files.ReplaceAll("new "));
    EXPECT_EQ(set.PendingCount(), 3u);
    files.ExpectAll("old ");
    ASSERT_TRUE(set.Commit());
    files.ExpectAll("new ");
    EXPECT_EQ(FilesIn(files.folder), (std::vector<std::string>{"profile.xml", "scene-Locations-save.xml",
                                                                "scene-save.xml"}));
    // Replacements after the commit are written at once again.
    ASSERT_TRUE(ReplaceFileAtomically(files.Path(0), "later"));
    EXPECT_EQ(ReadBytes(files.Path(0)), "later");
}

TEST(FileReplacementSet, AFailureAtAnyFileKeepsEveryOldFile)
{
    SavedFiles files;
    faultNames = &files.names;
    FileReplacementSet::SetWriteFault(&FailTheChosenFile);
    for (faultyIndex = 0; faultyIndex < files.names.size(); ++faultyIndex) {
        files.WriteAll("old ");
        {
            FileReplacementSet set;
            EXPECT_FALSE(files.ReplaceAll("new "));
            EXPECT_TRUE(set.Failed());
            EXPECT_FALSE(set.Commit());
        }
        files.ExpectAll("old ");
        // No temporary file stays behind.
        EXPECT_EQ(FilesIn(files.folder).size(), 3u) << "fault at file " << faultyIndex;
    }
    FileReplacementSet::SetWriteFault(nullptr);
    faultNames = nullptr;
}

TEST(FileReplacementSet, ASetDroppedWithoutCommitLeavesNothingNew)
{
    SavedFiles files;
    files.WriteAll("old ");
    {
        FileReplacementSet set;
        ASSERT_TRUE(files.ReplaceAll("new "));
        // An inner set joins the outer one and does not commit it.
        FileReplacementSet inner;
        ASSERT_TRUE(ReplaceFileAtomically(files.folder + "/extra.xml", "x"));
        EXPECT_TRUE(inner.Commit());
        EXPECT_EQ(set.PendingCount(), 4u);
    }
    files.ExpectAll("old ");
    EXPECT_EQ(FilesIn(files.folder).size(), 3u);
}

TEST(FileReplacementSet, AProcessEndingBeforeTheCommitLeavesTheOldSave)
{
    SavedFiles files;
    files.WriteAll("old ");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileReplacementSet set;
        files.ReplaceAll("new ");
        ::_exit(0); // as a crash would: no commit, no destructor
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    files.ExpectAll("old ");
    // The next save removes what the dead process left and lands whole.
    FileReplacementSet set;
    ASSERT_TRUE(files.ReplaceAll("next "));
    ASSERT_TRUE(set.Commit());
    files.ExpectAll("next ");
    EXPECT_EQ(FilesIn(files.folder).size(), 3u);
}

TEST(FileReplacementSet, AFileWrittenTwiceKeepsItsLastContent)
{
    SavedFiles files;
    files.WriteAll("old ");
    FileReplacementSet set;
    ASSERT_TRUE(ReplaceFileAtomically(files.Path(0), "first"));
    ASSERT_TRUE(ReplaceFileAtomically(files.Path(0), "second"));
    EXPECT_EQ(set.PendingCount(), 1u);
    ASSERT_TRUE(set.Commit());
    EXPECT_EQ(ReadBytes(files.Path(0)), "second");
    EXPECT_EQ(FilesIn(files.folder).size(), 3u);
}

TEST(FileReplacementSet, ARenameThatFailsIsReported)
{
    SavedFiles files;
    files.WriteAll("old ");
    FileReplacementSet set;
    ASSERT_TRUE(files.ReplaceAll("new "));
    // A folder now stands where the second file was: its rename cannot land.
    fs::remove(files.Path(1));
    fs::create_directories(files.Path(1) + "/blocked");
    std::string reports = CaptureReports([&] { EXPECT_FALSE(set.Commit()); });
    EXPECT_NE(reports.find("Only 1 of 3 files of a save were replaced"), std::string::npos) << reports;
    EXPECT_EQ(ReadBytes(files.Path(0)), "new " + files.names[0]);
    EXPECT_EQ(ReadBytes(files.Path(2)), "old " + files.names[2]);
    // The rest waits in the set's journal for the next commit of the program, which would only meet
    // the folder again: it goes, journal and all.
    fs::remove_all(files.folder);
}

} // namespace
} // namespace QOR::FS
