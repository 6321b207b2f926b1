/*
 * Supplies a back end's default behaviour and its module store. Modules live in a map that owns
 * them, keyed by type name. GetOrCreateModule creates and configures a module on first request.
 * DestroyModule tells the observer before the owning pointer is dropped. ReadOptions reads the
 * back end's own options first, then two generic flags.
 */
#include "Social/SocialAPI.h"

#include "Foundation/Lua/LuaHost.h"
#include "Social/ConfigFields.h"

#include <SDL.h>

namespace QOR::Social {

ISocialAPI::~ISocialAPI() = default;

bool ISocialAPI::Connect()
{
    return resultCallback.ReportSuccess(0, NameOrEmpty(GetName()));
}

ISocialModule* ISocialAPI::GetOrCreateModule(LuaHost& config, const char* typeName)
{
    if (ISocialModule* found = FindModule(typeName))
        return found;
    // Each back end defines CreateModule; null means it offers no module of this type.
    std::unique_ptr<ISocialModule> created = CreateModule(config, typeName);
    if (created == nullptr)
        return nullptr;
    // Options are read before filing, while the caller still has the module's config table at the
    // top of the stack.
    created->ReadOptions(config);
    ISocialModule* module = created.get();
    // Filed under the requested type name, so a later FindModule with that name returns this
    // module.
    modules_[NameOrEmpty(typeName)] = std::move(created);
    return module;
}

ISocialModule* ISocialAPI::FindModule(const char* typeName) const
{
    auto found = modules_.find(std::string_view(NameOrEmpty(typeName)));
    return found != modules_.end() ? found->second.get() : nullptr;
}

void ISocialAPI::DestroyModule(ISocialModule* module)
{
    if (module == nullptr)
        return;
    // Only the module itself goes: another module filed under the same type name stays.
    auto found = modules_.find(std::string_view(NameOrEmpty(module->GetTypeName())));
    if (found == modules_.end() || found->second.get() != module)
        return;
    // The observer hears of the module while it still exists and is still in the map.
    if (observer_ != nullptr)
        observer_->OnModuleDestroyed(module);
    // Moving ownership out keeps the module alive until the function returns, after its map entry
    // is gone.
    std::unique_ptr<ISocialModule> owned = std::move(found->second);
    modules_.erase(found);
}

void ISocialAPI::OnAppEvent(int32_t) {}

void ISocialAPI::ReadConfig(LuaHost&) {}

void ISocialAPI::HandleURLDrop(const char*) {}

void ISocialAPI::ReadOptions(LuaHost& config)
{
    ReadConfig(config);
    lua_State* state = config.State();
    bool value = false;
    if (Config::ReadTruth(state, "AutoConnect", value))
        autoConnect = value;
    if (Config::ReadTruth(state, "RespondsToURLDrop", value))
        respondsToURLDrop = value;
    // Enabling makes SDL deliver SDL_DROPFILE events; a false or absent flag leaves SDL's setting
    // untouched.
    if (respondsToURLDrop)
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
}

} // namespace QOR::Social
