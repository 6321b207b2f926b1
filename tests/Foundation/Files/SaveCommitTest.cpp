// The commit point of a save: a set of per-user changes killed after any step of its commit, and
// the recovery after it killed after any step of its own, ends as the whole old state or the whole
// new one with nothing left beside it; torn, damaged and hostile journals are never followed; stray
// temporary files go at the recovery.
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Files/SaveCommit.h"
#include "Foundation/Files/SaveFaultInjection.h"
#include "Foundation/Files/SaveJournal.h"

#include "Foundation/Files/SaveKillTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace QOR::FS {
namespace {

using namespace QOR::FileTests;
namespace fs = std::filesystem;

// A saves folder with a profile list and the profile Anna, and one save that changes every kind of
// thing at once: three of Anna's files replaced and one removed, the new profile Bert (its folder
// and its first file) and the list naming him.
struct SaveFolder {
    std::string folder = MakeTestFolder() + "/saves";

    void WriteOld() const
    {
        Restore(folder, Tree{{"profile_list.txt", "Anna\nAnna\n"},
                            {"Anna/", ""},
                            {"Anna/profile.xml", "old profile"},
                            {"Anna/scene-save.xml", "old game"},
                            {"Anna/scene-Locations-Hall-save.xml", "old hall"},
                            {"Anna/scene-Locations-Cellar-save.xml", "old cellar"}});
    }
    void Save() const
    {
        FileReplacementSet set;
        ReplaceFileAtomically(folder + "/Anna/profile.xml", "new profile");
        ReplaceFileAtomically(folder + "/Anna/scene-save.xml", "new game");
        ReplaceFileAtomically(folder + "/Anna/scene-Locations-Hall-save.xml", "new hall");
        DeletePerUserFiles(folder + "/Anna/", "scene-Locations-Cellar-save.xml");
        CreatePerUserFolder(folder + "/Bert/");
        ReplaceFileAtomically(folder + "/Bert/profile.xml", "Bert's profile");
        WriteLines(folder + "/profile_list.txt", {"Anna", "Bert", "Bert"});
        EXPECT_TRUE(set.Commit());
    }
};

class SaveCommit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SaveFaults::Available())
            GTEST_SKIP() << "built without the crash points (QOR_SAVE_FAULT_INJECTION)";
        saves.WriteOld();
        oldTree = TreeOf(saves.folder);
        ASSERT_FALSE(KilledInChild([&] { saves.Save(); }));
        newTree = TreeOf(saves.folder);
        ASSERT_NE(oldTree, newTree);
        ASSERT_EQ(newTree.count("Bert/profile.xml"), 1u) << Describe(newTree);
        ASSERT_EQ(newTree.count("Anna/scene-Locations-Cellar-save.xml"), 0u) << Describe(newTree);
    }

    // Recovers the folder as the next start does; its one record, when there is one.
    std::string Recover()
    {
        return CaptureReports([&] { RecoverSaveFolder(saves.folder + "/"); });
    }
    // The folder holds the old state or the new one, whole and with nothing beside it.
    void ExpectWhole(const std::string& what, bool& sawOld, bool& sawNew)
    {
        const Tree now = TreeOf(saves.folder);
        sawOld = sawOld || now == oldTree;
        sawNew = sawNew || now == newTree;
        EXPECT_TRUE(now == oldTree || now == newTree) << what << " left:\n" << Describe(now);
    }

    SaveFolder saves;
    Tree oldTree;
    Tree newTree;
};

