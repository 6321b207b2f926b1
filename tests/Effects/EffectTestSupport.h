#pragma once

#include "Effects/AdvanceEffects.h"
#include "Effects/Effect.h"
#include "Effects/NamedSounds.h"
#include "Foundation/Report/Report.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace QOR::EffectTest {

// The Game's named sounds as the effects see them: volumes by name, a set of playing names, and
// every volume written, in order.
class FakeSounds : public NamedSounds {
public:
    bool SetSoundVolume(const char* name, float volume) override
    {
        if (!volumes.count(name)) {
            ReportWarning("Could not find sound `%s`", name);
            return false;
        }
        volumes[name] = volume;
        written.emplace_back(name, volume);
        return true;
    }
    bool IsSoundPlaying(const char* name) override { return playing.count(name) != 0; }

    std::map<std::string, float> volumes;
    std::set<std::string> playing;
    std::vector<std::pair<std::string, float>> written;
};

// An owner object "/Hall/Owner" in a scene of the design size, under a Game whose named sounds are
// a FakeSounds.
class EffectFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CurrentGame = &game;
        auto fake = std::make_unique<FakeSounds>();
        sounds = fake.get();
        game.SetNamedSounds(std::move(fake));
        auto hall = std::make_unique<Scene>();
        hall->SetName("Hall");
        hall->SetSize({1542.0f, 1024.0f});
        scene = game.AddScene(std::move(hall));
        auto object = std::make_unique<Object>();
        object->SetName("Owner");
        owner = scene->AddObject(std::move(object));
    }
    void TearDown() override { CurrentGame = nullptr; }

    // Another owner in the same scene, without effects, for the next case of a table.
    void FreshOwner()
    {
        auto object = std::make_unique<Object>();
        object->SetName("Owner" + std::to_string(scene->GetObjectCount()));
        owner = scene->AddObject(std::move(object));
    }

    // A new effect of that kind, named and owned by the owner.
    template <class T> T* Make(const char* name = "fx")
    {
        auto effect = std::make_unique<T>();
        effect->Name = Symbol::Intern(name);
        return static_cast<T*>(owner->AddEffect(std::move(effect)));
    }
    // One frame of the owner's effect loop, as its update runs it.
    void Frame(double step)
    {
        if (AdvanceEffects(owner->GetEffects(), step))
            owner->SetDirty();
    }
    // How many "EffectEnd" events with this name wait in the owner's queue.
    int EndEvents(const char* name) const
    {
        int count = 0;
        for (const EventCall& call : owner->GetReceivedEvents()) {
            if (std::string(call.name.c_str()) == "EffectEnd" && call.argument.GetText() == name)
                ++count;
        }
        return count;
    }

    Game game;
    Scene* scene = nullptr;
    Object* owner = nullptr;
    FakeSounds* sounds = nullptr;
};

// What the reporting channels printed while the action ran.
template <class Action> std::string Printed(Action&& action)
{
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
}

inline size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace QOR::EffectTest
