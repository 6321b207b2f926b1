#include "Graphics/Label.h"

#include "Foundation/Math/TransformStack.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/Font.h"
#include "GameText/GameText.h"
#include "GameText/TranslationLookup.h"
#include "Graphics/GraphicOwner.h"
#include "Graphics/GraphicsContext.h"
#include "Resources/ResourceManager.h"

#include <algorithm>
#include <cmath>

namespace QOR {
namespace {

// The width of text[from, to) as FontMetrics::MeasureText gives it, kept while `to` moves forward, so
// that testing every break of a long line costs one pass over it instead of one pass per break. The
// sums are made in the same order as MeasureText's, so both give the same number.
class RunningWidth {
public:
    RunningWidth(const FontMetrics& metrics, std::u16string_view text)
        : metrics_(metrics), text_(text), overlap_(std::fabs(metrics.LetterOverlap()))
    {
    }

    void StartAt(size_t from)
    {
        width_ = 0.0f;
        to_ = from;
        stopped_ = !metrics_.HasGlyphs();
    }

    float WidthTo(size_t to)
    {
        for (; to_ < to && !stopped_; ++to_) {
            const char16_t c = text_[to_];
            if (c == 0) {
                // MeasureText stops at a 0 code unit.
                stopped_ = true;
                break;
            }
            const char16_t next = to_ + 1 < text_.size() ? text_[to_ + 1] : char16_t(0);
            const Glyph& glyph = metrics_.FindGlyph(c);
            width_ += glyph.offset + glyph.width + float(metrics_.Kerning(c, next));
            if (next != 0)
                width_ += glyph.spacing - overlap_;
        }
        to_ = std::max(to_, to);
        return width_;
    }

private:
    const FontMetrics& metrics_;
    std::u16string_view text_;
    float overlap_;
    float width_ = 0.0f;
    size_t to_ = 0;
    bool stopped_ = false;
};

void WriteFloat4Field(Serializer& out, const char* name, float a, float b, float c, float d)
{
    out.BeginFieldWrite(name);
    out.WriteFormat("%g;%g;%g;%g", double(a), double(b), double(c), double(d));
    out.EndFieldWrite();
}

void ReadIntField(Deserializer& in, const char* name, int& out)
{
    if (in.BeginField(name, "int")) {
        out = Graphic::ParseSavedInt(in.ReadText());
        in.EndField();
    }
}

void ReadBoolField(Deserializer& in, const char* name, bool& out)
{
    if (in.BeginField(name, "bool")) {
        out = in.ReadBool();
        in.EndField();
    }
}

} // namespace

Label::Label() = default;

Label::~Label() = default;

// --- graphic operations ------------------------------------------------------------------------------

int Label::Update(GraphicOwner& owner, double)
{
    if (keepParentSize_) {
        const Point size = owner.OwnerSize();
        bounds_ = Rect{0.0f, 0.0f, size.x, size.y};
    }
    return 0;
}

void Label::Draw(const DrawingModifications&, float alpha, const Color&, int blendMode)
{
    if (alpha == 0.0f || !shown_)
        return;
    if (!EnsureFontReady())
        return;
    UpdateLayout();
    const Resource::Font* font = GetFont();
    const float scale = effectiveScale_;
    const auto drawLine = [&](const Line& line) {
        PushTransform(Matrix3::Scale(scale, scale) * Matrix3::Translation(line.x, line.y));
        font->DrawText(text_, line.begin, line.end, alpha, textColor_, blendMode);
        PopTransform();
    };
    if (font->GetMetrics().LineOverlap() < 0.0f)
        std::for_each(lines_.rbegin(), lines_.rend(), drawLine);
    else
        std::for_each(lines_.begin(), lines_.end(), drawLine);
}

void Label::LoadGraphics(ResourceLoadRequestType)
{
    if (Resource::Font* font = GetFont())
        font->Request(ResourceLoadRequestType::Synchronous);
}

void Label::UnloadGraphics()
{
    lines_.clear();
    MarkForLayout();
}

bool Label::IsLoaded()
{
    Resource::Font* font = GetFont();
    return font == nullptr || font->IsReady();
}

// --- layout ------------------------------------------------------------------------------------------

void Label::SplitLines(const Resource::Font& font)
{
    lines_.clear();
    const std::u16string_view text = text_;
    const size_t length = text.size();
    const float boundsWidth = bounds_.right - bounds_.left;
    RunningWidth running(font.GetMetrics(), text);
    size_t lineStart = 0;
    size_t lastBreak = 0;
    bool hasLastBreak = false;
    running.StartAt(lineStart);
    const auto addLine = [this](size_t begin, size_t end) {
        lines_.push_back(Line{0.0f, 0.0f, uint32_t(begin), uint32_t(end)});
    };
    // A line that has grown wider than the bounds at `position` is cut at the last break before it.
    const auto wrapAt = [&](size_t position) {
        if (!hasLastBreak || position == lineStart)
            return;
        if (running.WidthTo(position) * effectiveScale_ > boundsWidth) {
            addLine(lineStart, lastBreak);
            lineStart = lastBreak + 1;
            running.StartAt(lineStart);
        }
    };
    for (size_t p = 0; p < length;) {
        const char16_t c = text[p];
        size_t breakLength = 0;
        bool lineFeed = false;
        if (c == u' ') {
            breakLength = 1;
        } else if (c == u'\n') {
            breakLength = 1;
            lineFeed = true;
        } else if (c == u'\\' && p + 1 < length && text[p + 1] == u'n') {
            // Texts typed into content tools carry line breaks as a backslash and an n.
            breakLength = 2;
            lineFeed = true;
        }
        if (breakLength == 0) {
            ++p;
            continue;
        }
        if (wrapText_) {
            wrapAt(p);
            hasLastBreak = true;
            lastBreak = p;
        }
        if (lineFeed) {
            addLine(lineStart, p);
            hasLastBreak = false;
            lineStart = p + breakLength;
            running.StartAt(lineStart);
        }
        p += breakLength;
    }
    if (!wrapText_ && lines_.empty()) {
        addLine(0, length);
        return;
    }
    if (wrapText_)
        wrapAt(length);
    // A text that ends with a line break gets an empty last line, which counts for the height.
    addLine(lineStart, length);
}

void Label::Layout()
{
    Resource::Font* font = GetFont();
    if (font == nullptr || !font->IsReady())
        return;
    const float lineHeight = font->GetLineHeight();
    const float boxWidth = bounds_.right - bounds_.left;
    const float boxHeight = bounds_.bottom - bounds_.top;
    effectiveScale_ = scale_;
    float step = 0.0f;
    float previousSlack = 0.0f;
    float totalHeight = 0.0f;
    for (int pass = 0;; ++pass) {
        SplitLines(*font);
        totalHeight = float(lines_.size()) * effectiveScale_ * lineHeight;
        if (!scaleToBounds_)
            break;
        float slack = boxHeight - totalHeight;
        // A font without line height gives nothing to fit vertically.
        float candidate = totalHeight > 0.0f ? effectiveScale_ * boxHeight / totalHeight : effectiveScale_;
        if (!wrapText_) {
            float widest = -100.0f;
            for (const Line& line : lines_)
                widest = std::max(widest, font->MeasureText(text_, line.begin, line.end) * effectiveScale_);
            const float horizontalSlack = boxWidth - widest;
            if (widest > 0.0f && horizontalSlack < slack) {
                slack = horizontalSlack;
                candidate = effectiveScale_ * boxWidth / widest;
            }
        }
        const float oldScale = effectiveScale_;
        bool changed = false;
        if (step == 0.0f) {
            // First pass: only text that overflows is scaled, straight to the size that would fit.
            if (slack < 0.0f) {
                effectiveScale_ = candidate;
                step = candidate - oldScale;
                changed = true;
            }
        } else if (std::fabs(slack) > 0.5f * effectiveScale_ * lineHeight) {
            // Wrapped text changes its line count with the scale: the step halves and turns back
            // each time the text goes from overflowing to fitting or back.
            if ((slack < 0.0f) != (previousSlack < 0.0f))
                step *= -0.5f;
            effectiveScale_ += step;
            changed = true;
        }
        // A scale of nothing, below it or not a number would hide the text for good.
        if (!(effectiveScale_ > 0.0f) || !std::isfinite(effectiveScale_)) {
            effectiveScale_ = oldScale;
            break;
        }
        if (!changed || !(std::fabs(previousSlack - slack) > 0.001f) || pass + 1 >= kMaxFitPasses)
            break;
        previousSlack = slack;
    }

    float y = bounds_.top;
    if (verticalAlign_ == Align::Center)
        y = bounds_.top + boxHeight * 0.5f - totalHeight * 0.5f;
    else if (verticalAlign_ == Align::Bottom)
        y = bounds_.bottom - totalHeight;
    for (Line& line : lines_) {
        const float width = font->MeasureText(text_, line.begin, line.end) * effectiveScale_;
        float x = bounds_.left;
        if (horizontalAlign_ == Align::Center)
            x = bounds_.left + boxWidth * 0.5f - width * 0.5f;
        else if (horizontalAlign_ == Align::Right)
            x = bounds_.left + boxWidth - width;
        line.x = x;
        line.y = y;
        y += effectiveScale_ * lineHeight;
    }
    relayout_ = false;
}

bool Label::EnsureFontReady()
{
    Resource::Font* font = GetFont();
    if (font == nullptr)
        return false;
    if (!font->IsReady())
        LoadGraphics(ResourceLoadRequestType::Synchronous);
    // A font still on its way (its picture not yet on the GL) has no metrics to lay out with.
    return font->IsReady();
}

bool Label::UpdateLayout()
{
    if (!relayout_ || !EnsureFontReady())
        return false;
    Layout();
    return true;
}

float Label::GetTextWidth()
{
    UpdateLayout();
    const Resource::Font* font = GetFont();
    if (font == nullptr)
        return 0.0f;
    float widest = 0.0f;
    for (const Line& line : lines_)
        widest = std::max(widest, font->MeasureText(text_, line.begin, line.end) * scale_);
    return widest;
}

std::string Label::GetFontPath(std::string_view fontName)
{
    std::string path = "Fonts/";
    path.append(fontName);
    return path;
}

// --- text and look -----------------------------------------------------------------------------------

void Label::SetText(std::u16string text)
{
    if (text == text_)
        return;
    text_ = std::move(text);
    // The old lines index the old text.
    lines_.clear();
    MarkForLayout();
}

void Label::SetFont(std::string_view name)
{
    fontName_ = Symbol::Intern(name);
    font_.Reset();
    GetFont();
    MarkForLayout();
}

Resource::Font* Label::GetFont() const
{
    // A label read before the game had its resource manager takes its font at its first use.
    if (!font_ && !fontName_.empty()) {
        if (ResourceManager* manager = CurrentGraphicsContext().resources)
            font_ = manager->GetFont(FontResourceName(fontName_.view()));
    }
    return font_.As<Resource::Font>();
}

float Label::GetFontLineHeight() const
{
    const Resource::Font* font = GetFont();
    return font != nullptr ? font->GetLineHeight() : 0.0f;
}

void Label::SetBounds(const Rect& bounds)
{
    if (bounds == bounds_)
        return;
    bounds_ = bounds;
    MarkForLayout();
}

void Label::SetAlign(int horizontal, int vertical)
{
    if (horizontal == horizontalAlign_ && vertical == verticalAlign_)
        return;
    horizontalAlign_ = horizontal;
    verticalAlign_ = vertical;
    MarkForLayout();
}

void Label::SetScale(float scale)
{
    if (scale == scale_)
        return;
    scale_ = scale;
    MarkForLayout();
}

void Label::SetScaleToBounds(bool fit)
{
    if (fit == scaleToBounds_)
        return;
    scaleToBounds_ = fit;
    MarkForLayout();
}

void Label::SetWrapText(bool wrap)
{
    if (wrap == wrapText_)
        return;
    wrapText_ = wrap;
    MarkForLayout();
}

// --- saved record ------------------------------------------------------------------------------------

void Label::SetTextFromSaved(const char* saved)
{
    std::u16string text;
    if (saved[0] == '\0') {
        ReportWarning("Label is empty!!!");
    } else if (saved[0] == '1') {
        text = Utf8ToUtf16(saved + 1);
    } else if (saved[0] == '0') {
        const std::u16string key = Utf8ToUtf16(saved + 1);
        if (!key.empty()) {
            const GameText* texts = CurrentGraphicsContext().text;
            const TranslationRecord* record = GetTranslationRecord(texts ? texts->GetTable() : nullptr, key);
            text = record != nullptr ? std::u16string(record->Value(4)) : std::u16string(kNoTextMarker);
        }
    } else {
        ReportWarning("Loaded label text (%s) should start with '0' or '1'!!!", saved);
        text = Utf8ToUtf16(saved);
    }
    SetText(std::move(text));
}

void Label::Save(Serializer& out) const
{
    Graphic::Save(out);
    out.WriteField("VerticalAlign", verticalAlign_);
    out.WriteField("HorizontalAlign", horizontalAlign_);
    out.WriteField("Scale", scale_);
    out.WriteField("Shown", shown_);
    WriteFloat4Field(out, "TextColor", textColor_.r, textColor_.g, textColor_.b, textColor_.a);
    out.WriteField("ScaleToBounds", scaleToBounds_);
    // Always the literal form: a key read from a definition is saved as the text it gave.
    std::string text = "1";
    EncodeUtf16AsUtf8(text_, text);
    out.WriteField("Text", text);
    WriteFloat4Field(out, "Bounds", bounds_.left, bounds_.top, bounds_.right, bounds_.bottom);
    out.WriteField("WrapText", wrapText_);
    out.WriteField("KeepParentSize", keepParentSize_);
    out.WriteField("Font", fontName_.c_str());
}

void Label::Load(Deserializer& in)
{
    Graphic::Load(in);
    ReadIntField(in, "VerticalAlign", verticalAlign_);
    ReadIntField(in, "HorizontalAlign", horizontalAlign_);
    if (in.BeginField("Scale", "float")) {
        scale_ = float(in.ReadDouble());
        in.EndField();
    }
    ReadBoolField(in, "Shown", shown_);
    if (in.BeginField("TextColor", "Color")) {
        float color[4];
        in.ReadFloat4(color);
        textColor_ = Color{color[0], color[1], color[2], color[3]};
        in.EndField();
    }
    ReadBoolField(in, "ScaleToBounds", scaleToBounds_);
    if (in.BeginField("Text", "LocalizedString")) {
        SetTextFromSaved(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("Bounds", "Rect")) {
        float bounds[4];
        in.ReadFloat4(bounds);
        bounds_ = Rect{bounds[0], bounds[1], bounds[2], bounds[3]};
        in.EndField();
    }
    ReadBoolField(in, "WrapText", wrapText_);
    ReadBoolField(in, "KeepParentSize", keepParentSize_);
    std::string fontName = fontName_.c_str();
    if (in.BeginField("Font", "Symbol")) {
        fontName = in.ReadText();
        in.EndField();
    }
    SetFont(fontName);
    lines_.clear();
    MarkForLayout();
}

} // namespace QOR
