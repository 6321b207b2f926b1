#include "Platform/Theora/TheoraVideoManager.h"

#include "Foundation/Files/FileSystemTestSupport.h"
#include "Platform/Theora/VideoTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace QOR::Platform {
namespace {

using namespace QOR::VideoTest;
using namespace std::chrono_literals;

// Generous: the worker is only ever waited for, never raced against.
constexpr auto kWait = 30s;

std::unique_ptr<VideoByteSource> SourceOf(const Bytes& bytes)
{
    return std::make_unique<VideoMemorySource>(bytes);
}

int RedAt(const TheoraVideoFrame* frame, int x = 0, int y = 0)
{
    return frame->GetBuffer()[size_t(y) * size_t(frame->GetStride()) + size_t(x) * size_t(frame->GetBytesPerPixel())];
}

// Plays the clip on a clock stepped by the test, frame by frame at the clip's rate, and records the
// frame numbers as they come due; stops when the clip is done. Each frame is checked to be the one
// its grey level says.
struct Playback {
    std::vector<uint64_t> frames;
    std::vector<double> times;
    int doneTransitions = 0;
    int steps = 0;
};

Playback PlayThrough(TheoraVideoManager& manager, TheoraVideoClip& clip, float step, int maxSteps = 400,
                     bool checkPictures = true)
{
    Playback result;
    bool wasDone = clip.IsDone();
    clip.Play();
    for (int i = 0; i < maxSteps; ++i) {
        clip.WaitForReadyFrames(clip.GetPrecachedFrameCount(), kWait);
        if (TheoraVideoFrame* frame = clip.GetNextFrame()) {
            result.frames.push_back(frame->GetFrameNumber());
            result.times.push_back(clip.GetTimePosition());
            if (checkPictures) {
                EXPECT_NEAR(RedAt(frame), GreyRgbOf(int(frame->GetFrameNumber())), 3) << "frame " << frame->GetFrameNumber();
            }
            clip.PopFrame();
        }
        const bool done = clip.IsDone();
        if (done && !wasDone)
            ++result.doneTransitions;
        wasDone = done;
        if (done)
            break;
        manager.Update(step);
        ++result.steps;
    }
    return result;
}

TEST(TheoraVideoClipThreads, FramesArriveInOrderAtTheClipsRateAndTheEndComesOnce)
{
    TheoraVideoManager manager;
    ASSERT_EQ(manager.GetNumWorkerThreads(), 1);
    std::string error;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(EncodeClip({}).File()), "grey", TheoraOutputMode::Rgb, 0, &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->GetWidth(), 32);
    EXPECT_EQ(clip->GetHeight(), 16);
    EXPECT_FLOAT_EQ(clip->GetFPS(), 25.0f);
    EXPECT_TRUE(clip->IsPaused());

    // 1/25 s is a little short as a float: every frame must still come on its own step.
    const Playback played = PlayThrough(manager, *clip, 1.0f / 25.0f);
    ASSERT_EQ(played.frames.size(), 10u);
    for (uint64_t i = 0; i < 10; ++i) {
        EXPECT_EQ(played.frames[i], i);
        EXPECT_NEAR(played.times[i], double(i) / 25.0, 1e-4) << "frame " << i << " came on its own step";
    }
    // The last frame is shown for its whole duration before the clip is done.
    EXPECT_EQ(played.steps, 10);
    EXPECT_EQ(played.doneTransitions, 1);
    EXPECT_EQ(clip->GetDroppedFrameCount(), 0u);
    EXPECT_FALSE(clip->HasFailed());
    for (int i = 0; i < 5; ++i) {
        manager.Update(0.5f);
        EXPECT_TRUE(clip->IsDone()) << "done stays done";
        EXPECT_EQ(clip->GetNextFrame(), nullptr);
    }
}

