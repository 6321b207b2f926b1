#include "Foundation/Files/File.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Files/StreamMapping.h"

#include "Foundation/Files/FileSystemTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace QOR::FS {
namespace {

using namespace QOR::FileTests;

TEST(FileOpenMode, FlagsGiveTheModeString)
{
    struct Case {
        uint32_t flags;
        const char* mode;
    };
    const Case cases[] = {
        {0, "rb"},   {1, "wb"},   {2, "ab"},   {3, "rb"},   {16, "rt"},  {17, "wt"},
        {18, "at"},  {256, "r+b"}, {257, "w+b"}, {258, "a+b"}, {272, "r+t"}, {273, "w+t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenModeString(c.flags), c.mode) << "flags " << c.flags;
}

TEST(File, CodesSpellTheirCharacters)
{
    EXPECT_EQ(kFileCannotOpen, 0x46494C46u);
    EXPECT_EQ(kFileSeekOnClosed, 0x46494C4Au);
    EXPECT_EQ(kFileSeekFailed, 0x46494C4Bu);
    EXPECT_EQ(kFileMapFailed, 0x46494C48u);
    EXPECT_EQ(kFileUnmapFailed, 0x46494C49u);
}

TEST(File, FailedOpenWarnsAndLeavesAClosedFile)
{
    const std::string folder = MakeTestFolder();
    const std::string missing = folder + "/missing.bin";
    FileRef file = FileRef::Create();
    uint32_t code = 0;
    const std::string reports = CaptureReports([&] { code = file->Open(missing, kOpenRead | kOpenUpdate); });
    EXPECT_EQ(code, kFileCannotOpen);
    EXPECT_NE(reports.find("Could not open file {" + missing + "} (mode r+b)"), std::string::npos) << reports;
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Seek(0, kSeekStart), kFileSeekOnClosed);
    EXPECT_EQ(file->Tell(), -1);
    char byte = 0;
    EXPECT_EQ(file->Read(&byte, 1), 0u);
    EXPECT_EQ(file->Write(&byte, 1), 0u);
    EXPECT_EQ(file->ReadU32(), 0u);
    EXPECT_FALSE(file->WriteU16(7));
    MappedRegion region;
    EXPECT_EQ(file->Map(region, 0, 0), kFileMapFailed);
    EXPECT_FALSE(file->ReadAllToBuffer());
}

// A named pipe under a file's name (a profile list, a profile) is no file: reading it neither waits
// for a writer nor reads anything.
TEST(File, ANamedPipeIsNoFileAndIsNeverWaitedFor)
{
    const std::string pipe = MakeTestFolder() + "/profile_list.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    FileBuffer bytes;
    std::string reports;
    EXPECT_TRUE(EndsWithoutWaitingOnPipes([&] { reports = CaptureReports([&] { bytes = ReadFileToBuffer(pipe); }); },
        {pipe}));
    EXPECT_FALSE(bytes);
    EXPECT_NE(reports.find("Could not open file {" + pipe + "}"), std::string::npos) << reports;
}

TEST(File, AFolderIsNoFile)
{
    const std::string folder = MakeTestFolder();
    FileRef file = FileRef::Create();
    CaptureReports([&] { EXPECT_EQ(file->Open(folder, kOpenRead), kFileCannotOpen); });
}

TEST(File, SeekReportsFailureOfTheStream)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/ten.bin", "0123456789");
    FileRef file = FileRef::Create();
    ASSERT_EQ(file->Open(folder + "/ten.bin", kOpenRead), 0u);
    EXPECT_EQ(file->Seek(-1, kSeekStart), kFileSeekFailed);
    EXPECT_EQ(file->Seek(7, kSeekCurrent), 0u);
    EXPECT_EQ(file->Seek(-3, kSeekEnd), 0u);
    EXPECT_EQ(file->Tell(), 7);
}

TEST(File, ReferencesKeepTheFileUntilTheLastRelease)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/a.bin", "abc");
    FileRef second;
    {
        FileRef first = FileRef::Create();
        ASSERT_EQ(first->Open(folder + "/a.bin", kOpenRead), 0u);
        second = first;
    }
    ASSERT_TRUE(second->IsOpen());
    EXPECT_EQ(second->ReadU16(), 0x6261u);
}

