#include "GameText/Font.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/Strings.h"
#include "Resources/ResourceManager.h"

namespace QOR {

std::string FontResourceName(std::string_view fontName)
{
    constexpr std::string_view kFolder = "Fonts/";
    if (fontName.size() >= kFolder.size() && ToLower(fontName.substr(0, kFolder.size())) == "fonts/")
        return std::string(fontName);
    std::string name(kFolder);
    name.append(fontName);
    return name;
}

ResourceRef ResourceManager::GetFont(std::string_view name)
{
    return GetOrCreate<Resource::Font>(name);
}

namespace Resource {
namespace {

const FontMetrics kNoMetrics;

} // namespace

Font::Font(ResourceManager& manager, std::string path) : Resource(manager, std::move(path)) {}

Font::~Font()
{
    FreeData();
}

bool Font::HasMetrics() const
{
    const State state = GetState();
    return state == State::Loaded || state == State::Ready;
}

bool Font::IsReady()
{
    return HasMetrics() && PromoteWhenUploaded(texture_);
}

float Font::MeasureText(std::u16string_view text, size_t begin, size_t end) const
{
    return HasMetrics() ? metrics_.MeasureText(text, begin, end) : 0.0f;
}

void Font::DrawText(std::u16string_view text, size_t begin, size_t end, float alpha, const Color& color,
    int32_t blendMode) const
{
    if (GetState() == State::Ready)
        metrics_.DrawText(texture_, text, begin, end, alpha, color, blendMode);
}

float Font::GetLineHeight() const
{
    return HasMetrics() ? metrics_.LineHeight() : FontMetrics::kNoLineHeight;
}

const FontMetrics& Font::GetMetrics() const
{
    return HasMetrics() ? metrics_ : kNoMetrics;
}

int32_t Font::Load()
{
    if (!CanStartLoad())
        return 1;
    const std::string picturePath = GetPath() + ".png";
    const std::string metricsPath = GetPath() + ".font";
    // The engine's path buffers hold 1024 bytes; a longer name is refused rather than cut.
    Texture* texture = nullptr;
    if (metricsPath.size() < kMaxPathBytes && TheRenderer != nullptr)
        texture = TheRenderer->LoadTexture(picturePath.c_str());
    if (texture == nullptr) {
        ReportError("Could not load font image {%s}\nA font is a picture (%s.png) and its metrics (%s.font) in the "
                    "data root's fonts folder; labels name it in their Font field.",
            GetPath().c_str(), GetPath().c_str(), GetPath().c_str());
        SetState(State::Failed);
        return 1;
    }
    const FS::FileBuffer text = FS::ReadFileToBuffer(metricsPath);
    if (!text || !metrics_.Parse(std::string_view(text.Data(), text.Size()))) {
        TheRenderer->FreeTexture(texture);
        ReportError("Could not load font metrics {%s}\nA font is a picture (%s.png) and its metrics (%s.font) in the "
                    "data root's fonts folder; labels name it in their Font field.",
            metricsPath.c_str(), GetPath().c_str(), GetPath().c_str());
        SetState(State::Failed);
        return 1;
    }
    texture_ = texture;
    // Off the render thread the upload is queued; a readiness query promotes the font once it is done.
    const bool uploaded = TheRenderer->OnRenderThread() && texture->uploaded;
    SetState(uploaded ? State::Ready : State::Loaded);
    return 0;
}

void Font::FreeData()
{
    if (texture_ == nullptr)
        return;
    if (TheRenderer != nullptr)
        TheRenderer->FreeTexture(texture_);
    texture_ = nullptr;
    metrics_.FreeGlyphs();
}

} // namespace Resource
} // namespace QOR
