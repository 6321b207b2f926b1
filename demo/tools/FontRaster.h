#pragma once

#include "Canvas.h"

#include <string>

// Text through FreeType: drawn straight into pictures (buttons, logos), and baked into the engine's
// bitmap fonts (a glyph picture and its ".font" metrics).
namespace QorDemo {

std::u32string DecodeUtf8(const std::string& text);

class FontFace {
public:
    FontFace() = default;
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return face_ != nullptr; }

    // Pen advance of the text at a pixel size, kerning included.
    float Measure(const std::string& text, int pixelSize);
    // Draws the text with its baseline at y, starting at x.
    void Draw(Canvas& canvas, float x, float baseline, const std::string& text, int pixelSize, const Rgba& color);
    // Centres the text on (cx, cy): horizontally by its advance, vertically by the ascent and descent.
    void DrawCentered(Canvas& canvas, float cx, float cy, const std::string& text, int pixelSize, const Rgba& color);

    // The engine's bitmap font of `characters` at a pixel size: every glyph's rectangle is one line
    // high (the engine puts each glyph's top on the line's top), white with the coverage as alpha,
    // so that labels tint it; code 127 is a box that stands for every character the font lacks.
    bool Bake(int pixelSize, const std::u32string& characters, Canvas& picture, std::string& metrics, std::string& error);

private:
    bool SetSize(int pixelSize);

    void* library_ = nullptr; // FT_Library
    void* face_ = nullptr;    // FT_Face
    std::string path_;
};

// The characters of the demo's fonts: printable ASCII, Latin-1 and the punctuation its texts use.
std::u32string DemoFontCharacters();

} // namespace QorDemo
