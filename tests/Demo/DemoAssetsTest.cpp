// The demo's generated assets read back through the engine's own readers: the image decoder, the
// font metrics, the sound decoders, the Theora player and the ".cur" reader.
#include "DemoTestSupport.h"
#include "FontRaster.h"

#include "Foundation/Image/ImageDecoder.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Sound/SoundDecoder.h"
#include "GameText/FontMetrics.h"
#include "Platform/CursorFile.h"
#include "Platform/Theora/TheoraVideoManager.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>

namespace QOR {
namespace {

using DemoTest::DemoFolder;

struct Decoded {
    uint32_t result = 0;
    ImageData image;
    ~Decoded() { ReleaseImageData(image, nullptr); }
};

std::unique_ptr<Decoded> Decode(const std::string& path)
{
    auto decoded = std::make_unique<Decoded>();
    decoded->result = DecodeImage(decoded->image, path.c_str(), 0, nullptr);
    return decoded;
}

uint8_t AlphaAt(const ImageData& image, int x, int y)
{
    return image.pixels[(size_t(y) * image.textureWidth + size_t(x)) * image.bytesPerPixel + 3];
}

using DemoPictures = DemoFolder;

TEST_F(DemoPictures, EveryPictureDecodesAndCutOutsAreTransparentAroundTheirShape)
{
    std::string error;
    ASSERT_TRUE(QorDemo::GeneratePictures(work, error)) << error;
    ASSERT_TRUE(QorDemo::GenerateOverlayPictures(work, error)) << error;

    const std::vector<std::string> pictures = FilesUnder("", {".png", ".jpg"});
    ASSERT_GE(pictures.size(), 45u);
    for (const std::string& path : pictures) {
        const auto decoded = Decode(path);
        EXPECT_EQ(decoded->result, 0u) << path;
        EXPECT_GT(decoded->image.width, 0u) << path;
        EXPECT_GT(decoded->image.height, 0u) << path;
    }

    // The pause overlay finds every picture it loads, and the German copies beside them.
    for (const char* folder : {"data/", "DataLocal/de/"}) {
        EXPECT_TRUE(std::filesystem::exists(work + "/" + folder + "ps_bg.png")) << folder;
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 2; ++s)
                EXPECT_TRUE(std::filesystem::exists(work + "/" + folder + "ps_button" + std::to_string(b) + std::to_string(s) + ".png"));
    }
    EXPECT_TRUE(std::filesystem::exists(work + "/data/white.jpg"));
    EXPECT_TRUE(std::filesystem::exists(work + "/data/loading.png"));

