// The object's graphic slots, its label and label text, and loading its graphics.

#include "Objects/Object.h"

#include "Foundation/Math/TransformStack.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/FormatItems.h"
#include "GameText/TranslationLookup.h"
#include "Graphics/AnimationList.h"
#include "Graphics/Label.h"
#include "Objects/GameHost.h"
#include "Objects/HitShape.h"
#include "Objects/Scene.h"
#include "Resources/ImageResource.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace QOR {

// --- graphic slots, effects ------------------------------------------------------------------------

Graphic* Object::GetGraphic(int slot) const
{
    return slot >= 0 && slot < kGraphicSlotCount ? graphicSlot_[size_t(slot)].get() : nullptr;
}

bool Object::SetGraphic(int slot, std::unique_ptr<Graphic> graphic)
{
    if (slot < 0 || slot >= kGraphicSlotCount) {
        ReportWarning("Graphic slot %i of `%s` does not exist (slots are 0 to %i)", slot, GetPath().c_str(),
            kGraphicSlotCount - 1);
        return false;
    }
    // Whether the graphics can be hit decides how the scene's pick table tests the object.
    ForgetPick();
    ForgetKeptAnimation();
    graphicSlot_[size_t(slot)] = std::move(graphic);
    return true;
}

bool Object::SetGraphicSlotPosition(int position, int slot)
{
    if (position < 0 || position >= kGraphicSlotCount || slot < 0 || slot >= kGraphicSlotCount) {
        ReportWarning("Graphic slot position %i or slot %i of `%s` does not exist (both are 0 to %i)", position, slot,
            GetPath().c_str(), kGraphicSlotCount - 1);
        return false;
    }
    graphicSlotMap_[size_t(position)] = slot;
    ForgetQuietness();
    SetDirty();
    return true;
}
// --- label ---------------------------------------------------------------------------------------------

Label* Object::GetLabel() const
{
    return dynamic_cast<Label*>(graphicSlot_[GraphicTypes::Label].get());
}

void Object::SetLabelText(std::u16string text)
{
    if (Label* label = GetLabel()) {
        label->SetText(std::move(text));
        SetDirty();
    }
}

int Object::GetLabelTextLength() const
{
    const Label* label = GetLabel();
    return label ? int(label->GetText().size()) : 0;
}

float Object::GetLabelTextWidth() const
{
    Label* label = GetLabel();
    return label ? label->GetTextWidth() : 0.0f;
}

float Object::GetLabelFontHeight() const
{
    const Label* label = GetLabel();
    return label ? label->GetFontLineHeight() : 0.0f;
}

std::string Object::GetLabelUTF8Text() const
{
    const Label* label = GetLabel();
    return label ? Utf16ToUtf8(label->GetText()) : std::string();
}

void Object::SetLabelColor(const Color& color)
{
    if (Label* label = GetLabel()) {
        label->SetTextColor(color);
        SetDirty();
    }
}

void Object::SetLabelShown(bool shown)
{
    if (Label* label = GetLabel()) {
        label->SetShown(shown);
        SetDirty();
    }
}

void Object::SetLabelScale(float scale)
{
    if (Label* label = GetLabel()) {
        label->SetScale(scale);
        SetDirty();
    }
}

void Object::SetLabelAlign(int horizontal, int vertical)
{
    if (Label* label = GetLabel()) {
        label->SetAlign(horizontal, vertical);
        SetDirty();
    }
}

void Object::SetLabel(lua_State* state, const TranslationTable* table)
{
    // The text is made even without a label, so that the script's mistakes are reported alike.
    std::u16string text = FormatLabelText(state, table);
    SetLabelText(std::move(text));
}
// --- label text --------------------------------------------------------------------------------------

std::u16string Object::FormatLabelText(lua_State* state, const TranslationTable* table) const
{
    std::u16string text;
    // The script's arguments: the object at 1, the key at 2, the format arguments after it.
    switch (FormatTranslation(state, 2, table, &GetPropertyList(), text)) {
    case FormatOutcome::kFilled:
    case FormatOutcome::kEmptyKey:
        return text;
    case FormatOutcome::kNoRecord:
    case FormatOutcome::kNoText:
        return kNoTextMarker;
    case FormatOutcome::kBadKey:
    case FormatOutcome::kBadItem:
        break;
    }
    return kErrorTextMarker;
}
// --- loading the graphics ---------------------------------------------------------------------------

void Object::LoadGraphics(ResourceLoadRequestType type)
{
    for (const auto& graphic : graphicSlot_) {
        if (graphic)
            graphic->LoadGraphics(type);
    }
}

void Object::UnloadGraphics()
{
    cachedLoaded_ = false;
    for (const auto& graphic : graphicSlot_) {
        if (graphic)
            graphic->UnloadGraphics();
    }
}

bool Object::AreGraphicsLoaded()
{
    if (cachedLoaded_ || objectLoading_ == ObjectLoadingBehavior::Manual ||
        objectLoading_ == ObjectLoadingBehavior::WhenShown)
        return true;
    for (const auto& graphic : graphicSlot_) {
        if (graphic && !graphic->IsLoaded())
            return false;
    }
    cachedLoaded_ = true;
    return true;
}

uint32_t Object::BytesToLoad() const
{
    uint32_t bytes = 0;
    for (const auto& graphic : graphicSlot_) {
        if (graphic)
            bytes += graphic->BytesToLoad();
    }
    return bytes;
}

void Object::LoadParticleSystem(ResourceLoadRequestType type)
{
    if (Graphic* particles = graphicSlot_[GraphicTypes::ParticlesList].get())
        particles->LoadGraphics(type);
}

void Object::UnloadParticleSystem()
{
    if (Graphic* particles = graphicSlot_[GraphicTypes::ParticlesList].get()) {
        // What was found loaded is no longer all loaded.
        cachedLoaded_ = false;
        particles->UnloadGraphics();
    }
}

} // namespace QOR
