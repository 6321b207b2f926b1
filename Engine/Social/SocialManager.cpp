/*
 * Builds and runs the back ends and modules described by the Lua table SocialModules. The
 * constructor creates back ends, then modules, fills every type's current slot, publishes that
 * table through an atomic pointer and installs a fatal-error hook. apis_ owns the back ends by
 * name, modulesByType_ lists modules by type name, and current_ holds the current module of each
 * type. The manager observes every back end, so a destroyed module leaves the lists and its
 * current slots are refilled.
 */
#include "Social/SocialManager.h"

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"
#include "Social/ConfigFields.h"
#include "Social/SocialAPIRegistry.h"

#include <atomic>
#include <cstring>
#include <set>

namespace QOR::Social {

SocialManager* TheSocialManager = nullptr;

namespace {

const char kAPIConfigKey[] = "APIConfig";

// Written by the manager that publishes its table, read by any thread reporting a fatal error.
std::atomic<const ModuleTable*> publishedModules{nullptr};

// Fatal errors reach the analytics module from whichever thread reported them.
void TrackErrorWithAnalytics(const char* name, const char* text)
{
    // The acquire load pairs with the constructor's release store, so a reporting thread sees the
    // filled table.
    const ModuleTable* table = publishedModules.load(std::memory_order_acquire);
    if (table == nullptr)
        return;
    // The cast relies on the table holding only modules that implement their type's interface.
    if (ISocialModule* module = table->Get(ModuleType::Analytics))
        static_cast<IAnalyticsModule*>(module)->TrackError(name, text);
}

template <class Interface> Interface& CurrentOf()
{
    const ModuleTable* table = publishedModules.load(std::memory_order_acquire);
    if (table != nullptr) {
        // Only a module that implements its type's interface is ever placed in the table.
        if (ISocialModule* module = table->Get(Interface::kType))
            return static_cast<Interface&>(*module);
    }
    // A do-nothing instance is created once and never freed. It serves when nothing is published
    // or the slot is empty, so callers always get a reference.
    static Interface* none = new Interface;
    return *none;
}

} // namespace

const ModuleTable* CurrentModules()
{
    return publishedModules.load(std::memory_order_acquire);
}

IIdentityModule& CurrentIdentity()
{
    return CurrentOf<IIdentityModule>();
}

ISocialOverlaysModule& CurrentOverlays()
{
    return CurrentOf<ISocialOverlaysModule>();
}

IAchievementsModule& CurrentAchievements()
{
    return CurrentOf<IAchievementsModule>();
}

IAnalyticsModule& CurrentAnalytics()
{
    return CurrentOf<IAnalyticsModule>();
}

SocialManager::SocialManager(LuaHost& config)
{
    lua_State* state = config.State();
    // Without a Lua state nothing is read, but the fallbacks below still fill every type.
    if (state != nullptr) {
        LuaStackGuard guard(state);
        Lua::PushRawGlobal(state, "SocialModules");
        std::vector<std::string> keys;
        // Both readers get this one key list, so they walk the same keys in the same order.
        config.GetStringList(keys);
        // Back ends must come first, because ReadModules looks them up by name and finds nothing
        // for a back end not yet created.
        ReadBackEnds(config, keys);
        ReadModules(config, keys);
        lua_pop(state, 1);
    }
    FillEmptyTypes();
    // The slots are filled before publishing; the release store makes those writes visible to
    // acquiring readers on other threads.
    publishedModules.store(&current_, std::memory_order_release);
    SetErrorTrackingHook(&TrackErrorWithAnalytics);
}

SocialManager::~SocialManager()
{
    const ModuleTable* mine = &current_;
    // The pointer and the hook are cleared only if the published table is still this manager's, so
    // a newer manager's publication stays.
    if (publishedModules.compare_exchange_strong(mine, nullptr))
        SetErrorTrackingHook(nullptr);
    if (TheSocialManager == this)
        TheSocialManager = nullptr;
}

// Creates the back ends that a module names or "APIConfig" configures, then lets the configured
// ones read their options. The table `SocialModules` is at the top.
void SocialManager::ReadBackEnds(LuaHost& config, const std::vector<std::string>& keys)
{
    lua_State* state = config.State();
    // A set creates a back end once even when several modules name it, and creates back ends in
    // byte-wise name order.
    std::set<std::string> names; // byte-wise order
    std::vector<std::string> configured;
    for (const std::string& key : keys) {
        Config::PushField(state, key.c_str());
        if (key == kAPIConfigKey) {
            if (Config::IsTableAtTop(state)) {
                // With APIConfig at the top, the list read here names back ends to create, and
                // later to configure.
                config.GetStringList(configured);
                names.insert(configured.begin(), configured.end());
            } else {
                ReportWarning("Social API config must be a table of back ends (config for `%s`)", kAPIConfigKey);
            }
        } else {
            std::string api;
            // ReadText also accepts numbers, so API = 5 names the back end "5".
            if (Config::ReadText(state, "API", api))
                names.insert(api);
            else
                ReportWarning("Social module config must specify API! (config for `%s`)", key.c_str());
        }
        lua_pop(state, 1);
    }

    for (const std::string& name : names) {
        const SocialAPIFactory* factory = FindSocialAPIFactory(name);
        if (factory == nullptr) {
            // An unknown name gets both warnings; a factory that returns null gets only the
            // second.
            ReportWarning("Could not find social API `%s`", name.c_str());
            ReportWarning("Could not create social API `%s`", name.c_str());
            continue;
        }
        std::unique_ptr<ISocialAPI> api = (*factory)();
        if (api == nullptr) {
            ReportWarning("Could not create social API `%s`", name.c_str());
            continue;
        }
        api->SetModuleObserver(this);
        // The key is the configured name, not GetName(), so FindAPI matches the configuration
        // text.
        apis_[name] = std::move(api);
    }

    // APIConfig is pushed again because the first loop popped it. Only configured names that
    // produced a back end read options, each with its own entry at the top; a missing entry finds
    // no fields and keeps the defaults.
    Config::PushField(state, kAPIConfigKey);
    if (Config::IsTableAtTop(state)) {
        for (const std::string& name : configured) {
            ISocialAPI* api = FindAPI(name.c_str());
            if (api == nullptr)
                continue;
            Config::PushField(state, name.c_str());
            api->ReadOptions(config);
            lua_pop(state, 1);
        }
    }
    // Pops APIConfig, or the nil pushed in its place, balancing the push above in either case.
    lua_pop(state, 1);
}

// One module per key other than "APIConfig", in table-walk order.
void SocialManager::ReadModules(LuaHost& config, const std::vector<std::string>& keys)
{
    lua_State* state = config.State();
    for (const std::string& key : keys) {
        if (key == kAPIConfigKey)
            continue;
        // A key without a readable API is skipped silently here, because ReadBackEnds has already
        // warned about it.
        Config::PushField(state, key.c_str());
        std::string apiName;
        if (Config::ReadText(state, "API", apiName)) {
            ISocialAPI* api = FindAPI(apiName.c_str());
            // The key doubles as the type name: key "Achievements" asks the back end for its
            // Achievements module.
            ISocialModule* module = api != nullptr ? api->GetOrCreateModule(config, key.c_str()) : nullptr;
            if (api == nullptr) {
                ReportWarning("Could not create social module `%s` - the API for that module is not available (%s)",
                    key.c_str(), apiName.c_str());
            } else if (module == nullptr) {
                ReportWarning("Could not create social module `%s`", key.c_str());
            } else {
                // An API the back end has already set is kept; only a module with none gets the
                // back end that created it.
                if (module->GetAPI() == nullptr)
                    module->SetAPI(api);
                modulesByType_[key].push_back(module);
                // A Default module becomes current at once, and a non-Default one may still become
                // current in FillEmptyTypes. SetCurrentModule refuses a key that is not a module
                // type name.
                if (module->IsDefault())
                    SetCurrentModule(key.c_str(), module);
            }
        }
        lua_pop(state, 1);
    }
}

ISocialModule* SocialManager::FirstModuleOfType(ModuleType type) const
{
    // A listed module may lack its type's interface, because ReadModules lists modules before
    // SetCurrentModule checks them; such modules are skipped.
    auto found = modulesByType_.find(std::string_view(ModuleTypeName(type)));
    if (found == modulesByType_.end())
        return nullptr;
    for (ISocialModule* module : found->second)
        if (ImplementsType(*module, type))
            return module;
    return nullptr;
}

// A configured module becomes current even without "Default"; what is still empty gets a
// do-nothing module.
void SocialManager::FillEmptyTypes()
{
    // In two passes, configured modules claim empty slots first, and only types still empty after
    // that get fallbacks.
    for (ModuleType type : kModuleTypes)
        if (current_.Get(type) == nullptr)
            current_.Set(type, FirstModuleOfType(type));
    for (ModuleType type : kModuleTypes)
        if (current_.Get(type) == nullptr)
            current_.Set(type, AddFallback(type));
}

ISocialModule* SocialManager::AddFallback(ModuleType type)
{
    // The manager owns fallbacks. Listing them under the type name lets GetModule and
    // FirstModuleOfType find them too.
    fallbacks_.push_back(CreateFallbackModule(type));
    ISocialModule* module = fallbacks_.back().get();
    modulesByType_[ModuleTypeName(type)].push_back(module);
    return module;
}

ISocialModule* SocialManager::GetModule(const char* typeName, const char* moduleName) const
{
    auto found = modulesByType_.find(std::string_view(NameOrEmpty(typeName)));
    if (found == modulesByType_.end() || found->second.empty())
        return nullptr;
    const std::vector<ISocialModule*>& list = found->second;
    // With a null or empty name, the answer is the first Default module, or else the list's first
    // entry.
    if (moduleName == nullptr || moduleName[0] == '\0') {
        for (ISocialModule* module : list)
            if (module->IsDefault())
                return module;
        return list.front();
    }
    // The match is exact and case-sensitive; the answer is null when no listed module has the
    // name.
    for (ISocialModule* module : list)
        if (std::strcmp(NameOrEmpty(module->GetModuleName()), moduleName) == 0)
            return module;
    return nullptr;
}

void SocialManager::SetCurrentModule(const char* typeName, ISocialModule* module)
{
    ModuleType type;
    // A module that does not implement its type's interface could not be called through it.
    if (module == nullptr || !ModuleTypeFromName(typeName, type) || !ImplementsType(*module, type)) {
        const ISocialAPI* api = module != nullptr ? module->GetAPI() : nullptr;
        ReportWarning("This social module (%s) is not currently handled by the game (Reports API %s)",
            NameOrEmpty(typeName), api != nullptr ? NameOrEmpty(api->GetName()) : "");
        return;
    }
    current_.Set(type, module);
}

ISocialAPI* SocialManager::FindAPI(const char* name) const
{
    auto found = apis_.find(std::string_view(NameOrEmpty(name)));
    return found != apis_.end() ? found->second.get() : nullptr;
}

bool SocialManager::ConnectAll()
{
    for (auto& [name, api] : apis_) {
        // Each back end gets a copy of the manager's record before connecting, so outcomes of
        // Connect reach the manager's handlers. The function answers true whatever the back ends
        // report.
        api->resultCallback = resultCallback;
        // A back end with AutoConnect false still gets the record but is not connected.
        if (api->autoConnect)
            api->Connect();
    }
    return true;
}

int SocialManager::Update()
{
    // The results of all back ends are summed: results 1 and 2 give 3.
    int sum = 0;
    for (auto& [name, api] : apis_)
        sum += api->Update();
    return sum;
}

void SocialManager::BroadcastAppEvent(int32_t code)
{
    for (auto& [name, api] : apis_)
        api->OnAppEvent(code);
}

void SocialManager::HandleURLDrop(const char* text)
{
    for (auto& [name, api] : apis_)
        if (api->respondsToURLDrop)
            api->HandleURLDrop(NameOrEmpty(text));
}

std::string SocialManager::GetSocialModuleName(const char* typeName) const
{
    // An empty module name selects the type's default module, chosen as GetModule chooses it.
    const ISocialModule* module = GetModule(typeName, "");
    return module != nullptr ? NameOrEmpty(module->GetModuleName()) : "";
}

bool SocialManager::StartConnectingAPI(const char* name)
{
    ISocialAPI* api = FindAPI(name);
    if (api == nullptr)
        return false;
    // True means the back end exists, not that it connected; a back end that is already connected
    // is not connected again.
    if (!api->IsConnected())
        api->Connect();
    return true;
}

bool SocialManager::DisconnectAPI(const char* name)
{
    ISocialAPI* api = FindAPI(name);
    if (api == nullptr)
        return false;
    // True means only that the back end exists; one that is not connected gets no Disconnect call.
    if (api->IsConnected())
        api->Disconnect();
    return true;
}

bool SocialManager::IsAPIConnected(const char* name) const
{
    ISocialAPI* api = FindAPI(name);
    return api != nullptr && api->IsConnected();
}

bool SocialManager::IsAPILoaded(const char* name) const
{
    return FindAPI(name) != nullptr;
}

// A back end is about to delete one of its modules: it leaves every list, and a type it served
// falls back to the next module of the type or a do-nothing one.
void SocialManager::OnModuleDestroyed(ISocialModule* module)
{
    // std::erase removes every occurrence; a list that becomes empty stays in place, and GetModule
    // checks for that.
    for (auto& [typeName, list] : modulesByType_)
        std::erase(list, module);
    for (ModuleType type : kModuleTypes) {
        if (current_.Get(type) != module)
            continue;
        // This runs after the erase, so the destroyed module cannot be picked as its own
        // replacement.
        ISocialModule* next = FirstModuleOfType(type);
        // Every slot the module held is refilled, each by its own lookup or by a new fallback.
        current_.Set(type, next != nullptr ? next : AddFallback(type));
    }
}

} // namespace QOR::Social