TEST(TheoraVideoClipThreads, HalfStepsShowEachFrameOnlyWhenItsTimeComes)
{
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(EncodeClip({.fpsNumerator = 10}).File()), "grey");
    ASSERT_NE(clip, nullptr);
    clip->Play();
    ASSERT_TRUE(clip->WaitForReadyFrames(4, kWait));
    ASSERT_NE(clip->GetNextFrame(), nullptr);
    clip->PopFrame();
    manager.Update(0.05f);
    EXPECT_EQ(clip->GetNextFrame(), nullptr) << "frame 1 is due at 0.1 s";
    manager.Update(0.05f);
    TheoraVideoFrame* frame = clip->GetNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFrameNumber(), 1u);
    EXPECT_DOUBLE_EQ(frame->GetTimeToDisplay(), 0.1);
    EXPECT_EQ(clip->GetNextFrame(), frame) << "asking again gives the same frame until it is popped";
}

TEST(TheoraVideoClipThreads, PauseStopsTheClockAndLateFramesAreDropped)
{
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(EncodeClip({.fpsNumerator = 10, .frames = 20}).File()), "grey");
    ASSERT_NE(clip, nullptr);
    manager.Update(1.0f);
    EXPECT_EQ(clip->GetTimePosition(), 0.0) << "a clip that was never played keeps its clock at 0";

    clip->Play();
    ASSERT_TRUE(clip->WaitForReadyFrames(4, kWait));
    manager.Update(0.25f);
    // Frames 0 and 1 are late: the newest due frame is shown and they are passed over.
    TheoraVideoFrame* frame = clip->GetNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFrameNumber(), 2u);
    EXPECT_EQ(clip->GetDroppedFrameCount(), 2u);
    clip->PopFrame();

    clip->Pause();
    EXPECT_TRUE(clip->IsPaused());
    for (int i = 0; i < 10; ++i)
        manager.Update(1.0f);
    EXPECT_DOUBLE_EQ(clip->GetTimePosition(), 0.25f);
    ASSERT_TRUE(clip->WaitForReadyFrames(4, kWait));
    EXPECT_EQ(clip->GetNextFrame(), nullptr) << "frame 3 waits for 0.3 s, which a paused clock never reaches";

    clip->Play();
    manager.Update(0.05f);
    frame = clip->GetNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFrameNumber(), 3u);
}

TEST(TheoraVideoClipThreads, StopRewindsAndADoneClipPlaysAgainOnlyWhenRestarted)
{
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(EncodeClip({.frames = 6}).File()), "grey");
    ASSERT_NE(clip, nullptr);
    clip->Play();
    ASSERT_TRUE(clip->WaitForReadyFrames(4, kWait));
    manager.Update(0.1f);
    ASSERT_NE(clip->GetNextFrame(), nullptr);

    clip->Stop();
    EXPECT_TRUE(clip->IsPaused());
    EXPECT_EQ(clip->GetTimePosition(), 0.0);
    EXPECT_FALSE(clip->IsDone());
    ASSERT_TRUE(clip->WaitForReadyFrames(4, kWait));
    TheoraVideoFrame* frame = clip->GetNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFrameNumber(), 0u) << "stopped clips start from their first frame";

    Playback first = PlayThrough(manager, *clip, 1.0f / 25.0f);
    EXPECT_EQ(first.frames.size(), 6u);
    ASSERT_TRUE(clip->IsDone());
    // Resuming every paused video plays this one too: an ended clip must not come back by itself.
    clip->Pause();
    clip->Play();
    manager.Update(0.1f);
    EXPECT_TRUE(clip->IsDone());
    EXPECT_EQ(clip->GetNextFrame(), nullptr);
    clip->Restart();
    Playback second = PlayThrough(manager, *clip, 1.0f / 25.0f);
    EXPECT_EQ(second.frames, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(second.doneTransitions, 1);

    // Restart keeps playing from the first frame.
    clip->Play();
    clip->Restart();
    EXPECT_FALSE(clip->IsPaused());
    ASSERT_TRUE(clip->WaitForReadyFrames(1, kWait));
    ASSERT_NE(clip->GetNextFrame(), nullptr);
    EXPECT_EQ(clip->GetNextFrame()->GetFrameNumber(), 0u);
}

