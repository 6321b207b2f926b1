#pragma once

#include "Social/ResultCallback.h"
#include "Social/SocialModules.h"

#include <map>
#include <memory>
#include <string>

namespace QOR {
class LuaHost;
}

namespace QOR::Social {

// Told before a back end deletes one of its modules, so that no one keeps pointing at it.
class ModuleObserver {
public:
    virtual void OnModuleDestroyed(ISocialModule* module) = 0;

protected:
    ~ModuleObserver() = default;
};

// A back end: one platform's services, created by name from the registry. It owns the modules it
// creates, one per module type.
class ISocialAPI {
public:
    virtual ~ISocialAPI();
    ISocialAPI(const ISocialAPI&) = delete;
    ISocialAPI& operator=(const ISocialAPI&) = delete;

    // The registry name.
    virtual const char* GetName() const = 0;
    // Default: reports success with the back end's name as detail; answers whether anyone heard it.
    virtual bool Connect();
    virtual bool Disconnect() { return true; }
    virtual bool IsConnected() { return false; }
    // Once per frame and during loading waits; where the platform's callbacks run.
    virtual int Update() { return 0; }
    // The module of the type, created and configured (with its table at the top) on first ask.
    virtual ISocialModule* GetOrCreateModule(LuaHost& config, const char* typeName);
    virtual ISocialModule* FindModule(const char* typeName) const;
    // Deletes the module when this back end owns it under its type name.
    virtual void DestroyModule(ISocialModule* module);
    // An application-event code of the event pump.
    virtual void OnAppEvent(int32_t code);
    // Back-end options from the table at the top of the configuration's stack.
    virtual void ReadConfig(LuaHost& config);
    // A dropped file name or text.
    virtual void HandleURLDrop(const char* text);
    // A new module of the type, or null when this back end has none.
    virtual std::unique_ptr<ISocialModule> CreateModule(LuaHost& config, const char* typeName) = 0;

    // With the back end's table at the top: its own options, then "AutoConnect" and
    // "RespondsToURLDrop".
    void ReadOptions(LuaHost& config);

    void SetModuleObserver(ModuleObserver* observer) { observer_ = observer; }

    // How connecting turns out; the manager puts its own record here before connecting.
    ResultCallback resultCallback;
    bool autoConnect = true;
    bool respondsToURLDrop = false;

protected:
    ISocialAPI() = default;

private:
    std::map<std::string, std::unique_ptr<ISocialModule>, std::less<>> modules_;
    ModuleObserver* observer_ = nullptr;
};

} // namespace QOR::Social
