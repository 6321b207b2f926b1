#include "Foundation/Lua/ObjectPaths.h"

namespace QOR {
namespace {

// The answers of a program without an object model: nothing lives, nothing is found or named.
class NoObjects final : public ObjectPaths {
public:
    Typeable* EntryOf(Scriptable*) const override { return nullptr; }
    const Typeable* EntryOf(const Scriptable*) const override { return nullptr; }
    bool IsLive(const Scriptable*) const override { return false; }
    Scriptable* AsScriptable(Typeable*) const override { return nullptr; }
    std::string PathOf(const Scriptable&) const override { return std::string(); }
    Scriptable* Find(const char*) const override { return nullptr; }
    Scriptable* FindOrCreate(const char*) const override { return nullptr; }
};

constinit const NoObjects noObjects{};
// Constant-initialised, so an installation from another unit's dynamic initialiser holds in any order.
constinit const ObjectPaths* installed = nullptr;

} // namespace

void InstallObjectPaths(const ObjectPaths* paths)
{
    installed = paths;
}

const ObjectPaths& TheObjectPaths()
{
    return installed ? *installed : noObjects;
}

} // namespace QOR
