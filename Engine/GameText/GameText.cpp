#include "GameText/GameText.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/CommandList.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/Font.h"
#include "GameText/LanguageChoice.h"
#include "GameText/Translation.h"
#include "GameText/TranslationLookup.h"
#include "Resources/ResourceManager.h"

namespace QOR {

void GameText::SetResourceManager(ResourceManager* manager)
{
    if (manager == manager_)
        return;
    Reset();
    manager_ = manager;
}

void GameText::Reset()
{
    translation_.Reset();
    fonts_.clear();
}

void GameText::SetLanguage(const std::string& requested)
{
    std::string code = requested;
    if (!IsValidLanguageCode(code)) {
        code = GetDefaultLanguage();
        ReportWarning("Language code `%s` cannot name a translation table; using `%s`", requested.c_str(),
            code.c_str());
    }
    language_ = code;
    if (manager_ == nullptr || !IsValidLanguageCode(code)) {
        translation_.Reset();
        return;
    }
    translation_ = manager_->GetTranslation(TranslationFileName(code));
    if (translation_)
        translation_->Request(ResourceLoadRequestType::Synchronous);
}

std::string GameText::ChooseLanguage(const std::vector<std::string>& preferred)
{
    const std::string code = ChooseLanguageCode(preferred, GetDefaultLanguage(), [this](const std::string& candidate) {
        return manager_ != nullptr && FS::FileExists(manager_->GetResourcePath(TranslationFileName(candidate)));
    });
    SetLanguage(code);
    return code;
}

const Translation* GameText::CurrentTranslation() const
{
    return translation_.As<Translation>();
}

const TranslationTable* GameText::GetTable() const
{
    const Translation* translation = CurrentTranslation();
    return translation != nullptr ? translation->GetTable() : nullptr;
}

const TranslationRecord* GameText::GetTranslationRecord(const char* key) const
{
    return QOR::GetTranslationRecord(GetTable(), key);
}

const TranslationRecord* GameText::GetTranslationRecord(std::u16string_view key) const
{
    return QOR::GetTranslationRecord(GetTable(), key);
}

std::string GameText::GetTranslationMetadata(const char* key) const
{
    if (key == nullptr) {
        GetTranslationRecord(key); // the null key's report
        return std::string();
    }
    return QOR::GetTranslationMetadata(GetTable(), key);
}

std::u16string GameText::FormatString(lua_State* state, const PropertyList* properties) const
{
    std::u16string text;
    FormatTranslation(state, 2, GetTable(), properties, text);
    return text;
}

int GameText::PushFormattedString(lua_State* state, const PropertyList* properties) const
{
    LuaContextScope scope(state);
    const std::u16string text = FormatString(state, properties);
    Lua::PushWideString(state, text);
    return 1;
}

Resource::Font* GameText::ReadyFont(std::string_view fontName)
{
    auto found = fonts_.find(fontName);
    if (found == fonts_.end()) {
        if (manager_ == nullptr)
            return nullptr;
        // Kept while the game runs: a font fetched per call would be loaded and unloaded every frame.
        ResourceRef font = manager_->GetFont(FontResourceName(fontName));
        if (font)
            font->Request(ResourceLoadRequestType::Synchronous);
        found = fonts_.emplace(std::string(fontName), std::move(font)).first;
    }
    Resource::Font* font = found->second.As<Resource::Font>();
    return font != nullptr && font->IsReady() ? font : nullptr;
}

void GameText::DrawLine(Resource::Font& font, std::u16string_view text, Point position, const Color& color,
    float scale, float anchorShift)
{
    // The scale applies before the move, so the line's origin lands exactly on the position.
    PushTransform(Matrix3::Scale(scale, scale) * Matrix3::Translation(position.x - anchorShift, position.y));
    font.DrawText(text, 0, text.size(), 1.0f, color, kBlendAlpha);
    PopTransform();
}

void GameText::DrawText(std::string_view fontName, const char* key, Point position, const Color& color, float scale,
    int32_t alignmentFlags)
{
    (void)alignmentFlags;
    if (key != nullptr && *key == '\0')
        return;
    const TranslationRecord* record = GetTranslationRecord(key);
    const std::u16string_view text = record != nullptr ? record->Value(4) : std::u16string_view(kNoTextMarker);
    Resource::Font* font = ReadyFont(fontName);
    if (font != nullptr && !text.empty())
        DrawLine(*font, text, position, color, scale, 0.0f);
}

void GameText::DrawTextDirect(std::string_view fontName, std::string_view text, Point position, const Color& color,
    float scale, int32_t alignmentFlags, int32_t anchor)
{
    (void)alignmentFlags;
    Resource::Font* font = ReadyFont(fontName);
    if (font == nullptr)
        return;
    lineText_.clear();
    AppendUtf8AsUtf16(text, lineText_);
    float shift = 0.0f;
    if (anchor == 2 || anchor == 1) {
        // Measured in font units, then scaled: the anchor holds in the caller's coordinates.
        shift = font->MeasureText(lineText_) * scale;
        if (anchor == 1)
            shift *= 0.5f;
    }
    DrawLine(*font, lineText_, position, color, scale, shift);
}

float GameText::GetFontHeight(std::string_view fontName)
{
    ReadyFont(fontName);
    const auto found = fonts_.find(fontName);
    const Resource::Font* font = found != fonts_.end() ? found->second.As<Resource::Font>() : nullptr;
    return font != nullptr ? font->GetLineHeight() : FontMetrics::kNoLineHeight;
}

} // namespace QOR
