// qor_bake_font <TrueType or OpenType file> <pixel size> <output path without extension>
// Bakes the engine's bitmap font of a font file: <output>.png (white glyphs, coverage as alpha, so
// that labels tint them) and <output>.font (the metrics). The characters are printable ASCII,
// Latin-1 and the common typographic punctuation; code 127 stands for every other character.
#include "AssetFiles.h"
#include "FontRaster.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 4) {
        std::fprintf(stderr, "usage: qor_bake_font <font file> <pixel size> <output path without extension>\n"
                             "  e.g. qor_bake_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 26 mygame/fonts/main\n");
        return 2;
    }
    const int size = std::atoi(arguments[2]);
    if (size < 4 || size > 256) {
        std::fprintf(stderr, "qor_bake_font: the pixel size must lie between 4 and 256, not `%s`\n", arguments[2]);
        return 2;
    }
    std::string error;
    QorDemo::FontFace face;
    if (!face.Open(arguments[1], error)) {
        std::fprintf(stderr, "qor_bake_font: %s\n", error.c_str());
        return 1;
    }
    QorDemo::Canvas picture(1, 1);
    std::string metrics;
    const std::string output = arguments[3];
    if (!face.Bake(size, QorDemo::DemoFontCharacters(), picture, metrics, error) ||
        !QorDemo::WritePng(output + ".png", picture, error) || !QorDemo::WriteText(output + ".font", metrics, error)) {
        std::fprintf(stderr, "qor_bake_font: %s\n", error.c_str());
        return 1;
    }
    std::printf("Wrote %s.png and %s.font\n", output.c_str(), output.c_str());
    return 0;
}
