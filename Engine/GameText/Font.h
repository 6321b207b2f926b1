#pragma once

#include "GameText/FontMetrics.h"
#include "Resources/Resource.h"

#include <string>
#include <string_view>

namespace QOR {

// Fonts live in the data root's "Fonts/" folder. Labels and scripts name them with or without that
// prefix ("main" and "Fonts/main" are one font); the resource name always has it.
//
// The prefix is recognised whatever its case, as content paths below the data root are compared:
// "fonts/main" is the font "main" (read from "<root>fonts/main"), not "Fonts/fonts/main".
std::string FontResourceName(std::string_view fontName);

namespace Resource {

// A bitmap font: one picture holding every glyph (path + ".png") and its metrics text (path +
// ".font"). Measures and draws ranges of UTF-16 text under the current transform.
//
// Threads: Load may run on the loader thread; everything else runs on the main thread. The glyphs
// are read only once the state says they are there (loaded or ready), so a font that is loading,
// failed, freed or never loaded measures 0 and draws nothing.
class Font final : public Resource {
public:
    static constexpr int32_t kType = kTypeFont;
    // Both file names must fit the engine's path buffers with their terminator.
    static constexpr size_t kMaxPathBytes = 1024;

    Font(ResourceManager& manager, std::string path);
    ~Font() override;

    int32_t GetType() const override { return kType; }
    // A loaded font whose picture has reached the GL becomes ready.
    bool IsReady() override;

    // Width of text[begin, end) (see FontMetrics), as soon as the metrics are read.
    float MeasureText(std::u16string_view text, size_t begin, size_t end) const;
    float MeasureText(std::u16string_view text) const { return MeasureText(text, 0, text.size()); }
    // Draws text[begin, end) under the current transform; only a ready font draws.
    void DrawText(std::u16string_view text, size_t begin, size_t end, float alpha, const Color& color,
        int32_t blendMode) const;
    // The line step of labels; FontMetrics::kNoLineHeight until the metrics are read.
    float GetLineHeight() const;
    // The metrics as read; empty until they are.
    const FontMetrics& GetMetrics() const;
    // Draws nothing through the picture unless the font is ready.
    Texture* GetTexture() const { return HasMetrics() ? texture_ : nullptr; }

protected:
    int32_t Load() override;
    void FreeData() override;

private:
    bool HasMetrics() const;

    FontMetrics metrics_;       // written by Load and FreeData only; see the class comment
    Texture* texture_ = nullptr; // the payload; owned, freed through the renderer
};

} // namespace Resource
} // namespace QOR
