// The states a power cut can leave during a real commit of several files, built the way
// crash-consistency checkers build them: the commit's steps are recorded through the file layer's
// crash points, and for every moment of the commit every state is made in which some of the steps
// whose folder was not flushed since never reached the disk (all such subsets for a small commit, a
// fixed-seed sample for a large one). Each state recovers to the whole old save or the whole new one,
// and the next save of every profile the list names succeeds.
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Files/SaveCommit.h"
#include "Foundation/Files/SaveFaultInjection.h"

#include "Foundation/Files/SaveKillTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace QOR::FS {
namespace {

using namespace QOR::FileTests;
using StepKind = SaveFaults::StepRecord::Kind;

// Pending steps up to this many are undone in every combination; more are sampled.
constexpr size_t kEveryCombinationUpTo = 8;
constexpr size_t kSampledCombinations = 16;

// One step of a commit, its paths relative to the saves folder ("" for the folder itself).
struct Operation {
    StepKind kind = StepKind::FileWritten;
    std::string path;
    std::string to;
    std::string bytes;                // what a file written or renamed holds
    std::vector<std::string> folders; // whose entries it changes
};

std::string ParentOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

struct Recording {
    std::string root;
    std::vector<Operation> operations;
    bool outside = false; // a step left the saves folder

    std::string Relative(const std::string& path)
    {
        std::string trimmed = path;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        if (trimmed == root)
            return std::string();
        if (trimmed.compare(0, root.size() + 1, root + "/") != 0) {
            outside = true;
            return trimmed;
        }
        return trimmed.substr(root.size() + 1);
    }

    static void Record(const SaveFaults::StepRecord& step, void* context)
    {
        Recording& recording = *static_cast<Recording*>(context);
        if (step.result != 0)
            return;
        Operation operation;
        operation.kind = step.kind;
        operation.path = recording.Relative(step.path);
        switch (step.kind) {
        case StepKind::FileWritten:
            operation.bytes = ReadBytes(step.path);
            operation.folders = {ParentOf(operation.path)};
            break;
        case StepKind::Renamed:
            operation.to = recording.Relative(step.to);
            operation.bytes = ReadBytes(step.to);
            operation.folders = {ParentOf(operation.path)};
            if (ParentOf(operation.to) != ParentOf(operation.path))
                operation.folders.push_back(ParentOf(operation.to));
            break;
        case StepKind::FileRemoved:
        case StepKind::FolderMade:
        case StepKind::FolderRemoved:
            operation.folders = {ParentOf(operation.path)};
            break;
        case StepKind::FolderFlushed:
            operation.folders = {operation.path};
            break;
        }
        recording.operations.push_back(std::move(operation));
    }
};

// The tree after the first `count` operations, those in `undone` lost. A name made in a folder whose
// own making was lost is lost with it.
Tree Replay(const Tree& before, const std::vector<Operation>& operations, size_t count, const std::set<size_t>& undone)
{
    Tree tree = before;
    auto folderExists = [&](const std::string& folder) { return folder.empty() || tree.count(folder + "/") > 0; };
    for (size_t i = 0; i < count; ++i) {
        if (undone.count(i) > 0)
            continue;
        const Operation& operation = operations[i];
        switch (operation.kind) {
        case StepKind::FileWritten:
            if (folderExists(ParentOf(operation.path)))
                tree[operation.path] = operation.bytes;
            break;
        case StepKind::Renamed:
            tree.erase(operation.path);
            if (folderExists(ParentOf(operation.to)))
                tree[operation.to] = operation.bytes;
            break;
        case StepKind::FileRemoved:
            tree.erase(operation.path);
            break;
        case StepKind::FolderMade:
            if (folderExists(ParentOf(operation.path)))
                tree[operation.path + "/"] = "";
            break;
        case StepKind::FolderRemoved:
            for (auto entry = tree.lower_bound(operation.path + "/");
                 entry != tree.end() && entry->first.compare(0, operation.path.size() + 1, operation.path + "/") == 0;)
                entry = tree.erase(entry);
            break;
        case StepKind::FolderFlushed:
            break;
        }
    }
    return tree;
}

// Every state a power cut can leave: after each step, each subset of the steps not yet flushed (a
// step is on disk once every folder whose entries it changed was flushed after it) lost.
std::set<Tree> CrashStates(const Tree& before, const std::vector<Operation>& operations)
{
    std::set<Tree> states;
    std::mt19937 random(20141006);
    for (size_t count = 0; count <= operations.size(); ++count) {
        std::vector<size_t> pending;
        for (size_t i = 0; i < count; ++i) {
            const Operation& operation = operations[i];
            if (operation.kind == StepKind::FolderFlushed)
                continue;
            bool flushed = true;
            for (const std::string& folder : operation.folders) {
                bool found = false;
                for (size_t j = i + 1; j < count && !found; ++j)
                    found = operations[j].kind == StepKind::FolderFlushed && operations[j].path == folder;
                flushed = flushed && found;
            }
            if (!flushed)
                pending.push_back(i);
        }
        auto add = [&](uint64_t mask) {
            std::set<size_t> undone;
            for (size_t bit = 0; bit < pending.size(); ++bit) {
                if ((mask >> bit) & 1u)
                    undone.insert(pending[bit]);
            }
            states.insert(Replay(before, operations, count, undone));
        };
        if (pending.size() <= kEveryCombinationUpTo) {
            for (uint64_t mask = 0; mask < (uint64_t(1) << pending.size()); ++mask)
                add(mask);
        } else {
            add(0);
            add(~uint64_t(0));
            std::uniform_int_distribution<uint64_t> any;
            for (size_t sample = 0; sample < kSampledCombinations; ++sample)
                add(any(random));
        }
    }
    return states;
}

// The profiles a profile list names (every line but the last, which names the current one).
std::vector<std::string> ListedProfiles(const std::string& list)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = list.find('\n'); end != std::string::npos; end = list.find('\n', start)) {
        lines.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    if (!lines.empty())
        lines.pop_back();
    return lines;
}

