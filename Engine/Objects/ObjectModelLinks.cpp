// Installs the object model's answers into the modules below it that name objects by path.

#include "Foundation/Lua/ObjectPaths.h"
#include "Objects/Scriptable.h"

namespace QOR {
namespace {

class RegistryPaths final : public ObjectPaths {
public:
    Typeable* EntryOf(Scriptable* object) const override { return object; }
    const Typeable* EntryOf(const Scriptable* object) const override { return object; }
    bool IsLive(const Scriptable* object) const override
    {
        return Typeable::IsLive(static_cast<const Typeable*>(object));
    }
    Scriptable* AsScriptable(Typeable* entry) const override { return dynamic_cast<Scriptable*>(entry); }
    std::string PathOf(const Scriptable& object) const override { return object.GetPath(); }
    Scriptable* Find(const char* path) const override { return Scriptable::FindByPath(path); }
    Scriptable* FindOrCreate(const char* path) const override { return Scriptable::GetOrCreate(path); }
};

constinit const RegistryPaths registryPaths{};

bool InstallObjectModelLinks()
{
    InstallObjectPaths(&registryPaths);
    return true;
}

} // namespace
} // namespace QOR

// Nothing refers to this unit; every program requires this symbol so that the linker keeps it.
extern "C" {
bool qor_object_model_links = QOR::InstallObjectModelLinks();
}
