// The object's effects by name: starting, stopping, pausing, parameters and the list itself.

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

namespace {

bool SameName(Symbol stored, const char* name)
{
    return stored.c_str() == name || std::strcmp(stored.c_str(), name) == 0;
}

} // namespace

// --- effects -----------------------------------------------------------------------------------------

void Object::StartEffect(const char* name)
{
    if (Effect* effect = FindEffect(name)) {
        effect->Start();
        SetDirty();
    }
}

void Object::StopEffect(const char* name)
{
    if (Effect* effect = FindEffect(name)) {
        effect->End();
        SetDirty();
    }
}

void Object::PauseEffect(const char* name)
{
    if (Effect* effect = FindEffect(name)) {
        effect->Pause();
        SetDirty();
    }
}

void Object::UnpauseEffect(const char* name)
{
    if (Effect* effect = FindEffect(name)) {
        effect->Resume();
        SetDirty();
    }
}

bool Object::IsEffectStarted(const char* name) const
{
    const Effect* effect = FindEffect(name);
    return effect && effect->Started;
}

bool Object::IsEffectPaused(const char* name) const
{
    const Effect* effect = FindEffect(name);
    return effect && effect->Paused;
}

Property Object::GetEffectParam(const char* name, const char* parameter) const
{
    Effect* effect = FindEffect(name);
    return effect ? effect->GetParameter(parameter ? parameter : "") : Property();
}

void Object::SetEffectParam(const char* name, const char* parameter, const Property& value)
{
    if (Effect* effect = FindEffect(name)) {
        effect->SetParameter(parameter ? parameter : "", value);
        SetDirty();
    }
}

bool Object::EnsureEffect(const char* type, const char* name)
{
    if (!type)
        type = "";
    if (const Effect* existing = FindEffect(name ? name : ""))
        return std::strcmp(existing->GetTypeName(), type) != 0;
    std::unique_ptr<Effect> effect = Effect::Create(type);
    if (!effect)
        return false;
    effect->Name = Symbol::Intern(name);
    AddEffect(std::move(effect));
    return true;
}

Effect* Object::AddEffect(std::unique_ptr<Effect> effect)
{
    if (!effect)
        return nullptr;
    effect->Owner = this;
    effects_.push_back(std::move(effect));
    ForgetQuietness();
    return effects_.back().get();
}

Effect* Object::FindEffect(const char* name) const
{
    if (!name)
        return nullptr;
    for (const auto& effect : effects_) {
        if (SameName(effect->Name, name))
            return effect.get();
    }
    return nullptr;
}

} // namespace QOR