TEST(TheoraVideoClipThreads, LoopingClipGoesOnOverARunningClockAndNeverEnds)
{
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(EncodeClip({.frames = 4}).File()), "grey", TheoraOutputMode::Rgb, 2);
    ASSERT_NE(clip, nullptr);
    clip->SetAutoRestart(true);
    EXPECT_TRUE(clip->GetAutoRestart());
    const Playback played = PlayThrough(manager, *clip, 1.0f / 25.0f, 12);
    EXPECT_EQ(played.frames, (std::vector<uint64_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    for (size_t i = 0; i < played.times.size(); ++i)
        EXPECT_NEAR(played.times[i], double(i) / 25.0, 1e-4);
    EXPECT_EQ(played.doneTransitions, 0);

    // Unlooped again, it ends after its current pass.
    clip->SetAutoRestart(false);
    const Playback rest = PlayThrough(manager, *clip, 1.0f / 25.0f);
    EXPECT_EQ(rest.doneTransitions, 1);
    EXPECT_LE(rest.frames.size(), 8u);
}

TEST(TheoraVideoClipThreads, LoopingSetAfterTheWorkerMetTheEndStillLoops)
{
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(EncodeClip({.frames = 2}).File()), "grey");
    ASSERT_NE(clip, nullptr);
    // Both frames are decoded and the end seen before anything plays.
    ASSERT_FALSE(clip->WaitForReadyFrames(4, kWait));
    clip->SetAutoRestart(true);
    const Playback played = PlayThrough(manager, *clip, 1.0f / 25.0f, 6);
    EXPECT_EQ(played.frames, (std::vector<uint64_t>{0, 1, 0, 1, 0, 1}));
}

TEST(TheoraVideoClipThreads, SoundTrackIsSkipped)
{
    const EncodedClip encoded = EncodeClip({.frames = 12, .withSound = true});
    TheoraVideoManager manager;
    std::string error;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(encoded.File()), "with sound", TheoraOutputMode::Rgb, 0, &error);
    ASSERT_NE(clip, nullptr) << error;
    const Playback played = PlayThrough(manager, *clip, 1.0f / 25.0f);
    EXPECT_EQ(played.frames.size(), 12u);
    EXPECT_EQ(played.doneTransitions, 1);
    EXPECT_FALSE(clip->HasFailed());
}

TEST(TheoraVideoClipThreads, DamagedDataStopsTheClipAfterItsLastGoodFrame)
{
    EncodedClip encoded = EncodeClip({.frames = 10});
    // Frame 5's packet made to look like a header: the decoder refuses it.
    Page& page = encoded.pages[encoded.headerPages + 5];
    page[BodyOffset(page)] |= 0x80;
    FixChecksum(page);
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(encoded.File()), "damaged");
    ASSERT_NE(clip, nullptr);
    const Playback played = PlayThrough(manager, *clip, 1.0f / 25.0f);
    EXPECT_EQ(played.frames, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(played.doneTransitions, 1);
    EXPECT_TRUE(clip->HasFailed());
    EXPECT_FALSE(clip->GetError().empty());

    // Stopped and played again, it shows the good frames again and stops at the same place.
    clip->Stop();
    EXPECT_FALSE(clip->HasFailed());
    EXPECT_EQ(PlayThrough(manager, *clip, 1.0f / 25.0f).frames.size(), 5u);
}