// Runs the check in a child process, which is no writer of the recorded temporary files (the
// recovery keeps its own process's): what it found, one line per fault.
std::string CheckedInChild(const std::function<std::string()>& check)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "no pipe\n";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        ::testing::internal::CaptureStdout(); // the recovery's records are not the test's
        const std::string found = check();
        for (size_t written = 0; written < found.size();) {
            const ssize_t now = ::write(pipe[1], found.data() + written, found.size() - written);
            if (now <= 0)
                break;
            written += size_t(now);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string found;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, size_t(got));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        found += "the check ended with status " + std::to_string(status) + "\n";
    return found;
}

class SaveCrashStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SaveFaults::Available())
            GTEST_SKIP() << "built without the crash points (QOR_SAVE_FAULT_INJECTION)";
    }

    // Records the commit made from `old`, then recovers every state a power cut during it can leave;
    // the number of states checked.
    size_t CheckEveryCrashState(const Tree& old, const std::function<void(const std::string&)>& commit)
    {
        Restore(root, old);
        Recording recording;
        recording.root = root;
        SaveFaults::SetRecorder(&Recording::Record, &recording);
        commit(root);
        SaveFaults::SetRecorder(nullptr, nullptr);
        const Tree made = TreeOf(root);
        EXPECT_FALSE(recording.outside);
        EXPECT_NE(made, old);
        const std::set<Tree> states = CrashStates(old, recording.operations);
        const std::string faults = CheckedInChild([&] {
            std::string found;
            for (const Tree& state : states) {
                Restore(root, state);
                RecoverSaveFolder(root);
                const Tree recovered = TreeOf(root);
                if (recovered != old && recovered != made) {
                    found += "a power cut leaving\n" + Describe(state) + "recovered to\n" + Describe(recovered);
                    continue;
                }
                // The next save of every listed profile.
                const std::vector<std::string> profiles = ListedProfiles(recovered.at("profile_list.txt"));
                FileReplacementSet next;
                for (const std::string& profile : profiles)
                    ReplaceFileAtomically(root + "/" + profile + "/profile.xml", "next");
                const bool saved = next.Commit();
                for (const std::string& profile : profiles) {
                    if (!saved || ReadBytes(root + "/" + profile + "/profile.xml") != "next")
                        found += "the next save of " + profile + " failed after a power cut leaving\n" +
                                 Describe(state);
                }
            }
            return found;
        });
        EXPECT_EQ(faults, "");
        std::printf("%zu steps recorded, %zu crash states checked\n", recording.operations.size(), states.size());
        return states.size();
    }

    void TearDown() override
    {
        if (!memoryFolder.empty())
            std::filesystem::remove_all(memoryFolder);
    }

    // The states are built, not cut by a real power loss, so the thousands of folder flushes their
    // recoveries make need no disk: a memory file system serves where the machine has one.
    std::string WorkFolder()
    {
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
            const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            memoryFolder = "/dev/shm/qor-crash-states-" + test + "-" + std::to_string(::getpid());
            std::filesystem::remove_all(memoryFolder, error);
            if (std::filesystem::create_directories(memoryFolder, error))
                return memoryFolder;
            memoryFolder.clear();
        }
        return MakeTestFolder();
    }

    std::string memoryFolder;
    std::string root = WorkFolder() + "/saves";
};

