#pragma once

#include "Foundation/Text/Symbol.h"
#include "Graphics/Graphic.h"
#include "Resources/ResourceRef.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace QOR {

namespace Resource {
class Font;
}

// Placement of a label's lines: Left, Center, Right across; Top, Center, Bottom down.
struct Align {
    enum : int { Left = 0, Center = 1, Right = 2, Top = 0, Bottom = 2 };
};

// The graphic that shows text on an object: UTF-16 text laid out in lines inside a bounds rectangle
// with a bitmap font, aligned both ways, optionally wrapped at spaces and optionally scaled down
// until it fits. Owned by its object's Label slot.
//
// The layout is made lazily: every change of text, scale, alignment, font, bounds or fitting marks
// it for renewal, and the next draw or width query makes it again, once the font is ready. A label
// without a font (made by the factory and never read, or read with no font name) shows nothing and
// has nothing to load.
class Label final : public Graphic {
public:
    // One laid-out line: text_[begin, end), its top-left corner in the owner's space (before the
    // scale).
    struct Line {
        float x = 0.0f;
        float y = 0.0f;
        uint32_t begin = 0;
        uint32_t end = 0;
    };

    // Scaling down to fit tries at most this many layouts.
    static constexpr int kMaxFitPasses = 32;

    Label();
    ~Label() override;

    // With KeepParentSize, the bounds become the owner's size; lines already laid out keep their
    // places until something marks the layout for renewal. Returns 0.
    int Update(GraphicOwner& owner, double timeStep) override;
    // Draws the lines with the text colour; the drawing modifications and the blending colour do not
    // apply to text. A font that is not ready is loaded now, on this thread.
    void Draw(const DrawingModifications& mods, float alpha, const Color& color, int blendMode) override;
    // Loads the font at once, whatever urgency is asked: text cannot be laid out without it.
    void LoadGraphics(ResourceLoadRequestType priority) override;
    // Drops the layout; the font stays loaded.
    void UnloadGraphics() override;
    bool IsLoaded() override;
    bool CanBeHit() const override { return false; }
    const char* GetTypeName() const override { return "Label"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;

    // --- layout ----------------------------------------------------------------------------------
    // Makes the layout now; nothing while the font is not ready (the renewal stays due).
    void Layout();
    // Makes the layout when it is due, loading the font first as drawing does; true when it did.
    bool UpdateLayout();
    bool IsLayoutDue() const { return relayout_; }
    const std::vector<Line>& GetLines() const { return lines_; }
    // The scale the last layout used: Scale, or less with ScaleToBounds.
    float GetEffectiveScale() const { return effectiveScale_; }
    // The widest line at the configured Scale (not the fitted one); lays out first when due.
    float GetTextWidth();
    // "Fonts/" + the font name.
    static std::string GetFontPath(std::string_view fontName);

    // --- text and look ---------------------------------------------------------------------------
    const std::u16string& GetText() const { return text_; }
    void SetText(std::u16string text);
    // The font is taken from the current resource manager by "Fonts/" + name ("main" and
    // "Fonts/main" are one font, and so is "fonts/main": the prefix is recognised whatever its case,
    // see FontResourceName); an empty name leaves the label without a font.
    void SetFont(std::string_view name);
    Symbol GetFontName() const { return fontName_; }
    // The font while the label has one of that kind, else null; taken from the current resource
    // manager at the first use of the font name.
    Resource::Font* GetFont() const;
    // The font's line height; 0 without a font.
    float GetFontLineHeight() const;

    const Rect& GetBounds() const { return bounds_; }
    void SetBounds(const Rect& bounds);
    int GetHorizontalAlign() const { return horizontalAlign_; }
    int GetVerticalAlign() const { return verticalAlign_; }
    void SetAlign(int horizontal, int vertical);
    float GetScale() const { return scale_; }
    void SetScale(float scale);
    bool GetScaleToBounds() const { return scaleToBounds_; }
    void SetScaleToBounds(bool fit);
    bool GetWrapText() const { return wrapText_; }
    void SetWrapText(bool wrap);
    bool GetKeepParentSize() const { return keepParentSize_; }
    void SetKeepParentSize(bool keep) { keepParentSize_ = keep; }
    const Color& GetTextColor() const { return textColor_; }
    void SetTextColor(const Color& color) { textColor_ = color; }
    bool IsShown() const { return shown_; }
    void SetShown(bool shown) { shown_ = shown; }

private:
    // Cuts the text into lines at the effective scale (positions come later).
    void SplitLines(const Resource::Font& font);
    // The text of a saved "Text" field: "1" and a literal text, or "0" and a translation key.
    void SetTextFromSaved(const char* saved);
    // Loads a font that is not ready yet, at once; whether the label now has a ready font.
    bool EnsureFontReady();
    void MarkForLayout() { relayout_ = true; }

    bool shown_ = true;
    bool scaleToBounds_ = false;
    Color textColor_;
    std::vector<Line> lines_;
    std::u16string text_;
    mutable ResourceRef font_; // taken at the first use of the font name, hence mutable
    Symbol fontName_;
    Rect bounds_;
    int verticalAlign_ = Align::Top;
    int horizontalAlign_ = Align::Left;
    float scale_ = 1.0f;
    float effectiveScale_ = 1.0f;
    bool relayout_ = true;
    bool wrapText_ = false;
    bool keepParentSize_ = false;
};

// CanBeHit says false: it must keep the graphic's own hit test, which hits nothing.
static_assert(std::is_same_v<decltype(&Label::HitTest), decltype(&Graphic::HitTest)>);

} // namespace QOR
