#include "Social/SocialStartup.h"

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Social/SocialAPIRegistry.h"

namespace QOR::Social {

namespace {

const char kPlatformEntry[] = "Win32";

void UpdateLiveManager(void*)
{
    if (TheSocialManager != nullptr)
        TheSocialManager->Update();
}

void DropOnLiveManager(void*, const std::string& name)
{
    if (TheSocialManager != nullptr)
        TheSocialManager->HandleURLDrop(name.c_str());
}

void AppEventToLiveManager(void*, uint32_t code)
{
    if (TheSocialManager != nullptr)
        TheSocialManager->BroadcastAppEvent(static_cast<int32_t>(code));
}

} // namespace

void SelectPlatformConfig(LuaHost& config)
{
    lua_State* state = config.State();
    if (state == nullptr)
        return;
    LuaStackGuard guard(state);
    Lua::PushRawGlobal(state, "SocialModules");
    if (lua_type(state, -1) != LUA_TTABLE) {
        ReportWarning("Social module config `SocialModules` is missing or not a table; no social API is used");
        lua_pop(state, 1);
        lua_newtable(state);
    } else {
        lua_pushstring(state, kPlatformEntry);
        lua_rawget(state, -2);
        lua_remove(state, -2);
        const int type = lua_type(state, -1);
        if (type != LUA_TTABLE) {
            if (type != LUA_TNIL)
                ReportWarning("Social module config `SocialModules.%s` is not a table; no social API is used",
                    kPlatformEntry);
            lua_pop(state, 1);
            lua_newtable(state);
        }
    }
    Lua::SetRawGlobal(state, "SocialModules");
}

std::unique_ptr<SocialManager> CreateSocialManagerFromFile(const char* path)
{
    LuaHost config = LuaHost::CreateBareState();
    config.RunScriptFile(path);
    SelectPlatformConfig(config);
    auto manager = std::make_unique<SocialManager>(config);
    config.Close();
    return manager;
}

std::unique_ptr<SocialManager> StartSocialLayer(const char* path, ResultHandler overlayOpened, void* context)
{
    RegisterBuiltInSocialAPIs();
    std::unique_ptr<SocialManager> manager = CreateSocialManagerFromFile(path);
    TheSocialManager = manager.get();
    ResultCallback& overlay = CurrentOverlays().resultCallbacks[ISocialOverlaysModule::kOverlayOpenedCallback];
    overlay.success = overlayOpened;
    overlay.successContext = context;
    manager->resultCallback.success = &IgnoreResult;
    manager->resultCallback.successContext = context;
    manager->ConnectAll();
    if (TheRenderer != nullptr)
        ConnectRendererHooks(*TheRenderer);
    return manager;
}

void ConnectRendererHooks(Renderer& renderer)
{
    renderer.hooks.socialUpdate = &UpdateLiveManager;
    renderer.hooks.socialContext = nullptr;
    renderer.hooks.urlDropped = &DropOnLiveManager;
    renderer.hooks.urlDroppedContext = nullptr;
    renderer.hooks.appEvent = &AppEventToLiveManager;
    renderer.hooks.appEventContext = nullptr;
}

} // namespace QOR::Social
