#include "Platform/SingleInstanceLock.h"

#include "Foundation/Files/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace QOR::Platform {
namespace {

using Result = SingleInstanceLock::Result;

// Every test locks inside its own folder, so runs of the suite never meet each other's locks.
class SingleInstanceLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = QOR::FileTests::MakeTestFolder();
        SaveAndSet("XDG_RUNTIME_DIR", folder_.c_str(), savedRuntime_);
        SaveAndSet("TMPDIR", nullptr, savedTemp_);
    }
    void TearDown() override
    {
        Restore("XDG_RUNTIME_DIR", savedRuntime_);
        Restore("TMPDIR", savedTemp_);
    }

    static void SaveAndSet(const char* name, const char* value, std::pair<bool, std::string>& saved)
    {
        const char* old = std::getenv(name);
        saved = {old != nullptr, old != nullptr ? old : ""};
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static void Restore(const char* name, const std::pair<bool, std::string>& saved)
    {
        if (saved.first)
            setenv(name, saved.second.c_str(), 1);
        else
            unsetenv(name);
    }

    std::string folder_;
    std::pair<bool, std::string> savedRuntime_;
    std::pair<bool, std::string> savedTemp_;
};

TEST_F(SingleInstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    SingleInstanceLock first;
    ASSERT_EQ(first.Acquire("game"), Result::Acquired);
    EXPECT_TRUE(first.IsHeld());

    // flock belongs to the open file, so a second opening in this process stands for a second game.
    SingleInstanceLock second;
    EXPECT_EQ(second.Acquire("game"), Result::AlreadyRunning);
    EXPECT_FALSE(second.IsHeld());
    SingleInstanceLock other;
    EXPECT_EQ(other.Acquire("other-game"), Result::Acquired) << "locks of other names are independent";

    first.Release();
    EXPECT_EQ(second.Acquire("game"), Result::Acquired);
    {
        SingleInstanceLock scoped;
        EXPECT_EQ(scoped.Acquire("scoped"), Result::Acquired);
    }
    EXPECT_EQ(first.Acquire("scoped"), Result::Acquired) << "the destructor lets go";
}

TEST_F(SingleInstanceLockTest, LockOfAKilledProcessIsFree)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstanceLock lock;
        const char answer = lock.Acquire("game") == Result::Acquired ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        for (;;)
            pause();
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    SingleInstanceLock mine;
    EXPECT_EQ(mine.Acquire("game"), Result::AlreadyRunning);

    // No chance to clean up: the kernel alone must free the lock.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(mine.Acquire("game"), Result::Acquired);
}

TEST_F(SingleInstanceLockTest, ProgramsTheGameStartsDoNotKeepTheLock)
{
    SingleInstanceLock lock;
    ASSERT_EQ(lock.Acquire("game"), Result::Acquired);
    pid_t child = 0;
    const char* argv[] = {"sleep", "30", nullptr};
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);

    // A browser opened from the game may outlive it; the next start must not see it as the game.
    lock.Release();
    SingleInstanceLock next;
    EXPECT_EQ(next.Acquire("game"), Result::Acquired);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST_F(SingleInstanceLockTest, LockFileLivesInTheUsersRuntimeFolderElseTheTempFolder)
{
    const std::string uid = std::to_string(static_cast<unsigned long>(geteuid()));
    EXPECT_EQ(SingleInstanceLock::LockFilePath("Global\\QORSingleAppInstanceMutex"),
              folder_ + "/Global_QORSingleAppInstanceMutex.lock");
    EXPECT_EQ(SingleInstanceLock::LockFilePath("../../etc/passwd"), folder_ + "/.._.._etc_passwd.lock");
    EXPECT_EQ(SingleInstanceLock::LockFilePath(".."), folder_ + "/_...lock");
    EXPECT_EQ(SingleInstanceLock::LockFilePath(""), folder_ + "/instance.lock");

    setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
    setenv("TMPDIR", folder_.c_str(), 1);
    EXPECT_EQ(SingleInstanceLock::LockFilePath("game"), folder_ + "/game-" + uid + ".lock");
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
    EXPECT_EQ(SingleInstanceLock::LockFilePath("game"), "/tmp/game-" + uid + ".lock");

    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    SingleInstanceLock lock;
    ASSERT_EQ(lock.Acquire("game"), Result::Acquired);
    struct stat info {};
    ASSERT_EQ(stat((folder_ + "/game.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceLockTest, PlantedLinkOrForeignFileIsNotTrusted)
{
    const std::string target = folder_ + "/victim";
    ASSERT_EQ(symlink(target.c_str(), (folder_ + "/linked.lock").c_str()), 0);
    SingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("linked"), Result::Unavailable);
    EXPECT_FALSE(lock.IsHeld());
    struct stat info {};
    EXPECT_NE(lstat(target.c_str(), &info), 0) << "the link's target must not be created";

    if (geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    QOR::FileTests::WriteBytes(folder_ + "/foreign.lock", "");
    ASSERT_EQ(chown((folder_ + "/foreign.lock").c_str(), 65534, 65534), 0);
    EXPECT_EQ(lock.Acquire("foreign"), Result::Unavailable);
}

} // namespace
} // namespace QOR::Platform