TEST_F(SaveCommit, KilledAtAnyStepOfTheSaveOrOfTheRecoveryEndsWholeOldOrWholeNew)
{
    bool sawOld = false;
    bool sawNew = false;
    int killedSaves = 0;
    for (long step = 1;; ++step) {
        SCOPED_TRACE("save killed after step " + std::to_string(step));
        Restore(saves.folder, oldTree);
        const bool killed = KilledInChild([&] {
            SaveFaults::KillAfterSteps(step);
            saves.Save();
        });
        if (!killed) {
            EXPECT_EQ(TreeOf(saves.folder), newTree);
            break;
        }
        ++killedSaves;
        const Tree afterKill = TreeOf(saves.folder);
        // The recovery killed after each of its own steps in turn, then run again to its end.
        for (long recoveryStep = 1;; ++recoveryStep) {
            Restore(saves.folder, afterKill);
            const bool recoveryKilled = KilledInChild([&] {
                SaveFaults::KillAfterSteps(recoveryStep);
                RecoverSaveFolder(saves.folder);
            });
            const std::string record = Recover();
            EXPECT_LE(Count(record, "Save folder {"), 1u) << record;
            ExpectWhole("recovery killed after step " + std::to_string(recoveryStep), sawOld, sawNew);
            if (!recoveryKilled)
                break;
        }
        // And recovered once without a kill: one record says what was done.
        Restore(saves.folder, afterKill);
        const std::string record = Recover();
        if (afterKill != oldTree && afterKill != newTree) {
            EXPECT_EQ(Count(record, "Save folder {"), 1u) << record;
        }
        ExpectWhole("recovery", sawOld, sawNew);
    }
    // A save has more steps than files, and ends on each side of its commit point.
    EXPECT_GT(killedSaves, 7);
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

// The power going out before the commit point: the journal reached the disk only in part, or one
// temporary file never reached it. Either way nothing was renamed yet and the old state stands.
TEST_F(SaveCommit, ATornJournalOrALostTemporaryFileKeepsTheOldState)
{
    // The first kill that leaves the journal: right after it was written, before any rename.
    Tree written;
    for (long step = 1; written.empty(); ++step) {
        Restore(saves.folder, oldTree);
        ASSERT_TRUE(KilledInChild([&] {
            SaveFaults::KillAfterSteps(step);
            saves.Save();
        }));
        const Tree now = TreeOf(saves.folder);
        if (now.count(kJournalName))
            written = now;
    }
    const std::string journal = written.at(kJournalName);
    std::vector<std::string> temporaries;
    for (const auto& [path, bytes] : written) {
        if (path.find(".tmp") != std::string::npos)
            temporaries.push_back(path);
    }
    ASSERT_EQ(temporaries.size(), 5u) << Describe(written);

    // Cut anywhere in a line, at its end, or just before it (every length is refused by the parser
    // already; here the recovery's part is shown).
    std::vector<size_t> cuts = {0, 1, journal.size() / 2, journal.size() - 1};
    for (size_t at = journal.find('\n'); at != std::string::npos; at = journal.find('\n', at + 1)) {
        cuts.push_back(at);
        if (at + 1 < journal.size())
            cuts.push_back(at + 1);
    }
    for (const size_t length : cuts) {
        Tree torn = written;
        torn[kJournalName] = journal.substr(0, length);
        Restore(saves.folder, torn);
        const std::string record = Recover();
        EXPECT_EQ(TreeOf(saves.folder), oldTree) << "journal cut at " << length << "\n" << record;
        EXPECT_NE(record.find("dropped a damaged save journal"), std::string::npos) << record;
    }
    for (const std::string& lost : temporaries) {
        Tree partial = written;
        partial.erase(lost);
        Restore(saves.folder, partial);
        const std::string record = Recover();
        EXPECT_EQ(TreeOf(saves.folder), oldTree) << lost << " lost\n" << record;
        EXPECT_NE(record.find("rolled back"), std::string::npos) << record;
    }
    // A temporary file whose bytes are not the ones the journal describes is as good as lost.
    Tree damaged = written;
    damaged[temporaries.front()] += "x";
    Restore(saves.folder, damaged);
    Recover();
    EXPECT_EQ(TreeOf(saves.folder), oldTree);
}

// A journal is followed only when every path it names lies below its own folder and every temporary
// file is one of its target's: a damaged or hostile one (a shared save can hold anything) is dropped
// without touching a thing.
TEST(SaveJournalSafety, DamagedOrHostileJournalsAreNeverFollowed)
{
    const std::string base = MakeTestFolder();
    const std::string saves = base + "/saves";
    const std::string profile = saves + "/Anna";
    using Kind = JournalEntry::Kind;
    auto replace = [](std::string temporary, std::string path) {
        JournalEntry entry;
        entry.kind = Kind::Replace;
        entry.temporary = std::move(temporary);
        entry.path = std::move(path);
        entry.size = 4;
        entry.checksum = Crc32("evil");
        return entry;
    };
    auto change = [](Kind kind, std::string path) {
        JournalEntry entry;
        entry.kind = kind;
        entry.path = std::move(path);
        return entry;
    };
    const std::string whole = JournalText({replace("profile.xml.tmp1-1", "profile.xml")});
    // Its temporary file (made below, all holes) would take its size in memory and time to check.
    JournalEntry oversized = replace("profile.xml.tmp1-1", "profile.xml");
    oversized.size = kLargestSavedFile + 1;
    struct Case {
        const char* name;
        std::string journal;
        const char* reason;
    } cases[] = {
        {"a file out of the saves folder", JournalText({change(Kind::Delete, "../../victim.txt")}), "outside its folder"},
        {"an absolute path", JournalText({change(Kind::Delete, base + "/victim.txt")}), "outside its folder"},
        {"a dot-dot inside a path", JournalText({change(Kind::Delete, "sub/../../../victim.txt")}), "outside its folder"},
        {"the folder above", JournalText({change(Kind::RemoveFolder, "..")}), "outside its folder"},
        {"a rename onto a file outside", JournalText({replace("victim.txt.tmp1-1", "../../victim.txt")}),
         "outside its folder"},
        {"a temporary file that is not its target's", JournalText({replace("notes.txt.tmp1-1", "profile.xml")}),
         "does not belong"},
        {"any file as the temporary one", JournalText({replace("keep.txt", "profile.xml")}), "does not belong"},
        {"a temporary file below its target's folder", JournalText({replace("sub/profile.xml.tmp1-1", "profile.xml")}),
         "does not belong"},
        {"a temporary file from outside", JournalText({replace("../../profile.xml.tmp1-1", "profile.xml")}),
         "does not belong"},
        {"a path through a symbolic link", JournalText({change(Kind::Delete, "link/victim.txt")}),
         "symbolic link"},
        {"a changed byte", whole.substr(0, whole.find(" 4 ")) + " 5 " + whole.substr(whole.find(" 4 ") + 3), "checksum"},
        {"bytes after the end", whole + "delete 8:keep.txt\n", "last line"},
        {"a count that does not match", whole.substr(0, whole.rfind("end 1")) + "end 2" +
                                            whole.substr(whole.rfind("end 1") + 5), "last line"},
        {"not a journal", "<profile/>", "no save journal"},
        {"far too large", std::string(kLargestJournal + 1, 'x'), "File too large"},
        {"a new file larger than any save", JournalText({oversized}), "larger than any save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base);
        fs::create_directories(profile + "/sub");
        fs::create_directories(base + "/elsewhere");
        WriteBytes(base + "/victim.txt", "victim");
        WriteBytes(base + "/elsewhere/victim.txt", "victim");
        fs::create_directory_symlink(base + "/elsewhere", profile + "/link");
        WriteBytes(profile + "/keep.txt", "keep");
        WriteBytes(profile + "/profile.xml", "profile");
        WriteBytes(profile + "/" + kJournalName, c.journal);
        if (std::string(c.reason) == "larger than any save") {
            WriteBytes(profile + "/profile.xml.tmp1-1", "");
            fs::resize_file(profile + "/profile.xml.tmp1-1", kLargestSavedFile + 1);
        }
        const std::string record = CaptureReports([&] { RecoverSaveFolder(saves); });
        EXPECT_EQ(ReadBytes(base + "/victim.txt"), "victim");
        EXPECT_EQ(ReadBytes(base + "/elsewhere/victim.txt"), "victim");
        EXPECT_EQ(ReadBytes(profile + "/keep.txt"), "keep");
        EXPECT_EQ(ReadBytes(profile + "/profile.xml"), "profile");
        EXPECT_TRUE(fs::is_directory(profile + "/sub"));
        EXPECT_FALSE(fs::exists(profile + "/" + kJournalName));
        EXPECT_EQ(Count(record, "Save folder {"), 1u) << record;
        EXPECT_NE(record.find(c.reason), std::string::npos) << record;
    }
}

TEST(SaveJournalSafety, JournalsKeepAnyNameAndRefuseEveryCutShortText)
{
    JournalEntry folder;
    folder.kind = JournalEntry::Kind::MakeFolder;
    folder.path = "Anna Bell";
    JournalEntry file;
    file.kind = JournalEntry::Kind::Replace;
    file.path = "Anna Bell/scene-\n odd 12:name-save.xml";
    file.temporary = "scene-\n odd 12:name-save.xml.tmp77-3";
    file.size = kLargestSavedFile;
    file.checksum = 0xDEADBEEF;
    JournalEntry gone;
    gone.kind = JournalEntry::Kind::Delete;
    gone.path = "Anna Bell/old save.xml";
    const std::string text = JournalText({folder, file, gone});

    std::vector<JournalEntry> read;
    std::string why;
    ASSERT_TRUE(ParseJournal(text, read, why)) << why;
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].path, "Anna Bell");
    EXPECT_EQ(read[1].path, file.path);
    EXPECT_EQ(read[1].temporary, file.temporary);
    EXPECT_EQ(read[1].size, file.size);
    EXPECT_EQ(read[1].checksum, file.checksum);
    EXPECT_EQ(read[2].kind, JournalEntry::Kind::Delete);
    for (size_t length = 0; length < text.size(); ++length)
        EXPECT_FALSE(ParseJournal(text.substr(0, length), read, why)) << length;
    // The checksum is the zip one.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

// Temporary files that no journal names, left by writers that died (of this design or an older
// one, in the saves folder or a profile's), go at the recovery; this process's own and files that
// only look alike stay.
TEST(SaveRecovery, StrayTemporaryFilesGoWithOneRecord)
{
    const std::string saves = MakeTestFolder() + "/saves";
    const std::string own = std::to_string(::getpid());
    const std::vector<std::string> stray = {"profile_list.txt.tmp999999-2", "Anna/scene-save.xml.tmp4242-0",
        "Anna/profile.xml.tmp1-17"};
    const std::vector<std::string> kept = {"profile_list.txt", "Anna/profile.xml", "Anna/profile.xml.tmp" + own + "-5",
        "Anna/scene-save.xml.tmp", "Anna/scene-save.xml.tmpx-1", "Anna/scene-save.xml.tmp12-",
        "Anna/profile.xml.damaged"};
    fs::create_directories(saves + "/Anna");
    fs::create_directories(saves + "/folder.tmp5-5");
    for (const auto* names : {&stray, &kept}) {
        for (const std::string& name : *names)
            WriteBytes(saves + "/" + name, "x");
    }
    std::string record = CaptureReports([&] { RecoverSaveFolder(saves); });
    EXPECT_EQ(Count(record, "Save folder {"), 1u) << record;
    EXPECT_NE(record.find("removed 3 stray temporary files"), std::string::npos) << record;
    for (const std::string& name : stray)
        EXPECT_FALSE(fs::exists(saves + "/" + name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(saves + "/" + name)) << name;
    EXPECT_TRUE(fs::is_directory(saves + "/folder.tmp5-5"));

    // Nothing to do: not a word.
    fs::remove(saves + "/Anna/profile.xml.tmp" + own + "-5");
    record = CaptureReports([&] { RecoverSaveFolder(saves); });
    EXPECT_EQ(record, "");
}

// A commit stopped after its commit point by a change that cannot be made (a folder stands where a
// file goes) keeps its journal, and the next commit finishes it first, so that no later save lands
// under an older one.
TEST(SaveRecovery, ACommitStoppedPartWayIsFinishedBeforeTheNextOne)
{
    const std::string folder = MakeTestFolder();
    const std::vector<std::string> names = {"scene-save.xml", "scene-Hall-save.xml", "profile.xml"};
    for (const std::string& name : names)
        WriteBytes(folder + "/" + name, "old " + name);
    {
        FileReplacementSet set;
        for (const std::string& name : names)
            ASSERT_TRUE(ReplaceFileAtomically(folder + "/" + name, "new " + name));
        fs::remove(folder + "/" + names[1]);
        fs::create_directories(folder + "/" + names[1] + "/blocked");
        CaptureReports([&] { EXPECT_FALSE(set.Commit()); });
    }
    EXPECT_TRUE(fs::exists(folder + "/" + kJournalName));
    fs::remove_all(folder + "/" + names[1]);

    // Any later commit of the process, here one of an unrelated file.
    const std::string record = CaptureReports([&] { ASSERT_TRUE(ReplaceFileAtomically(folder + "/other.txt", "x")); });
    EXPECT_NE(record.find("finished an interrupted save of 3 changes"), std::string::npos) << record;
    for (const std::string& name : names)
        EXPECT_EQ(ReadBytes(folder + "/" + name), "new " + name);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), 4u);
    EXPECT_FALSE(fs::exists(folder + "/" + kJournalName));
}

