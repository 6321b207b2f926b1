/*
 * Supplies a TestAnalytics module only for the analytics type name; any other or null name gets
 * null.
 */
#include "Social/Test/TestSocialAPI.h"

#include "Social/Test/TestAnalytics.h"

#include <cstring>

namespace QOR::Social {

std::unique_ptr<ISocialModule> TestSocialAPI::CreateModule(LuaHost&, const char* typeName)
{
    if (typeName != nullptr && std::strcmp(typeName, ModuleTypeName(ModuleType::Analytics)) == 0)
        return std::make_unique<TestAnalytics>();
    return nullptr;
}

} // namespace QOR::Social
