#include "Platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace QOR::Platform {
namespace {

class SharedMemoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        name_ = "/qor-test-shm-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(getpid());
        SharedMemory::Unlink(name_);
    }
    void TearDown() override { SharedMemory::Unlink(name_); }

    struct stat Stat() const
    {
        struct stat info {};
        int descriptor = shm_open(name_.c_str(), O_RDONLY, 0);
        EXPECT_GE(descriptor, 0);
        fstat(descriptor, &info);
        close(descriptor);
        return info;
    }

    std::string name_;
};

TEST_F(SharedMemoryTest, CreatesAPrivateZeroFilledBlockSharedBetweenViews)
{
    SharedMemory a;
    ASSERT_TRUE(a.Open(name_, 512));
    EXPECT_EQ(a.Size(), 512u);
    struct stat info = Stat();
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 512);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(a.Data()[i], 0) << i;

    SharedMemory b;
    ASSERT_TRUE(b.Open(name_, 512));
    a.Data()[511] = 0x5A;
    EXPECT_EQ(b.Data()[511], 0x5A);
    a.Close();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(b.Data()[511], 0x5A) << "one view closing leaves the other";
}

TEST_F(SharedMemoryTest, ShortBlockIsGrownBeforeItIsMapped)
{
    int descriptor = shm_open(name_.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, 10), 0);
    close(descriptor);
    SharedMemory block;
    ASSERT_TRUE(block.Open(name_, 512));
    block.Data()[511] = 1; // would fault past the end of a 10-byte block
    EXPECT_EQ(Stat().st_size, 512);
}

TEST_F(SharedMemoryTest, RefusesABlockOthersMayWrite)
{
    int descriptor = shm_open(name_.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(fchmod(descriptor, 0666), 0);
    close(descriptor);
    SharedMemory block;
    EXPECT_FALSE(block.Open(name_, 512));
    EXPECT_FALSE(block.IsOpen());
    EXPECT_EQ(block.Data(), nullptr);
}

TEST_F(SharedMemoryTest, BadNameOrSizeLeavesItClosed)
{
    SharedMemory block;
    EXPECT_FALSE(block.Open("/a/b", 512));
    EXPECT_FALSE(block.Open(name_, 0));
    EXPECT_FALSE(block.IsOpen());
}

TEST(SharedMemoryName, IsPerUser)
{
    EXPECT_EQ(SharedMemory::PerUserName("Block"), "/Block-" + std::to_string(getuid()));
}

} // namespace
} // namespace QOR::Platform