TEST(TheoraVideoClipThreads, LostPageIsSkippedAndLaterFramesKeepTheirTimes)
{
    EncodedClip encoded = EncodeClip({.frames = 10});
    // A byte changed without mending the checksum: Ogg drops frame 4's page.
    encoded.pages[encoded.headerPages + 4].back() ^= 0xFF;
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(encoded.File()), "lost page");
    ASSERT_NE(clip, nullptr);
    // Inter frames after the gap may show blocks of the wrong picture until the next key frame, so
    // only their numbers and times are checked.
    const Playback played = PlayThrough(manager, *clip, 1.0f / 25.0f, 400, false);
    EXPECT_EQ(played.frames, (std::vector<uint64_t>{0, 1, 2, 3, 5, 6, 7, 8, 9}));
    for (size_t i = 0; i < played.frames.size(); ++i)
        EXPECT_NEAR(played.times[i], double(played.frames[i]) / 25.0, 1e-4);
    EXPECT_EQ(played.doneTransitions, 1);
}

TEST(TheoraVideoClipThreads, ClipCutShortPlaysWhatItHas)
{
    const EncodedClip encoded = EncodeClip({.frames = 10});
    Bytes file;
    for (size_t i = 0; i < encoded.headerPages + 6; ++i)
        file.insert(file.end(), encoded.pages[i].begin(), encoded.pages[i].end());
    const Page& half = encoded.pages[encoded.headerPages + 6];
    file.insert(file.end(), half.begin(), half.begin() + long(half.size() / 2));

    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(file), "cut");
    ASSERT_NE(clip, nullptr);
    const Playback played = PlayThrough(manager, *clip, 1.0f / 25.0f);
    EXPECT_EQ(played.frames, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(played.doneTransitions, 1);
    EXPECT_FALSE(clip->HasFailed());
}

TEST(TheoraVideoClipThreads, ClipsShareTheWorkerAndDieWhileItDecodes)
{
    TheoraVideoManager manager;
    const Bytes small = EncodeClip({.frames = 8}).File();
    const Bytes large = EncodeClip({.width = 320, .height = 240, .frames = 30}).File();
    TheoraVideoClip* a = manager.CreateVideoClip(SourceOf(small), "a");
    TheoraVideoClip* b = manager.CreateVideoClip(SourceOf(small), "b", TheoraOutputMode::Rgba);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Clips created and destroyed at once, while the worker is busy with them.
    for (int i = 0; i < 20; ++i) {
        TheoraVideoClip* doomed = manager.CreateVideoClip(SourceOf(large), "doomed");
        ASSERT_NE(doomed, nullptr);
        doomed->Play();
        if (i % 2 == 0)
            doomed->WaitForReadyFrames(1, kWait);
        manager.DestroyVideoClip(doomed);
    }
    EXPECT_EQ(manager.GetClipCount(), 2u);
    manager.DestroyVideoClip(nullptr);

    a->Play();
    b->Play();
    std::vector<uint64_t> seenA, seenB;
    for (int step = 0; step < 40 && !(a->IsDone() && b->IsDone()); ++step) {
        a->WaitForReadyFrames(4, kWait);
        b->WaitForReadyFrames(4, kWait);
        for (auto [clip, seen] : {std::pair{a, &seenA}, std::pair{b, &seenB}})
            if (TheoraVideoFrame* frame = clip->GetNextFrame()) {
                seen->push_back(frame->GetFrameNumber());
                EXPECT_NEAR(RedAt(frame), GreyRgbOf(int(frame->GetFrameNumber())), 3);
                clip->PopFrame();
            }
        manager.Update(1.0f / 25.0f);
    }
    const std::vector<uint64_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(seenA, all);
    EXPECT_EQ(seenB, all);
    // The manager goes with a clip still open: its worker is joined and the clips freed.
}

