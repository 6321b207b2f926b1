#pragma once

#include "Foundation/Lifetime/Typeable.h"
#include "Foundation/Lua/PropertyList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QOR {

class Serializer;

// One achievement of the player: its definition (name, secret, failable, maximum progress) and the
// player's values. The operations that change it and tell the scripts and the platform are on its
// AchievementList. Scripts hold it as light userdata; FromHandle refuses an address that is no live
// achievement, so a handle from before a profile switch or a reset resolves to nothing.
class Achievement : public Typeable {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("ACHI");

    Achievement() = default;
    // A copy is a new achievement with the same values, not bound to the platform.
    Achievement(const Achievement& other);
    Achievement& operator=(const Achievement& other);
    uint32_t GetTypeableType() const override { return kTypeCode; }

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool IsSecret() const { return isSecret_; }
    void SetSecret(bool value) { isSecret_ = value; }
    bool IsRevealedOnProgress() const { return revealedOnProgress_; }
    void SetRevealedOnProgress(bool value) { revealedOnProgress_ = value; }
    bool IsFailable() const { return failable_; }
    void SetFailable(bool value) { failable_ = value; }
    bool GetShowProgress() const { return showProgress_; }
    void SetShowProgress(bool value) { showProgress_ = value; }
    uint32_t GetMaxProgress() const { return maxProgress_; }
    void SetMaxProgress(uint32_t value) { maxProgress_ = value; }
    bool IsRevealed() const { return revealed_; }
    void SetRevealed(bool value) { revealed_ = value; }
    bool IsFailed() const { return failed_; }
    void SetFailed(bool value) { failed_ = value; }
    bool IsAchieved() const { return achieved_; }
    void SetAchieved(bool value) { achieved_ = value; }
    uint64_t GetStartedTime() const { return startedTime_; }
    void SetStartedTime(uint64_t ticks) { startedTime_ = ticks; }
    uint32_t GetCurrentProgress() const { return currentProgress_; }
    void SetCurrentProgress(uint32_t value) { currentProgress_ = value; }

    // Script properties: they mark nothing dirty and raise no event.
    const PropertyList& GetPropertyList() const { return properties_; }
    PropertyList& MutablePropertyList() { return properties_; }
    void SetProperty(const char* name, const Property& value);
    Property* FindProperty(const char* name) { return properties_.Find(name); }
    // The names in the order the list holds them.
    std::vector<Symbol> GetPropertyNames() const { return properties_.Names(); }

    // The achievements module's handle of the platform achievement of the same name; 0 unbound.
    uint64_t GetPlatformHandle() const { return platformHandle_; }
    void SetPlatformHandle(uint64_t handle) { platformHandle_ = handle; }
    bool IsBound() const { return platformHandle_ != 0; }

    // The element "Achievement" with every field.
    void Serialize(Serializer& out) const;
    // With the cursor on the element: every field back to its default, then the fields present.
    void Deserialize(Serializer& in);

    static Achievement* FromHandle(void* handle);

private:
    std::string name_;
    bool isSecret_ = false;
    bool revealedOnProgress_ = false;
    bool failable_ = false;
    bool showProgress_ = true;
    uint32_t maxProgress_ = 0;
    bool revealed_ = false;
    bool failed_ = false;
    bool achieved_ = false;
    uint64_t startedTime_ = 0;
    uint32_t currentProgress_ = 0;
    PropertyList properties_;
    uint64_t platformHandle_ = 0; // not saved
};

} // namespace QOR