// A set whose journal the recovery would refuse (here: one leading through a profile folder that is
// a symbolic link) is not made at all: after a crash among its renames it would stay a mix.
TEST(SaveRecovery, ASetWhoseJournalWouldNotBeFollowedIsNotMade)
{
    const std::string base = MakeTestFolder();
    const std::string saves = base + "/saves";
    fs::create_directories(saves);
    fs::create_directories(base + "/elsewhere");
    fs::create_directory_symlink(base + "/elsewhere", saves + "/Anna");
    WriteBytes(saves + "/profile_list.txt", "old list");
    WriteBytes(saves + "/Anna/profile.xml", "old profile");
    std::string reports = CaptureReports([&] {
        FileReplacementSet set;
        ASSERT_TRUE(ReplaceFileAtomically(saves + "/profile_list.txt", "new list"));
        ASSERT_TRUE(ReplaceFileAtomically(saves + "/Anna/profile.xml", "new profile"));
        EXPECT_FALSE(set.Commit());
    });
    EXPECT_NE(reports.find("would not be followed after a crash"), std::string::npos) << reports;
    EXPECT_EQ(ReadBytes(saves + "/profile_list.txt"), "old list");
    EXPECT_EQ(ReadBytes(saves + "/Anna/profile.xml"), "old profile");
    // No temporary file stays on either side of the link.
    EXPECT_EQ(TreeOf(saves).size(), 2u) << Describe(TreeOf(saves));
    EXPECT_EQ(TreeOf(base + "/elsewhere"), (Tree{{"profile.xml", "old profile"}}));
}