    // Backgrounds fill the design size; hidden objects and items are cut out: clear at the corner,
    // solid in the middle, so that pixel picking finds them only on their shape.
    const auto garden = Decode(DataRoot() + "images/garden/background.jpg");
    EXPECT_EQ(garden->image.width, 1542u);
    EXPECT_EQ(garden->image.height, 1024u);
    for (const char* name : {"library/book", "library/candle", "library/feather", "library/hourglass", "library/teacup",
                             "desk/key", "items/key", "hall/library_door"}) {
        const auto cut = Decode(DataRoot() + "images/" + name + ".png");
        ASSERT_EQ(cut->result, 0u) << name;
        ASSERT_EQ(cut->image.bytesPerPixel, 4u) << name;
        EXPECT_EQ(AlphaAt(cut->image, 0, int(cut->image.height) - 1), 0) << name;
        uint32_t opaque = 0;
        for (uint32_t y = 0; y < cut->image.height; ++y)
            for (uint32_t x = 0; x < cut->image.width; ++x)
                opaque += AlphaAt(cut->image, int(x), int(y)) == 255;
        EXPECT_GT(opaque, cut->image.width * cut->image.height / 10) << name;
    }
}

using DemoFonts = DemoFolder;

TEST_F(DemoFonts, MetricsReadByTheEngineFitTheirPictureAndMeasureText)
{
    std::string error;
    ASSERT_TRUE(QorDemo::GenerateFonts(work, error)) << error;
    for (const char* name : {"main", "small", "title"}) {
        SCOPED_TRACE(name);
        const auto picture = Decode(DataRoot() + "fonts/" + name + ".png");
        ASSERT_EQ(picture->result, 0u);
        FontMetrics metrics;
        ASSERT_TRUE(metrics.Parse(ReadAll(DataRoot() + "fonts/" + name + ".font")));
        EXPECT_EQ(int(metrics.GlyphCount()), metrics.DeclaredGlyphCount());
        EXPECT_GT(metrics.LineHeight(), 10.0f);
        EXPECT_EQ(metrics.LetterOverlap(), 0.0f);
        // Every glyph lies inside the picture and is one line high.
        for (char32_t c : QorDemo::DemoFontCharacters()) {
            const Glyph& glyph = metrics.FindGlyph(char16_t(c));
            EXPECT_EQ(glyph.code, char16_t(c)) << "no glyph for " << unsigned(c);
            EXPECT_LE(glyph.sourceX + glyph.width, float(picture->image.width));
            EXPECT_LE(glyph.sourceY + glyph.height, float(picture->image.height));
            EXPECT_EQ(glyph.height, metrics.LineHeight());
        }
        // German and French texts measure with their own glyphs; a character outside the font
        // falls back on the box of code 127, which has a width.
        EXPECT_GT(metrics.MeasureText(u"Schließen"), metrics.MeasureText(u"Schlie"));
        EXPECT_EQ(metrics.FindGlyph(u'\u4E00').code, FontMetrics::kFallbackCode);
        EXPECT_GT(metrics.FindGlyph(u'\u4E00').width, 0.0f);
        // Wider text measures wider; a space advances the pen.
        EXPECT_GT(metrics.MeasureText(u"New game"), metrics.MeasureText(u"Newgame"));
        EXPECT_GT(metrics.MeasureText(u"WWW"), metrics.MeasureText(u"iii"));
    }
}

using DemoSounds = DemoFolder;

// Interleaved stereo samples of a sound file as the engine decodes it, or -1 when it cannot.
int64_t DecodedSamples(const std::string& path)
{
    SDL_RWops* stream = SDL_RWFromFile(path.c_str(), "rb");
    if (!stream)
        return -1;
    const uint32_t format = SoundSystem::DetectFormat(stream);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    std::unique_ptr<SoundSystem::SoundDecoder> decoder(SoundSystem::CreateDecoder(format));
    if (!decoder) {
        SDL_RWclose(stream);
        return -1;
    }
    if (!decoder->Open(stream)) {
        decoder->Close();
        return -1;
    }
    // Read it all: a file cut short shows here, not in the header.
    std::vector<int16_t> buffer(4096);
    int64_t total = 0;
    while (uint32_t n = decoder->Read(buffer.data(), uint32_t(buffer.size())))
        total += n;
    const int64_t declared = decoder->SampleCount();
    decoder->Close();
    return total == declared ? total : -1;
}

TEST_F(DemoSounds, EveryDescribedSoundDecodesToItsDescribedLength)
{
    std::string error;
    ASSERT_TRUE(QorDemo::GenerateSounds(work, error)) << error;
    ASSERT_TRUE(QorDemo::InstallContent(QOR_DEMO_CONTENT_DIR, work, error)) << error;

    Serializer in;
    ASSERT_TRUE(in.BeginRead(DataRoot() + "sounds.xml"));
    ASSERT_TRUE(in.BeginField("Sounds", nullptr));
    struct Described {
        std::string name, file;
        double duration = 0.0;
    };
    std::vector<Described> described;
    in.ReadList(described, [](Serializer& s, Described& d) {
        if (s.BeginField("Name", nullptr)) {
            d.name = s.ReadString();
            s.EndField();
        }
        if (s.BeginField("Filename", nullptr)) {
            d.file = s.ReadString();
            s.EndField();
        }
        if (s.BeginField("Duration", nullptr)) {
            d.duration = s.ReadDouble();
            s.EndField();
        }
    });
    in.EndField();
    in.End();
    ASSERT_EQ(described.size(), 10u);

    std::map<std::string, bool> generated;
    for (const std::string& path : FilesUnder(std::string(QorDemo::kDataRootFolder) + "/sounds", {".wav", ".ogg"}))
        generated[path.substr(DataRoot().size())] = false;
    for (const Described& d : described) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(generated.count(d.file)) << d.file << " is described but not generated";
        generated[d.file] = true;
        const int64_t samples = DecodedSamples(DataRoot() + d.file);
        ASSERT_GT(samples, 0);
        // Lengths count stereo samples at the device rate, 44100 a second.
        EXPECT_NEAR(double(samples) / 44100.0, d.duration, 0.01);
    }
    for (const auto& [file, used] : generated)
        EXPECT_TRUE(used) << file << " is generated but described nowhere";
}