TEST(File, LittleEndianValuesRoundTripAndShortReadsKeepWhatArrived)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/values.bin";
    {
        FileRef file = FileRef::Create();
        ASSERT_EQ(file->Open(path, kOpenWrite), 0u);
        EXPECT_TRUE(file->WriteU16(0x1234));
        EXPECT_TRUE(file->WriteU32(0x89ABCDEFu));
        EXPECT_TRUE(file->WriteU64(0x0102030405060708ull));
        EXPECT_EQ(file->Write("\x11\x22", 2), 2u);
    }
    EXPECT_EQ(ReadBytes(path), std::string("\x34\x12\xEF\xCD\xAB\x89\x08\x07\x06\x05\x04\x03\x02\x01\x11\x22", 16));
    FileRef file = FileRef::Create();
    ASSERT_EQ(file->Open(path, kOpenRead), 0u);
    EXPECT_EQ(file->ReadU16(), 0x1234u);
    EXPECT_EQ(file->ReadU32(), 0x89ABCDEFu);
    EXPECT_EQ(file->ReadU64(), 0x0102030405060708ull);
    EXPECT_EQ(file->ReadU32(), 0x2211u); // two bytes left
    EXPECT_EQ(file->ReadU16(), 0u);
}

// Sizes around the read step show off-by-one faults in the growth of the buffer.
class FileWholeRead : public ::testing::TestWithParam<size_t> {};

TEST_P(FileWholeRead, EveryWayOfReadingReturnsExactlyTheFile)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/data.bin";
    const std::string bytes = PatternBytes(GetParam(), static_cast<unsigned>(GetParam()));
    WriteBytes(path, bytes);

    FileRef file = FileRef::Create();
    ASSERT_EQ(file->Open(path, kOpenRead), 0u);
    std::string text = "old contents";
    file->ReadAll(text, false);
    EXPECT_EQ(text, bytes);

    FileBuffer buffer = file->ReadAllToBuffer();
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer.Size(), bytes.size());
    EXPECT_EQ(std::memcmp(buffer.Data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(buffer.Data()[bytes.size()], 0);

    FileBuffer whole = ReadFileToBuffer(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::string(whole.Data(), whole.Size()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileWholeRead, ::testing::Values(0, 1, 1023, 1024, 1025, 4096 * 3 + 7));

TEST(File, ReadAllFromTheMiddleReadsTheRest)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/a.txt", "0123456789");
    FileRef file = FileRef::Create();
    ASSERT_EQ(file->Open(folder + "/a.txt", kOpenRead), 0u);
    ASSERT_EQ(file->Seek(4, kSeekStart), 0u);
    std::string text;
    file->ReadAll(text, false);
    EXPECT_EQ(text, "456789");
}

TEST(File, ReadAllDoesNotTrustTheReportedSize)
{
    // A kernel file reports size 0 and still has contents.
    FileRef file = FileRef::Create();
    ASSERT_EQ(file->Open("/proc/self/status", kOpenRead), 0u);
    std::string text;
    file->ReadAll(text, false);
    EXPECT_NE(text.find("Name:"), std::string::npos);
    EXPECT_NE(text.find("Pid:"), std::string::npos);
    FileBuffer buffer = file->ReadAllToBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_NE(std::strstr(buffer.Data(), "Pid:"), nullptr);
}

TEST(File, ReadAllSkipsOnlyARealByteOrderMark)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool skip;
        std::string expected;
    };
    const Case cases[] = {
        {"mark skipped", "\xEF\xBB\xBFhello", true, "hello"},
        {"mark kept without the flag", "\xEF\xBB\xBFhello", false, "\xEF\xBB\xBFhello"},
        {"no mark", "hello", true, "hello"},
        {"half a mark", "\xEF\xBBx", true, "\xEF\xBBx"},
        {"shorter than a mark", "hi", true, "hi"},
        {"only the mark", "\xEF\xBB\xBF", true, ""},
    };
    const std::string folder = MakeTestFolder();
    for (const Case& c : cases) {
        WriteBytes(folder + "/text.txt", c.bytes);
        FileRef file = FileRef::Create();
        ASSERT_EQ(file->Open(folder + "/text.txt", kOpenRead), 0u);
        std::string text;
        file->ReadAll(text, c.skip);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(FileMap, MapsRangesAtAnyOffset)
{
    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/pages.bin";
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::string bytes = PatternBytes(static_cast<size_t>(pageSize) * 3 + 100);
    WriteBytes(path, bytes);
    FileRef file = FileRef::Create();
    ASSERT_EQ(file->Open(path, kOpenRead), 0u);

    struct Case {
        uint64_t offset;
        uint64_t size;
        uint64_t expectedSize;
    };
    const uint64_t page = static_cast<uint64_t>(pageSize);
    const uint64_t total = bytes.size();
    const Case cases[] = {
        {0, 0, total},          {1, 10, 10},           {page - 1, 2, 2},        {page, 100, 100},
        {page + 3, 0, total - page - 3}, {total - 1, 1, 1}, {2 * page + 17, page, page}, {total - 5, 0, 5},
    };
    for (const Case& c : cases) {
        MappedRegion region;
        ASSERT_EQ(file->Map(region, c.offset, c.size), 0u) << c.offset;
        ASSERT_EQ(region.size, c.expectedSize) << c.offset;
        EXPECT_EQ(std::memcmp(region.data, bytes.data() + c.offset, static_cast<size_t>(region.size)), 0)
            << c.offset;
        EXPECT_EQ(file->Unmap(region), 0u);
        EXPECT_EQ(region.data, nullptr);
        EXPECT_EQ(region.size, 0u);
        EXPECT_EQ(region.handle, nullptr);
    }
}

TEST(FileMap, RefusesEmptyFilesAndRangesPastTheEnd)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/empty.bin", "");
    WriteBytes(folder + "/ten.bin", "0123456789");
    FileRef empty = FileRef::Create();
    ASSERT_EQ(empty->Open(folder + "/empty.bin", kOpenRead), 0u);
    MappedRegion region;
    EXPECT_EQ(empty->Map(region, 0, 0), kFileMapFailed);
    EXPECT_STREQ(SDL_GetError(), "Trying to memory map empty file");

    FileRef ten = FileRef::Create();
    ASSERT_EQ(ten->Open(folder + "/ten.bin", kOpenRead), 0u);
    ASSERT_EQ(ten->Map(region, 4, 0), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(region.data), region.size), "456789");
    EXPECT_EQ(ten->Unmap(region), 0u);

    struct Case {
        uint64_t offset;
        uint64_t size;
    };
    for (const Case c : {Case{11, 0}, Case{4, 7}, Case{0, 11}, Case{~0ull, 2}, Case{2, ~0ull}}) {
        EXPECT_EQ(ten->Map(region, c.offset, c.size), kFileMapFailed) << c.offset << " " << c.size;
        EXPECT_STREQ(SDL_GetError(), "Trying to memory map beyond end of file");
        EXPECT_EQ(region.handle, nullptr);
    }
    // Offset at the very end with "to the end" leaves nothing to map.
    EXPECT_EQ(ten->Map(region, 10, 0), kFileMapFailed);
}

