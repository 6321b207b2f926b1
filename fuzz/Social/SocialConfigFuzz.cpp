// Builds the social manager from arbitrary "data/socials.lua" tables: whatever `SocialModules`
// holds, the manager must end with a module of every type, warn rather than raise a Lua error,
// and survive connecting and running frames. The bytes describe the table (keys drawn mostly
// from the names the configuration uses, values of every Lua type, nesting), so that the
// fuzzer spends its time on the configuration's shapes rather than on Lua's syntax. The same
// bytes also feed the reader of "steam_appid.txt".
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Report/Report.h"
#include "Platform/MessageBox.h"
#include "Platform/SteamStandIn.h"
#include "Social/SocialAPIRegistry.h"
#include "Social/SocialManager.h"
#include "Social/SocialStartup.h"
#include "Social/Steam/SteamAPI.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kNames[] = {"Win32", "APIConfig", "API", "Default", "AutoConnect", "RespondsToURLDrop", "AppID",
    "SocialNotificationCorner", "Test", "Steam", "Identity", "FriendList", "SocialOverlays", "Achievements",
    "Presence", "Communication", "Leaderboards", "GameServers", "Clans", "RichPresence", "Analytics", "Nowhere", ""};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Next() { return position_ < size_ ? data_[position_++] : 0; }
    bool Empty() const { return position_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

void PushValue(lua_State* state, Bytes& bytes, int depth)
{
    switch (bytes.Next() % 8) {
    case 0: lua_pushnil(state); break;
    case 1: lua_pushboolean(state, bytes.Next() & 1); break;
    case 2: {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | bytes.Next();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        lua_pushnumber(state, number);
        break;
    }
    case 3: lua_pushnumber(state, double(int8_t(bytes.Next())) * 97.0); break;
    case 4: lua_pushstring(state, kNames[bytes.Next() % kNameCount]); break;
    case 5: {
        std::string text(bytes.Next() % 16, '\0');
        for (char& c : text)
            c = char(bytes.Next());
        lua_pushlstring(state, text.data(), text.size());
        break;
    }
    default: {
        lua_newtable(state);
        if (depth >= 4)
            break;
        const int entries = bytes.Next() % 8;
        for (int i = 0; i < entries && !bytes.Empty(); ++i) {
            const uint8_t key = bytes.Next();
            // Keys are never nil or NaN, which a raw set would refuse with a Lua error.
            if (key % 5 == 0)
                lua_pushnumber(state, key);
            else
                lua_pushstring(state, kNames[key % kNameCount]);
            PushValue(state, bytes, depth + 1);
            lua_rawset(state, -3);
        }
        break;
    }
    }
}

// Warnings are answered No and fatal errors Yes, so that a run goes on after a report.
int AnswerBox(const char*, const char* caption, int, int)
{
    return std::strcmp(caption, "QOR Error") == 0 ? QOR::kAnswerYes : QOR::kAnswerNo;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reports would flood the terminal; they are not what is looked at.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    QOR::Platform::SetMessageBoxAnswerHook(&AnswerBox);
    QOR::Social::RegisterBuiltInSocialAPIs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)QOR::Social::ReadLeadingDecimal(text.c_str());

    Bytes bytes(data, size);
    QOR::Platform::SteamStandIn& steam = QOR::Platform::DefaultSteamStandIn();
    steam.SetClientRunning(bytes.Next() & 1);
    steam.SetAppID(bytes.Next());

    QOR::LuaHost config = QOR::LuaHost::CreateBareState();
    lua_State* state = config.State();
    PushValue(state, bytes, 0);
    lua_setglobal(state, "SocialModules");
    QOR::Social::SelectPlatformConfig(config);
    {
        QOR::Social::SocialManager manager(config);
        if (lua_gettop(state) != 0)
            std::abort();
        for (QOR::Social::ModuleType type : QOR::Social::kModuleTypes)
            if (manager.Modules().Get(type) == nullptr)
                std::abort();
        manager.ConnectAll();
        for (int frame = 0; frame < 3; ++frame)
            manager.Update();
        for (const char* name : kNames) {
            manager.GetSocialModuleName(name);
            manager.StartConnectingAPI(name);
        }
        manager.DisconnectAPI("Steam");
        manager.Update();
    }
    config.Close();
    steam.Shutdown();
    return 0;
}
