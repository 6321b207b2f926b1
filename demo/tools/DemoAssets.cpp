#include "DemoAssets.h"

#include "AssetFiles.h"
#include "Cursors.h"
#include "FontRaster.h"
#include "Sounds.h"
#include "Video.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace QorDemo {

Canvas CursorPicture(const std::string& name);

std::string DefaultFontPath()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::string SerifFontPath()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
}

namespace {
std::string DataRoot(const std::string& work)
{
    return work + "/" + kDataRootFolder + "/";
}
} // namespace

bool GenerateSounds(const std::string& work, std::string& error)
{
    const std::string root = DataRoot(work) + "sounds/";
    return WriteWav(root + "click.wav", MakeClick(), error) && WriteOggVorbis(root + "pickup.ogg", MakePickup(), 0.4f, error)
        && WriteWav(root + "found.wav", MakeFound(), error) && WriteOggVorbis(root + "door_creak.ogg", MakeDoorCreak(), 0.4f, error)
        && WriteOggVorbis(root + "hint.ogg", MakeHint(), 0.4f, error) && WriteWav(root + "sparkle.wav", MakeSparkle(), error)
        && WriteOggVorbis(root + "achievement.ogg", MakeAchievement(), 0.4f, error)
        && WriteOggVorbis(root + "music/menu.ogg", MakeMusic(0), 0.3f, error)
        && WriteOggVorbis(root + "music/garden.ogg", MakeMusic(1), 0.3f, error)
        && WriteOggVorbis(root + "music/library.ogg", MakeMusic(2), 0.3f, error);
}

bool GenerateVideo(const std::string& work, std::string& error)
{
    FontFace serif;
    if (!serif.Open(SerifFontPath(), error))
        return false;
    // Two seconds: a lantern lights up and the engine's name fades in under it.
    const int width = 320, height = 180, fps = 15, frames = 30;
    return WriteTheoraVideo(DataRoot(work) + "video/intro.ogv", width, height, fps, frames,
        [&serif](Canvas& c, int i) {
            const float t = float(i) / float(frames - 1);
            c.VerticalGradient(Hex(0x05060c), Hex(0x141a30));
            const float light = std::min(1.0f, t * 1.6f);
            c.Glow(160, 70, 30 + 90 * light, Hex(0xffd070, 0.7f * light));
            c.Line(160, 0, 160, 40, 2, Hex(0x606060));
            c.RoundRect(146, 40, 174, 96, 6, Mix(Hex(0x403020), Hex(0xffe0a0), light));
            c.RoundRectOutline(146, 40, 174, 96, 6, 2, Hex(0x2a2a2a));
            serif.DrawCentered(c, 160, 140, "QOR", 34, Hex(0xf4d58d, std::clamp(t * 2.0f - 0.6f, 0.0f, 1.0f)));
        },
        error);
}

bool GenerateCursors(const std::string& work, std::string& error)
{
    // The arrow points with its tip, the hand with its finger.
    return WriteCursorFile(DataRoot(work) + "hardwarecursors/default_cursor.cur", CursorPicture("default_cursor"), 1, 1, error)
        && WriteCursorFile(DataRoot(work) + "hardwarecursors/hand_cursor.cur", CursorPicture("hand_cursor"), 14, 2, error);
}

bool GenerateFonts(const std::string& work, std::string& error)
{
    struct FontSpec {
        const char* name;
        std::string file;
        int size;
    };
    const FontSpec fonts[] = {
        {"main", DefaultFontPath(), 26},
        {"small", DefaultFontPath(), 20},
        {"title", SerifFontPath(), 44},
    };
    for (const FontSpec& spec : fonts) {
        FontFace face;
        if (!face.Open(spec.file, error))
            return false;
        Canvas picture(1, 1);
        std::string metrics;
        if (!face.Bake(spec.size, DemoFontCharacters(), picture, metrics, error))
            return false;
        const std::string base = DataRoot(work) + "fonts/" + spec.name;
        if (!WritePng(base + ".png", picture, error) || !WriteText(base + ".font", metrics, error))
            return false;
    }
    return true;
}

namespace {
// Copies a section whose text counts (CDATA, a comment, an instruction) whole when one starts at i.
bool CopyVerbatimSection(const std::string& text, size_t& i, std::string& out)
{
    static const std::pair<const char*, const char*> kSections[] = {{"<![CDATA[", "]]>"}, {"<!--", "-->"}, {"<?", "?>"}};
    for (const auto& [open, close] : kSections) {
        if (text.compare(i, std::strlen(open), open) != 0)
            continue;
        const size_t end = text.find(close, i);
        const size_t stop = end == std::string::npos ? text.size() : end + std::strlen(close);
        out.append(text, i, stop - i);
        i = stop;
        return true;
    }
    return false;
}
} // namespace

std::string CompactTaggedText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (CopyVerbatimSection(text, i, out))
            continue;
        out.push_back(text[i]);
        if (text[i++] != '>')
            continue;
        // White space alone between two tags is indentation.
        size_t j = i;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r'))
            ++j;
        if (j < text.size() && text[j] == '<')
            i = j;
    }
    return out;
}

bool InstallContent(const std::string& content, const std::string& work, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    if (!fs::is_directory(content, code)) {
        error = "no content folder at " + content;
        return false;
    }
    for (fs::recursive_directory_iterator it(content, code), end; it != end && !code; it.increment(code)) {
        if (!it->is_regular_file())
            continue;
        const fs::path relative = fs::relative(it->path(), content, code);
        const std::string target = (fs::path(work) / relative).string();
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            error = "cannot read " + it->path().string();
            return false;
        }
        std::string bytes = text.str();
        if (it->path().extension() == ".xml")
            bytes = CompactTaggedText(bytes);
        if (!WriteText(target, bytes, error))
            return false;
    }
    if (code) {
        error = "cannot list " + content + ": " + code.message();
        return false;
    }
    return true;
}

bool GenerateAll(const std::string& content, const std::string& work, std::string& error)
{
    return InstallContent(content, work, error) && GeneratePictures(work, error) && GenerateOverlayPictures(work, error)
        && GenerateSounds(work, error) && GenerateVideo(work, error) && GenerateCursors(work, error)
        && GenerateFonts(work, error);
}

} // namespace QorDemo
