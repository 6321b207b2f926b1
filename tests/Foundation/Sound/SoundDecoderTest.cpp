/*
 * Tests the sound decoders: picking a format from a stream's first four bytes, creating the
 * matching decoder, then WAV and Ogg decoders opened on in-memory or file streams built by the
 * SoundTest helpers. The WAV tests cover mono expanded to interleaved stereo, seeking by whole
 * frames, varied chunk layouts and damaged files. The Ogg tests share two tones encoded once per
 * suite and wrap a stream to count seeks. They also cover damaged page sequences and a non-Vorbis
 * stream that ends the process. Counts are in samples, two per stereo frame.
 */
#include "Foundation/Sound/OggDecoder.h"
#include "Foundation/Sound/SoundDecoder.h"
#include "Foundation/Sound/WAVDecoder.h"
#include "Foundation/Sound/SoundTestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace QOR::SoundSystem {
namespace {

using namespace QOR::SoundTest;

// ReadSamples returns how many of the requested samples it could not deliver, so that many are cut
// from the end. The 0x5555 fill makes unwritten slots stand out. For example, 70000 requested
// against 60000 present gives 10000 missing and a 60000-sample result.
std::vector<int16_t> ReadAll(SoundDecoder& decoder, uint32_t room)
{
    std::vector<int16_t> out(room, 0x5555);
    uint32_t missing = decoder.ReadSamples(out.data(), room);
    out.resize(room - missing);
    return out;
}

// "Og" is only two bytes long, too short to hold a signature, so it detects as no format.
TEST(SoundFormat, DetectedByTheFirstFourBytes)
{
    struct Case {
        const char* bytes;
        uint32_t format;
    } cases[] = {{"OggS....", kFormatOgg}, {"RIFF....", kFormatWav}, {"ID3.....", kFormatNone}, {"Og", kFormatNone}};
    for (const Case& c : cases) {
        // strlen leaves out the terminator, so each stream holds exactly the visible characters.
        SDL_RWops* stream = SDL_RWFromConstMem(c.bytes, int(std::strlen(c.bytes)));
        EXPECT_EQ(DetectFormat(stream), c.format) << c.bytes;
        SDL_RWclose(stream);
    }
    std::unique_ptr<SoundDecoder> ogg(CreateDecoder(kFormatOgg));
    std::unique_ptr<SoundDecoder> wav(CreateDecoder(kFormatWav));
    EXPECT_NE(dynamic_cast<OggDecoder*>(ogg.get()), nullptr);
    EXPECT_NE(dynamic_cast<WAVDecoder*>(wav.get()), nullptr);
    EXPECT_EQ(CreateDecoder(kFormatNone), nullptr);
    // A decoder that was created but never opened reports zero samples.
    EXPECT_EQ(ogg->SampleCount(), 0u);
}

// 1000 mono values become 2000 samples. Seeking to 1001 lands on sample 1000, which is frame 500
// with value 500 x 3 = 1500 on both channels.
TEST(WAVDecoder, MonoIsDoubledAndSeeksByWholeFrames)
{
    std::vector<int16_t> mono(1000);
    for (int i = 0; i < 1000; ++i)
        mono[i] = int16_t(i * 3);
    Bytes file = MakeWav(1, mono);
    WAVDecoder decoder;
    ASSERT_TRUE(decoder.Open(StreamOf(file)));
    EXPECT_EQ(decoder.SampleCount(), 2000u);
    decoder.Seek(1001); // an odd position lands on the frame it is in
    int16_t out[4] = {};
    EXPECT_EQ(decoder.Read(out, 4), 4u);
    EXPECT_EQ(out[0], 1500);
    EXPECT_EQ(out[1], 1500);
    EXPECT_EQ(out[2], 1503);
    EXPECT_EQ(out[3], 1503);
    decoder.Seek(2000); // at the end: nothing moves
    EXPECT_EQ(decoder.Read(out, 4), 4u);
    // The first read left the position at sample 1004, frame 502, value 1506. Seeing that value
    // shows that seeking to SampleCount was ignored.
    EXPECT_EQ(out[0], 1506);
    // Closing twice must be harmless, and a closed decoder reads nothing.
    decoder.Close();
    decoder.Close();
    EXPECT_EQ(decoder.Read(out, 4), 0u);
}

// CountingStereo(300) gives 600 samples. Every layout must yield exactly the data chunk's values;
// a 1000-sample room would expose any bytes read from a chunk after the data.
TEST(WAVDecoder, ChunkLayouts)
{
    const std::vector<int16_t> values = CountingStereo(300);
    Bytes list = {'I', 'N', 'F', 'O', 'x', 'y', 'z'}; // odd size: a pad byte follows
    struct Case {
        const char* name;
        Bytes chunks;
    };
    // Writes the chunks back to back in the order given, each through PutChunk.
    auto make = [&](std::initializer_list<std::pair<const char*, Bytes>> parts) {
        Bytes chunks;
        for (const auto& [id, body] : parts)
            PutChunk(chunks, id, body);
        return chunks;
    };
    Case cases[] = {
        {"plain", make({{"fmt ", FormatChunkBody(2)}, {"data", SampleBytes(values)}})},
        {"LIST before data", make({{"fmt ", FormatChunkBody(2)}, {"LIST", list}, {"data", SampleBytes(values)}})},
        {"18-byte fmt", make({{"fmt ", FormatChunkBody(2, 16, 22050, 18)}, {"data", SampleBytes(values)}})},
        {"odd fmt and odd chunk", make({{"fmt ", FormatChunkBody(2, 16, 22050, 17)}, {"odd ", Bytes(5, 7)},
                                      {"data", SampleBytes(values)}})},
        {"chunk before fmt", make({{"JUNK", Bytes(3, 1)}, {"fmt ", FormatChunkBody(2)}, {"data", SampleBytes(values)}})},
        {"chunk after data", make({{"fmt ", FormatChunkBody(2)}, {"data", SampleBytes(values)}, {"LIST", list}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = RiffFile(c.chunks);
        WAVDecoder decoder;
        ASSERT_TRUE(decoder.Open(StreamOf(file)));
        EXPECT_EQ(decoder.SampleCount(), 600u);
        decoder.Seek(0);
        EXPECT_EQ(ReadAll(decoder, 1000), values); // and nothing of a chunk after the data
    }
}

// The data header claims 4000 bytes (1000 frames of four bytes), but only 400 bytes follow, plus
// one stray byte. The decoder must count just the 200 whole samples that are present.
TEST(WAVDecoder, DamagedFiles)
{
    const std::vector<int16_t> values = CountingStereo(100);
    // data claims 1000 frames, 100 are there
    Bytes truncated;
    PutChunk(truncated, "fmt ", FormatChunkBody(2));
    truncated.insert(truncated.end(), {'d', 'a', 't', 'a'});
    // The data chunk's size field is written by hand so that it can overstate the body.
    PutLittle(truncated, 4000, 4);
    Bytes body = SampleBytes(values);
    truncated.insert(truncated.end(), body.begin(), body.end());
    truncated.push_back(0x12); // half a value
    {
        Bytes file = RiffFile(truncated);
        WAVDecoder decoder;
        ASSERT_TRUE(decoder.Open(StreamOf(file)));
        EXPECT_EQ(decoder.SampleCount(), 200u);
        EXPECT_EQ(ReadAll(decoder, 4096), values);
    }
    struct Case {
        const char* name;
        Bytes file;
    };
    // In each of these cases Open must fail and leave the decoder empty, so Seek and Read are
    // harmless no-ops that return 0.
    Bytes noData, noFormat, eightBit, hugeChunk;
    PutChunk(noData, "fmt ", FormatChunkBody(2));
    PutChunk(noData, "LIST", Bytes(9, 0));
    PutChunk(noFormat, "data", SampleBytes(values));
    PutChunk(eightBit, "fmt ", FormatChunkBody(1, 8));
    PutChunk(eightBit, "data", Bytes(100, 0x80));
    PutChunk(hugeChunk, "fmt ", FormatChunkBody(2));
    // A size of 0xFFFFFFFF points far past the end of the file.
    hugeChunk.insert(hugeChunk.end(), {'L', 'I', 'S', 'T', 0xff, 0xff, 0xff, 0xff});
    Case cases[] = {
        {"no data chunk", RiffFile(noData)},
        {"no fmt chunk", RiffFile(noFormat)},
        {"8-bit samples", RiffFile(eightBit)},
        {"chunk size past the end", RiffFile(hugeChunk)},
        {"header only", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAVDecoder decoder;
        EXPECT_FALSE(decoder.Open(StreamOf(c.file)));
        EXPECT_EQ(decoder.SampleCount(), 0u);
        decoder.Seek(0);
        int16_t out[8];
        EXPECT_EQ(decoder.Read(out, 8), 0u);
    }
}

// Counts the seeks that reach the stream underneath a decoder.
struct CountingStream {
    SDL_RWops* inner;
    int seeks = 0;
};

// Each callback forwards to the inner stream; only seek also counts. Closing closes the inner
// stream and frees the wrapper, but never the counter. Writes are refused.
SDL_RWops* CountSeeks(SDL_RWops* inner, CountingStream& counter)
{
    counter.inner = inner;
    SDL_RWops* stream = SDL_AllocRW();
    stream->hidden.unknown.data1 = &counter;
    stream->size = [](SDL_RWops* s) {
        return SDL_RWsize(static_cast<CountingStream*>(s->hidden.unknown.data1)->inner);
    };
    stream->seek = [](SDL_RWops* s, Sint64 offset, int whence) {
        auto* c = static_cast<CountingStream*>(s->hidden.unknown.data1);
        ++c->seeks;
        return SDL_RWseek(c->inner, offset, whence);
    };
    stream->read = [](SDL_RWops* s, void* buffer, size_t size, size_t count) {
        return SDL_RWread(static_cast<CountingStream*>(s->hidden.unknown.data1)->inner, buffer, size, count);
    };
    stream->write = [](SDL_RWops*, const void*, size_t, size_t) { return size_t(0); };
    stream->close = [](SDL_RWops* s) {
        SDL_RWclose(static_cast<CountingStream*>(s->hidden.unknown.data1)->inner);
        SDL_FreeRW(s);
        return 0;
    };
    return stream;
}

class OggDecoderTest : public ::testing::Test {
protected:
    // Encoding is slow, so both tones are made once per suite: 30000 stereo frames (60000 samples)
    // and 20000 mono frames (40000 samples once doubled).
    static void SetUpTestSuite()
    {
        stereo = new Bytes(EncodeOgg(2, 22050, Tone(2, 30000)));
        mono = new Bytes(EncodeOgg(1, 22050, Tone(1, 20000)));
    }
    static void TearDownTestSuite()
    {
        delete stereo;
        delete mono;
    }
    static Bytes* stereo;
    static Bytes* mono;
};
Bytes* OggDecoderTest::stereo = nullptr;
Bytes* OggDecoderTest::mono = nullptr;

// Only the left channel is expected to be loud, which checks that the channels keep their order.
// Asking for 70000 samples proves the decoder stops at 60000.
TEST_F(OggDecoderTest, StereoFromAFileAndMonoDoubled)
{
    std::string path = WriteTestFile("stereo.ogg", *stereo);
    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(SDL_RWFromFile(path.c_str(), "rb")));
    EXPECT_EQ(decoder.SampleCount(), 60000u);
    std::vector<int16_t> all = ReadAll(decoder, 70000);
    ASSERT_EQ(all.size(), 60000u);
    int loudLeft = 0, loudRight = 0;
    for (size_t i = 0; i < all.size(); i += 2) {
        loudLeft = std::max(loudLeft, std::abs(int(all[i])));
        loudRight = std::max(loudRight, std::abs(int(all[i + 1])));
    }
    EXPECT_GT(loudLeft, 12000); // the tone is at half scale, about 16384
    EXPECT_LT(loudRight, 2000);

    OggDecoder monoDecoder;
    ASSERT_TRUE(monoDecoder.Open(StreamOf(*mono)));
    EXPECT_EQ(monoDecoder.SampleCount(), 40000u);
    std::vector<int16_t> doubled = ReadAll(monoDecoder, 40001);
    ASSERT_EQ(doubled.size(), 40000u);
    int loud = 0;
    for (size_t i = 0; i < doubled.size(); i += 2) {
        // A mono source must give identical left and right values in every frame.
        ASSERT_EQ(doubled[i], doubled[i + 1]) << i;
        loud = std::max(loud, std::abs(int(doubled[i])));
    }
    EXPECT_GT(loud, 12000);
}

// The reference decode supplies the expected samples. After the first read sets the seek count,
// seeking to exactly where the last read ended must not reach the stream at all.
TEST_F(OggDecoderTest, SeeksOnlyWhenItMustAndLandsOnTheSameSamples)
{
    OggDecoder reference;
    ASSERT_TRUE(reference.Open(StreamOf(*stereo)));
    std::vector<int16_t> all = ReadAll(reference, 60000);

    CountingStream counter;
    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(CountSeeks(StreamOf(*stereo), counter)));
    decoder.Seek(0);
    std::vector<int16_t> part(4096);
    ASSERT_EQ(decoder.ReadSamples(part.data(), 4096), 0u);
    int seeksAfterFirstRead = counter.seeks;
    for (uint32_t position = 4096; position < 40000; position += 4096) {
        decoder.Seek(position); // where the last read stopped
        ASSERT_EQ(decoder.ReadSamples(part.data(), 4096), 0u);
        ASSERT_TRUE(std::equal(part.begin(), part.end(), all.begin() + position)) << position;
    }
    EXPECT_EQ(counter.seeks, seeksAfterFirstRead);

    decoder.Seek(12345); // odd: the frame it is in
    ASSERT_EQ(decoder.ReadSamples(part.data(), 100), 0u);
    // Sample 12345 lies in the frame that starts at 12344.
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 100, all.begin() + 12344));
}

TEST(OggDecoder, DamagedStreamsStillDecode)
{
    // 5 x 22050 stereo frames is 220500 samples, that is 5 x 44100.
    const Bytes whole = EncodeOgg(2, 22050, Noisy(2, 5 * 22050));
    const Bytes* stereo = &whole;
    // Cut in the middle: the sound ends where the last whole page ends.
    Bytes cut(stereo->begin(), stereo->begin() + stereo->size() / 2);
    OggDecoder truncated;
    ASSERT_TRUE(truncated.Open(StreamOf(cut)));
    EXPECT_GT(truncated.SampleCount(), 0u);
    EXPECT_LT(truncated.SampleCount(), 5 * 44100u);
    std::vector<int16_t> delivered = ReadAll(truncated, 5 * 44100);
    // The count reported after truncation must match what is actually delivered.
    EXPECT_EQ(delivered.size(), truncated.SampleCount());

    // A page missing from the middle is a hole: decoding goes on after it.
    std::vector<size_t> pages;
    // Every "OggS" capture pattern marks the offset of a page.
    for (size_t i = 0; i + 4 <= stereo->size(); ++i)
        if (std::memcmp(stereo->data() + i, "OggS", 4) == 0)
            pages.push_back(i);
    // At least seven pages keep middle + 1 in range and the removed page well clear of the first
    // pages.
    ASSERT_GT(pages.size(), 6u);
    size_t middle = pages.size() / 2;
    Bytes holed(stereo->begin(), stereo->begin() + pages[middle]);
    // Exactly one whole page is dropped, page middle; everything before and after it is kept.
    holed.insert(holed.end(), stereo->begin() + pages[middle + 1], stereo->end());
    OggDecoder withHole;
    ASSERT_TRUE(withHole.Open(StreamOf(holed)));
    std::vector<int16_t> afterHole = ReadAll(withHole, 5 * 44100);
    EXPECT_GT(afterHole.size(), 4 * 44100u);
    EXPECT_LE(afterHole.size(), 5 * 44100u);
}

// Two plain-text packets marked as beginning and end of stream are flushed into pages by hand. The
// bytes therefore detect as Ogg even though they hold no Vorbis headers.
TEST_F(OggDecoderTest, NonVorbisStreamIsFatal)
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    unsigned char payload[] = "this is not a vorbis header at all";
    ogg_packet packet{};
    packet.packet = payload;
    // sizeof includes the terminating NUL of the payload string.
    packet.bytes = sizeof payload;
    packet.b_o_s = 1;
    ogg_stream_packetin(&stream, &packet);
    packet.b_o_s = 0;
    packet.e_o_s = 1;
    packet.packetno = 1;
    ogg_stream_packetin(&stream, &packet);
    Bytes file;
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) {
        file.insert(file.end(), page.header, page.header + page.header_len);
        file.insert(file.end(), page.body, page.body + page.body_len);
    }
    ogg_stream_clear(&stream);
    SDL_RWops* probe = StreamOf(file);
    EXPECT_EQ(DetectFormat(probe), kFormatOgg);
    SDL_RWclose(probe);

    // The threadsafe style runs the death test in a freshly started copy of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The predicate accepts any exit status; only the message is checked, so the decoder's report
    // is routed into the stream the matcher reads.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // the report's text goes to standard output
            OggDecoder decoder;
            decoder.Open(StreamOf(file));
        },
        [](int) { return true; }, "Bitstream does not contain any Vorbis data");
}

} // namespace
} // namespace QOR::SoundSystem
