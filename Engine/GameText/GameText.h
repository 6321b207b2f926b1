#pragma once

// The game text module: bitmap fonts and their metrics, translation tables and their files, the
// lookup and format items that fill a translated text with script arguments and a property list,
// the choice of language, and GameText, the text services of one Game. Fonts and translation tables
// load on the loader thread like any resource and are read on the main thread once ready;
// everything else is main thread only.

#include "Foundation/Math/Geometry.h"
#include "GameText/FormatItems.h"
#include "GameText/TranslationTable.h"
#include "Resources/ResourceRef.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace QOR {

class ResourceManager;
class PropertyList;
class Translation;
namespace Resource {
class Font;
}

// The game's text services: the current language and its translation table, lookups by
// "[group]key", the formatting of translated texts with script arguments, and single lines of text
// drawn with a font for the scripts. The Game holds one and forwards its text operations to it; it
// needs only a resource manager, so it works without a Game.
//
// Owns counted references to the current table and to every font it has drawn with; they are
// dropped by Reset or with the object, which must happen before the manager is destroyed.
// Main thread only.
class GameText {
public:
    explicit GameText(ResourceManager* manager = nullptr) : manager_(manager) {}
    GameText(const GameText&) = delete;
    GameText& operator=(const GameText&) = delete;

    // The manager the table and the fonts come from; changing it drops what is held.
    void SetResourceManager(ResourceManager* manager);
    // Drops the table and the fonts; the language is kept.
    void Reset();

    // --- language ----------------------------------------------------------------------------------
    const std::string& GetCurrentLanguage() const { return language_; }
    // Makes the code the current language and loads its table "Translations/" + code + ".csv" at
    // once (a table that cannot be read is fatal in its load). A code that could name a path outside
    // the translations folder is refused with a warning, and the default language is used instead.
    void SetLanguage(const std::string& code);
    // The first of the preferred languages that has a table under the data root (each code as it is,
    // then its base code), else the default language; sets it and returns it.
    std::string ChooseLanguage(const std::vector<std::string>& preferred);

    // --- lookup ------------------------------------------------------------------------------------
    // The current table while it is loaded, else null.
    const TranslationTable* GetTable() const;
    // The record of "[group]key"; null for none. A null key and one without a group are fatal.
    const TranslationRecord* GetTranslationRecord(const char* key) const;
    const TranslationRecord* GetTranslationRecord(std::u16string_view key) const;
    bool HasTranslationRecord(const char* key) const { return GetTranslationRecord(key) != nullptr; }
    // The record's metadata in UTF-8; "" with the warning "No translation for `%s`" without one.
    std::string GetTranslationMetadata(const char* key) const;

    // --- formatting --------------------------------------------------------------------------------
    // The game's formatting of a script call (the Game at 1, the key at 2, the arguments from 3):
    // the translated text with its items filled; empty after a fatal error. "p" items read the
    // owner's properties (the Game's, for the scripts).
    std::u16string FormatString(lua_State* state, const PropertyList* properties) const;
    // The script function's body: FormatString with the call's state as the reported one, pushed as
    // one UTF-8 string. Returns the number of results, 1.
    int PushFormattedString(lua_State* state, const PropertyList* properties) const;

    // --- drawing -----------------------------------------------------------------------------------
    // Draw one line of text with its top-left corner at position, the glyphs `scale` times their size
    // in the caller's coordinates. The font is named with or without "Fonts/"; it is loaded at its
    // first use and kept. The text is drawn with alpha blending; the alignment flags are accepted
    // for the scripts' sake and do not move the text: the anchor does.
    // The translated text of the key: nothing for an empty key, "#NOTEXT#" for a key without record.
    void DrawText(std::string_view fontName, const char* key, Point position, const Color& color, float scale,
        int32_t alignmentFlags);
    // A UTF-8 text; anchor 2 ends the text at position.x, anchor 1 centres it there, any other
    // anchor starts it there.
    void DrawTextDirect(std::string_view fontName, std::string_view text, Point position, const Color& color,
        float scale, int32_t alignmentFlags, int32_t anchor);
    // The font's line height; FontMetrics::kNoLineHeight when it cannot be loaded.
    float GetFontHeight(std::string_view fontName);

private:
    // The named font, loaded on first use; null when it is not ready.
    Resource::Font* ReadyFont(std::string_view fontName);
    void DrawLine(Resource::Font& font, std::u16string_view text, Point position, const Color& color, float scale,
        float anchorShift);
    const Translation* CurrentTranslation() const;

    ResourceManager* manager_;
    std::string language_;
    ResourceRef translation_;
    std::map<std::string, ResourceRef, std::less<>> fonts_; // by the name the scripts use
    std::u16string lineText_;                               // reused for every direct text
};

} // namespace QOR
