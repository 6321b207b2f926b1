#pragma once

// Text readers find or create objects by path. A fuzz target keeps one Game at "/" for the whole
// run, and deletes the objects an input made, so that no input sees another's objects and
// nothing leaks.

#include "Foundation/Lua/Property.h"
#include "Foundation/Lua/PropertyList.h"
#include "Game/Game.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scriptable.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace QOR::Fuzz {

inline Game& PersistentGame()
{
    static Game* game = [] {
        // The Game's resource manager reads (and first writes) the per-user profile list: a folder of
        // this run's own keeps fuzzing away from the user's profiles.
        const std::string user = "/tmp/qor-fuzz-user-" + std::to_string(::getpid());
        setenv("HOME", user.c_str(), 1);
        setenv("XDG_DATA_HOME", (user + "/data").c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all("/tmp/qor-fuzz-user-" + std::to_string(::getpid()), ignored);
        });
        auto* made = new Game();
        ObjectRegistry::Register("/", made);
        CurrentGame = made;
        return made;
    }();
    return *game;
}

class ObjectsMade {
public:
    ~ObjectsMade()
    {
        std::sort(objects_.begin(), objects_.end());
        objects_.erase(std::unique(objects_.begin(), objects_.end()), objects_.end());
        for (Scriptable* object : objects_)
            if (object != &PersistentGame())
                delete object;
    }
    void Add(Scriptable* object)
    {
        if (object != nullptr)
            objects_.push_back(object);
    }
    void Add(const Property& value)
    {
        if (value.GetKind() == Property::kScriptable)
            Add(value.GetObject());
    }
    void Add(const PropertyList& list)
    {
        for (const Property& value : list.Entries())
            Add(value);
    }

private:
    std::vector<Scriptable*> objects_;
};

} // namespace QOR::Fuzz
