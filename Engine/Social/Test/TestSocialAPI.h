#pragma once

#include "Social/SocialAPI.h"

namespace QOR::Social {

// The back end "Test": it supplies an analytics module that writes every event to the log, and
// keeps every other default (connecting reports success, it never says it is connected).
class TestSocialAPI final : public ISocialAPI {
public:
    const char* GetName() const override { return "Test"; }
    std::unique_ptr<ISocialModule> CreateModule(LuaHost& config, const char* typeName) override;
};

} // namespace QOR::Social