// A named pipe where the recovery reads (a journal, a file a journal names) neither holds the start
// for ever nor is followed: it is a damaged journal.
TEST(SaveRecovery, NamedPipesNeitherBlockTheStartNorAreFollowed)
{
    const std::string saves = MakeTestFolder() + "/saves";
    const std::string profile = saves + "/Anna";
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::Replace;
    entry.temporary = "profile.xml.tmp1-1";
    entry.path = "profile.xml";
    entry.size = 3;
    entry.checksum = Crc32("new");
    const std::string journal = JournalText({entry});
    struct Case {
        const char* name;
        std::string pipe;    // made a named pipe
        std::string journal; // written to the profile's journal, when not empty
        const char* record;
    } cases[] = {
        {"the journal of a profile", profile + "/" + kJournalName, "", "it is not a regular file"},
        {"the journal of the saves folder", saves + "/" + kJournalName, "", "it is not a regular file"},
        {"a journal's temporary file", profile + "/profile.xml.tmp1-1", journal, "rolled back"},
        {"the target of a journal whose temporary file is gone", profile + "/profile.xml", journal, "rolled back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        fs::create_directories(profile);
        WriteBytes(profile + "/profile.xml", "old");
        if (!c.journal.empty())
            WriteBytes(profile + "/" + kJournalName, c.journal);
        fs::remove(c.pipe);
        ASSERT_EQ(::mkfifo(c.pipe.c_str(), 0600), 0);
        std::string record;
        EXPECT_TRUE(EndsWithoutWaitingOnPipes([&] { record = CaptureReports([&] { RecoverSaveFolder(saves); }); },
            {c.pipe}));
        EXPECT_NE(record.find(c.record), std::string::npos) << record;
        EXPECT_FALSE(fs::exists(profile + "/" + kJournalName));
        EXPECT_FALSE(fs::exists(saves + "/" + kJournalName));
        if (c.pipe != profile + "/profile.xml") {
            EXPECT_EQ(ReadBytes(profile + "/profile.xml"), "old");
        }
    }
}

} // namespace
} // namespace QOR::FS
