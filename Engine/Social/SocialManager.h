#pragma once

// The social module: the interfaces of the platform services a game may use (identity,
// achievements, overlays, analytics), the manager that builds them from "data/socials.lua", and the
// test and Steam back ends. It stands beside the game core and uses none of it. Main thread only,
// except that the manager's table may be read and the analytics module may hear a fatal error from
// any thread.

#include "Social/ModuleType.h"
#include "Social/ResultCallback.h"
#include "Social/SocialAPI.h"
#include "Social/SocialModules.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
class LuaHost;
}

namespace QOR::Social {

// The current module of each type, by type number (slot 4 names no type and stays empty). The
// manager writes it on the main thread; a fatal report may read it from any thread.
class ModuleTable {
public:
    ISocialModule* Get(ModuleType type) const { return entries_[ModuleIndex(type)].load(std::memory_order_acquire); }
    void Set(ModuleType type, ISocialModule* module)
    {
        entries_[ModuleIndex(type)].store(module, std::memory_order_release);
    }

private:
    std::array<std::atomic<ISocialModule*>, kModuleTableSize> entries_{};
};

// The live manager's table; null before one is built. Any thread may read it.
const ModuleTable* CurrentModules();

// The current module of each type the engine uses. Before a manager exists (and in programs
// without one) they are do-nothing modules, so callers never meet null.
IIdentityModule& CurrentIdentity();
ISocialOverlaysModule& CurrentOverlays();
IAchievementsModule& CurrentAchievements();
IAnalyticsModule& CurrentAnalytics();

// The one object through which the application and the game reach the social layer. It owns the
// back ends named in the configuration (which own their modules) and the fallback modules, and
// keeps one current module per type. Main thread only, except that the analytics module's
// TrackError hears fatal errors from any thread.
class SocialManager final : private ModuleObserver {
public:
    // Built from the global table `SocialModules` of the configuration's state: back ends by
    // their registry names, their options from "APIConfig", one module per other key. Problems
    // are warnings; a type without a configured module gets a do-nothing one. Publishes the
    // table of current modules and hands fatal errors to the current analytics module.
    explicit SocialManager(LuaHost& config);
    ~SocialManager();
    SocialManager(const SocialManager&) = delete;
    SocialManager& operator=(const SocialManager&) = delete;

    // For an empty module name the type's preferred module, else its first; for a name, the first
    // module answering to it. Null when there is none.
    ISocialModule* GetModule(const char* typeName, const char* moduleName) const;
    void SetCurrentModule(const char* typeName, ISocialModule* module);
    const ModuleTable& Modules() const { return current_; }
    ISocialAPI* FindAPI(const char* name) const;

    // Gives every back end the manager's result callback and connects those that connect at
    // start-up, in name order.
    bool ConnectAll();
    // Every back end's per-frame update, in name order; the sum of their answers.
    int Update();
    void BroadcastAppEvent(int32_t code);
    // To the back ends that respond to drops.
    void HandleURLDrop(const char* text);

    // The Game's operations on back ends by name; a name no back end has answers false.
    std::string GetSocialModuleName(const char* typeName) const;
    bool StartConnectingAPI(const char* name);
    bool DisconnectAPI(const char* name);
    bool IsAPIConnected(const char* name) const;
    bool IsAPILoaded(const char* name) const;

    // Copied into every back end before connecting; keeps the default failure function.
    ResultCallback resultCallback;

private:
    void ReadBackEnds(LuaHost& config, const std::vector<std::string>& keys);
    void ReadModules(LuaHost& config, const std::vector<std::string>& keys);
    void FillEmptyTypes();
    ISocialModule* FirstModuleOfType(ModuleType type) const;
    ISocialModule* AddFallback(ModuleType type);
    void OnModuleDestroyed(ISocialModule* module) override;

    // Every module the manager knows by type name, in creation order; not owning.
    std::map<std::string, std::vector<ISocialModule*>, std::less<>> modulesByType_;
    std::map<std::string, std::unique_ptr<ISocialAPI>, std::less<>> apis_;
    std::vector<std::unique_ptr<ISocialModule>> fallbacks_;
    ModuleTable current_;
};

// The application's manager while it exists.
extern SocialManager* TheSocialManager;

} // namespace QOR::Social