TEST(FileMap, AMappingOutlivesItsFile)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/ten.bin", "0123456789");
    FileRef file = FileRef::Create();
    ASSERT_EQ(file->Open(folder + "/ten.bin", kOpenRead), 0u);
    MappedRegion region;
    ASSERT_EQ(file->Map(region, 2, 3), 0u);
    file->Close();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(region.data), region.size), "234");
    EXPECT_EQ(file->Unmap(region), 0u);
    MappedRegion nothing;
    EXPECT_EQ(file->Unmap(nothing), 0u);
}

TEST(FileMap, MemoryStreamsMapInPlace)
{
    static const char kBytes[] = "abcdefgh";
    SDL_RWops* stream = SDL_RWFromConstMem(kBytes, 8);
    ASSERT_NE(stream, nullptr);
    StreamMapping* mapping = MapStream(stream, 2, 0);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->data, reinterpret_cast<const uint8_t*>(kBytes) + 2);
    EXPECT_EQ(mapping->size, 6u);
    EXPECT_EQ(UnmapStream(mapping), 0);
    EXPECT_EQ(MapStream(stream, 9, 0), nullptr);
    EXPECT_STREQ(SDL_GetError(), "Value of offset+size is beyond the RWops' size");
    EXPECT_EQ(MapStream(stream, 4, 5), nullptr);
    SDL_RWclose(stream);

    EXPECT_EQ(MapStream(nullptr, 0, 0), nullptr);
    EXPECT_STREQ(SDL_GetError(), "Parameter 'rwops' is invalid");
    EXPECT_EQ(UnmapStream(nullptr), -1);
    EXPECT_STREQ(SDL_GetError(), "Parameter 'mapping' is invalid");

    SDL_RWops* custom = SDL_AllocRW();
    custom->type = SDL_RWOPS_UNKNOWN;
    EXPECT_EQ(MapStream(custom, 0, 0), nullptr);
    EXPECT_STREQ(SDL_GetError(), "Cannot map RWops of this type (0)");
    SDL_FreeRW(custom);
}

TEST(FileSize, ByPath)
{
    const std::string folder = MakeTestFolder();
    WriteBytes(folder + "/five.bin", "12345");
    EXPECT_EQ(GetFileSize(folder + "/five.bin"), 5u);
    EXPECT_EQ(GetFileSize(folder + "/FIVE.BIN"), 5u);
    EXPECT_EQ(GetFileSize(folder), 0u);
    EXPECT_EQ(GetFileSize(folder + "/none.bin"), 0u);
    EXPECT_EQ(std::string(SDL_GetError()), "Could not get attributes for file " + folder + "/none.bin");
}

} // namespace
} // namespace QOR::FS