using DemoVideo = DemoFolder;

TEST_F(DemoVideo, IntroPlaysEveryFrameThroughTheTheoraPlayer)
{
    std::string error;
    ASSERT_TRUE(QorDemo::GenerateVideo(work, error)) << error;
    // Decoded on this thread: the manager has no worker.
    Platform::TheoraVideoManager manager(0);
    std::string reason;
    Platform::TheoraVideoClip* clip = manager.CreateVideoClip(DataRoot() + "video/intro.ogv", Platform::TheoraOutputMode::Rgb, 0, &reason);
    ASSERT_NE(clip, nullptr) << reason;
    EXPECT_EQ(clip->GetWidth(), 320);
    EXPECT_EQ(clip->GetHeight(), 180);
    EXPECT_FLOAT_EQ(clip->GetFPS(), 15.0f);
    clip->Play();
    int frames = 0;
    uint64_t brightest = 0;
    for (int step = 0; step < 400 && !clip->IsDone(); ++step) {
        manager.Update(1.0f / 60.0f);
        clip->WaitForReadyFrames(1, std::chrono::milliseconds(2000));
        if (Platform::TheoraVideoFrame* frame = clip->GetNextFrame()) {
            uint64_t sum = 0;
            const uint8_t* pixels = frame->GetBuffer();
            for (int i = 0; i < frame->GetStride() * frame->GetHeight(); ++i)
                sum += pixels[i];
            brightest = std::max(brightest, sum);
            ++frames;
            clip->PopFrame();
        }
    }
    EXPECT_TRUE(clip->IsDone());
    EXPECT_FALSE(clip->HasFailed()) << clip->GetError();
    EXPECT_EQ(frames + int(clip->GetDroppedFrameCount()), 30);
    // The lantern lights up: the pictures are not black.
    EXPECT_GT(brightest, 320u * 180u * 3u * 8u);
    manager.DestroyVideoClip(clip);
}

using DemoCursors = DemoFolder;

TEST_F(DemoCursors, HardwareCursorsReadWithTheirHotSpotsAndTransparency)
{
    std::string error;
    ASSERT_TRUE(QorDemo::GenerateCursors(work, error)) << error;
    struct Case {
        const char* name;
        int hotX, hotY;
    };
    for (const Case& c : {Case{"default_cursor", 1, 1}, Case{"hand_cursor", 14, 2}}) {
        SCOPED_TRACE(c.name);
        Platform::CursorImage image;
        ASSERT_EQ(Platform::LoadCursorFile(DataRoot() + "hardwarecursors/" + c.name + ".cur", image), Platform::CursorFileError::None);
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 32);
        EXPECT_EQ(image.hotSpotX, c.hotX);
        EXPECT_EQ(image.hotSpotY, c.hotY);
        // The far corner shows the screen; the pixel under the hot spot is part of the cursor.
        EXPECT_EQ(image.pixels[(31 * 32 + 31) * 4 + 3], 0);
        EXPECT_GT(image.pixels[(size_t(c.hotY + 1) * 32 + size_t(c.hotX + 1)) * 4 + 3], 128);
    }
}

} // namespace
} // namespace QOR