// The failures an opening can meet, each refused with a reason and no clip.
TEST(TheoraVideoOpen, UnusableFilesAreRefusedWithTheirReason)
{
    const EncodedClip encoded = EncodeClip({});
    auto patchedHeader = [&](size_t at, uint64_t value, int bytes) {
        EncodedClip copy = encoded;
        Page& first = copy.pages[0];
        for (int i = 0; i < bytes; ++i)
            first[BodyOffset(first) + at + size_t(i)] = uint8_t(value >> (8 * (bytes - 1 - i)));
        FixChecksum(first);
        return copy.File();
    };
    Bytes garbage(5000);
    uint32_t state = 7;
    for (uint8_t& byte : garbage)
        byte = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    Bytes cutInHeaders;
    for (size_t i = 0; i + 1 < encoded.headerPages; ++i)
        cutInHeaders.insert(cutInHeaders.end(), encoded.pages[i].begin(), encoded.pages[i].end());
    // A sound-only file: the clip's sound stream with its video pages taken out.
    const EncodedClip withSound = EncodeClip({.frames = 3, .withSound = true});
    Bytes soundOnly;
    for (const Page& page : withSound.pages) {
        ogg_page view{const_cast<uint8_t*>(page.data()), 27 + long(page[26]), nullptr, 0};
        if (ogg_page_serialno(&view) != 1001)
            soundOnly.insert(soundOnly.end(), page.begin(), page.end());
    }

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"sound only", soundOnly},
        {"headers cut short", cutInHeaders},
        {"0 x 0 picture", patchedHeader(14, 0, 6)},
        {"0 pixels wide", patchedHeader(14, 0, 3)},
        {"no frame rate", patchedHeader(22, 0, 4)},
        {"a frame a million pixels wide", patchedHeader(10, 0xFFFF, 2)},
    };
    TheoraVideoManager manager(0);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(manager.CreateVideoClip(SourceOf(c.file), c.name, TheoraOutputMode::Rgb, 0, &error), nullptr) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    EXPECT_EQ(manager.GetClipCount(), 0u);

    std::string error;
    EXPECT_EQ(manager.CreateVideoClip(QOR::FileTests::MakeTestFolder() + "/missing.ogv", TheoraOutputMode::Rgb, 0, &error),
              nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(manager.CreateVideoClip(nullptr, "no source"), nullptr);
}

// A named pipe under a video's name is refused as it is opened, never waited on for a writer (the
// game would stand still until one came). Should the opening wait, a writer comes and goes to let it
// return, and the clip is then refused for its empty data instead.
TEST(TheoraVideoOpen, ANamedPipeIsRefusedWithoutWaiting)
{
    const std::string pipe = QOR::FileTests::MakeTestFolder() + "/pipe.ogv";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TheoraVideoManager manager(0);
    std::string error;
    auto opened = std::async(std::launch::async,
        [&] { return manager.CreateVideoClip(pipe, TheoraOutputMode::Rgb, 0, &error) == nullptr; });
    while (opened.wait_for(10ms) != std::future_status::ready) {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(opened.get());
    EXPECT_EQ(error, "the video file cannot be opened");
}

TEST(TheoraVideoOpen, ClipWithHeadersOnlyOpensAndEndsWithoutAFrame)
{
    const EncodedClip encoded = EncodeClip({});
    Bytes headers;
    for (size_t i = 0; i < encoded.headerPages; ++i)
        headers.insert(headers.end(), encoded.pages[i].begin(), encoded.pages[i].end());
    TheoraVideoManager manager(0);
    TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(headers), "headers only");
    ASSERT_NE(clip, nullptr);
    clip->Play();
    EXPECT_FALSE(clip->WaitForReadyFrames(1, kWait));
    EXPECT_EQ(clip->GetNextFrame(), nullptr);
    EXPECT_TRUE(clip->IsDone());
    // Looping an empty clip must not spin for ever.
    clip->SetAutoRestart(true);
    manager.Update(0.1f);
    EXPECT_TRUE(clip->IsDone());
}