TEST_F(SaveCrashStates, AProfilesCreationRecoversWholeFromEveryPowerCut)
{
    const Tree old{{"profile_list.txt", "Anna\nAnna\n"}, {"Anna/", ""}, {"Anna/profile.xml", "Anna's profile"}};
    // As the game makes a profile: its folder, its first file and the list naming it, as one.
    const size_t states = CheckEveryCrashState(old, [](const std::string& saves) {
        FileReplacementSet set;
        CreatePerUserFolder(saves + "/Bert/");
        WriteLines(saves + "/profile_list.txt", {"Anna", "Bert", ""});
        WriteLines(saves + "/profile_list.txt", {"Anna", "Bert", "Bert"});
        ReplaceFileAtomically(saves + "/Bert/profile.xml", "Bert's profile");
        EXPECT_TRUE(set.Commit());
    });
    EXPECT_GT(states, 10u);
}

TEST_F(SaveCrashStates, ALocationSaveRecoversWholeFromEveryPowerCut)
{
    const Tree old{{"profile_list.txt", "Anna\nAnna\n"},
        {"Anna/", ""},
        {"Anna/profile.xml", "old profile"},
        {"Anna/scene-save.xml", "old game"},
        {"Anna/scene-Locations-Hall-save.xml", "old hall"}};
    // As the game saves on leaving a location: the Game's file, the location's, the profile.
    const size_t states = CheckEveryCrashState(old, [](const std::string& saves) {
        FileReplacementSet set;
        ReplaceFileAtomically(saves + "/Anna/scene-save.xml", "new game");
        ReplaceFileAtomically(saves + "/Anna/scene-Locations-Hall-save.xml", "new hall");
        ReplaceFileAtomically(saves + "/Anna/scene-Locations-Cellar-save.xml", "first cellar");
        ReplaceFileAtomically(saves + "/Anna/profile.xml", "new profile");
        EXPECT_TRUE(set.Commit());
    });
    EXPECT_GT(states, 10u);
}

// A save rewrites files whose bytes did not change (a profile left as it was): such a file's target
// holding the new bytes says nothing of whether the commit point was passed.
TEST_F(SaveCrashStates, ASaveThatRewritesAnUnchangedFileRecoversWholeFromEveryPowerCut)
{
    const Tree old{{"profile_list.txt", "Anna\nAnna\n"},
        {"Anna/", ""},
        {"Anna/profile.xml", "same profile"},
        {"Anna/scene-save.xml", "old game"},
        {"Anna/scene-Locations-Hall-save.xml", "old hall"}};
    const size_t states = CheckEveryCrashState(old, [](const std::string& saves) {
        FileReplacementSet set;
        ReplaceFileAtomically(saves + "/Anna/profile.xml", "same profile");
        ReplaceFileAtomically(saves + "/Anna/scene-save.xml", "new game");
        ReplaceFileAtomically(saves + "/Anna/scene-Locations-Hall-save.xml", "new hall");
        EXPECT_TRUE(set.Commit());
    });
    EXPECT_GT(states, 10u);
}

// More files than every combination of their pending steps can be tried for: sampled.
TEST_F(SaveCrashStates, ALargeSaveRecoversWholeFromSampledPowerCuts)
{
    Tree old{{"profile_list.txt", "Anna\nAnna\n"}, {"Anna/", ""}, {"Anna/profile.xml", "old profile"}};
    for (int i = 0; i < 8; ++i)
        old["Anna/scene-Locations-Room" + std::to_string(i) + "-save.xml"] = "old room " + std::to_string(i);
    const size_t states = CheckEveryCrashState(old, [](const std::string& saves) {
        FileReplacementSet set;
        for (int i = 0; i < 8; ++i)
            ReplaceFileAtomically(saves + "/Anna/scene-Locations-Room" + std::to_string(i) + "-save.xml",
                "new room " + std::to_string(i));
        ReplaceFileAtomically(saves + "/Anna/profile.xml", "new profile");
        EXPECT_TRUE(set.Commit());
    });
    EXPECT_GT(states, 100u);
}

} // namespace
} // namespace QOR::FS
