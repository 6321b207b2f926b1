#include "Social/Steam/SteamAPI.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/Strings.h"
#include "Social/ConfigFields.h"
#include "Social/Steam/SteamAchievementsModule.h"
#include "Social/Steam/SteamIdentityModule.h"
#include "Social/Steam/SteamSocialOverlaysModule.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace QOR::Social {

namespace {

[[maybe_unused]] const char* UniverseName(int32_t universe)
{
    switch (universe) {
    case 1: return "Public";
    case 2: return "Beta";
    case 3: return "Internal";
    case 4: return "Dev";
    default: return "Invalid";
    }
}

bool IsType(const char* typeName, ModuleType type)
{
    return typeName != nullptr && std::strcmp(typeName, ModuleTypeName(type)) == 0;
}

} // namespace

int64_t ReadLeadingDecimal(const char* text)
{
    if (text == nullptr)
        return 0;
    // strtoll saturates where the text's number does not fit.
    return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}

uint64_t NumberToAppID(double value)
{
    // 2^64 is exact as a double; anything at or above it has no unsigned 64-bit form.
    constexpr double kLimit = 18446744073709551616.0;
    if (!(value >= 0.0) || value >= kLimit)
        return 0;
    return static_cast<uint64_t>(value);
}

int32_t NumberToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

void SteamWarningHook(int severity, const char* text)
{
    if (severity == 0) {
        QOR_TRACE("[Steam Info] %s\n", NameOrEmpty(text));
        return;
    }
    ReportWarning("[Steam Warning] %s\n", NameOrEmpty(text));
}

SteamAPI::SteamAPI(Platform::SteamPort& port) : port_(port) {}

SteamAPI::~SteamAPI()
{
    if (initialised_)
        port_.Shutdown();
}

void SteamAPI::ReadConfig(LuaHost& config)
{
    lua_State* state = config.State();
    double number = 0.0;
    const uint64_t appId = Config::ReadNumber(state, "AppID", number) ? NumberToAppID(number) : 0;
    if (appId == 0)
        ReportWarning("No AppID configured in Steam api config");
    else
        SetAppID(appId);

    Config::PushField(state, "SocialNotificationCorner");
    const bool hasCorner = !lua_isnil(state, -1);
    lua_pop(state, 1);
    if (hasCorner) {
        number = 0.0;
        Config::ReadNumber(state, "SocialNotificationCorner", number);
        notificationCorner_ = NumberToInt32(number);
    }
}

void SteamAPI::ReportConnectionFailure()
{
    std::string message;
    FS::FileBuffer file = FS::ReadFileToBuffer("steam_appid.txt");
    if (!file) {
        message = "Could not connect to Steam - the steam_appid.txt file is missing and the Steam client isn't running.";
    } else {
        const int64_t fileId = ReadLeadingDecimal(file.Data());
        if (fileId >= 0 && static_cast<uint64_t>(fileId) == appId_) {
            message = "Could not connect to Steam - the Steam client isn't running.";
        } else {
            // Both ids are written whole: an id wider than 32 bits must not show as another number.
            message = FormatString("Could not connect to Steam - the Steam client isn't running AND you have provided an "
                                   "incorrect AppID (%llu provided in code, %lld provided in steam_appid.txt file).",
                static_cast<unsigned long long>(appId_), static_cast<long long>(fileId));
        }
    }
    resultCallback.ReportFailure(0, message.c_str(), std::string());
}

bool SteamAPI::Connect()
{
    if (!port_.Init()) {
        ReportConnectionFailure();
        return true;
    }
    initialised_ = true;
    if (Platform::SteamUtilsPort* utils = port_.Utils()) {
        utils->SetWarningMessageHook(&SteamWarningHook);
        utils->SetOverlayNotificationPosition(notificationCorner_);
        const uint32_t discovered = utils->GetAppID();
        if (discovered != appId_)
            ReportError("Incorrect AppID! Provided: %llu, discovered: %u", static_cast<unsigned long long>(appId_),
                discovered);
        QOR_TRACE("[Social] Running in Steam Universe `%s`\n", UniverseName(utils->GetConnectedUniverse()));
    }
    resultCallback.ReportSuccess(0, std::string());
    if (achievements_ != nullptr)
        achievements_->RequestStats();
    return true;
}

bool SteamAPI::Disconnect()
{
    port_.Shutdown();
    initialised_ = false;
    if (achievements_ != nullptr)
        achievements_->OnClientShutdown();
    return true;
}

bool SteamAPI::IsConnected()
{
    return initialised_ && port_.IsSteamRunning();
}

// Nothing runs before the client is initialised or after it has been shut down: its callbacks
// and interfaces exist only in between.
int SteamAPI::Update()
{
    if (!initialised_)
        return 0;
    port_.RunCallbacks();
    // A callback may have disconnected the client.
    if (initialised_ && achievements_ != nullptr)
        achievements_->ProcessRequests();
    return 0;
}

void SteamAPI::DestroyModule(ISocialModule* module)
{
    if (module != nullptr && module == static_cast<ISocialModule*>(achievements_) && FindModule(module->GetTypeName()) == module)
        achievements_ = nullptr;
    ISocialAPI::DestroyModule(module);
}

std::unique_ptr<ISocialModule> SteamAPI::CreateModule(LuaHost&, const char* typeName)
{
    if (IsType(typeName, ModuleType::Identity))
        return std::make_unique<SteamIdentityModule>(port_);
    if (IsType(typeName, ModuleType::SocialOverlays))
        return std::make_unique<SteamSocialOverlaysModule>(port_);
    if (IsType(typeName, ModuleType::Achievements)) {
        auto module = std::make_unique<SteamAchievementsModule>(port_);
        achievements_ = module.get();
        return module;
    }
    return nullptr;
}

} // namespace QOR::Social