TEST(TheoraVideoOpen, ClipOpensFromAFileAndWithoutAWorkerDecodesInUpdate)
{
    const std::string path = QOR::FileTests::MakeTestFolder() + "/intro.ogv";
    const Bytes file = EncodeClip({.frames = 5}).File();
    QOR::FileTests::WriteBytes(path, std::string(file.begin(), file.end()));
    TheoraVideoManager manager(0);
    EXPECT_EQ(manager.GetNumWorkerThreads(), 0);
    TheoraVideoClip* clip = manager.CreateVideoClip(path);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetName(), path);
    clip->Play();
    manager.Update(0.0f);
    EXPECT_EQ(clip->GetReadyFrameCount(), 4);
    std::vector<uint64_t> frames;
    for (int i = 0; i < 10 && !clip->IsDone(); ++i) {
        if (TheoraVideoFrame* frame = clip->GetNextFrame()) {
            frames.push_back(frame->GetFrameNumber());
            clip->PopFrame();
        }
        manager.Update(1.0f / 25.0f);
    }
    EXPECT_EQ(frames, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(clip->IsDone());
    manager.DestroyVideoClip(clip);
    EXPECT_EQ(manager.GetClipCount(), 0u);
}

// Pure colours in Y'CbCr, limited range.
struct YCbCr {
    uint8_t y, cb, cr;
};
constexpr YCbCr kRed{81, 90, 240};
constexpr YCbCr kBlue{41, 240, 110};
constexpr YCbCr kGreen{145, 54, 34};

TEST(TheoraVideoPictures, EveryPixelFormatAndLayoutShowsTheCroppedPictureInRgbOrder)
{
    // The picture sits at (8, 4) in a larger frame whose border is green; its left half is red, its
    // right half blue. Only the picture may reach the output, in R, G, B(, A) byte order.
    const ClipOptions base{.width = 40, .height = 24, .picX = 8, .picY = 4, .frames = 2};
    const FrameFill fill = [&](int, int x, int y, uint8_t& l, uint8_t& cb, uint8_t& cr) {
        const bool inside = x >= base.picX && x < base.picX + base.width && y >= base.picY && y < base.picY + base.height;
        const YCbCr colour = !inside ? kGreen : (x < base.picX + base.width / 2 ? kRed : kBlue);
        l = colour.y;
        cb = colour.cb;
        cr = colour.cr;
    };
    for (th_pixel_fmt format : {TH_PF_420, TH_PF_422, TH_PF_444})
        for (TheoraOutputMode mode : {TheoraOutputMode::Rgb, TheoraOutputMode::Rgba}) {
            ClipOptions options = base;
            options.format = format;
            const std::string name = "format " + std::to_string(int(format)) + (mode == TheoraOutputMode::Rgba ? " RGBA" : " RGB");
            TheoraVideoManager manager(0);
            TheoraVideoClip* clip = manager.CreateVideoClip(SourceOf(EncodeClip(options, fill).File()), name, mode);
            ASSERT_NE(clip, nullptr) << name;
            ASSERT_TRUE(clip->WaitForReadyFrames(1, kWait)) << name;
            const TheoraVideoFrame* frame = clip->GetNextFrame();
            ASSERT_NE(frame, nullptr) << name;
            ASSERT_EQ(frame->GetWidth(), 40);
            ASSERT_EQ(frame->GetHeight(), 24);
            const int bpp = mode == TheoraOutputMode::Rgba ? 4 : 3;
            ASSERT_EQ(frame->GetBytesPerPixel(), bpp);
            ASSERT_EQ(frame->GetStride(), 40 * bpp);
            int wrong = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 40; ++x) {
                    // Block edges blur a little; the colours must be plain away from the seams.
                    if (x >= 18 && x < 22)
                        continue;
                    const uint8_t* p = frame->GetBuffer() + size_t(y) * frame->GetStride() + size_t(x) * bpp;
                    const bool red = x < 20;
                    const bool right = red ? (p[0] > 200 && p[1] < 50 && p[2] < 50) : (p[0] < 50 && p[1] < 50 && p[2] > 200);
                    const bool opaque = bpp == 3 || p[3] == 255;
                    if (!right || !opaque)
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0) << name;
        }
}

} // namespace
} // namespace QOR::Platform
