#pragma once

#include "Effects/Effect.h"
#include "Foundation/Math/TransformStack.h"
#include "Graphics/Graphic.h"
#include "Objects/Object.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace QOR::ObjectsTest {

// What the parts below saw, in the order they saw it.
inline std::string& Journal()
{
    static std::string journal;
    return journal;
}

inline void Note(const std::string& text)
{
    if (!Journal().empty())
        Journal() += ' ';
    Journal() += text;
}

inline std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A graphic that writes what happens to it into the journal under its tag, answers as told, and
// remembers the state of its last draw.
class JournalGraphic : public Graphic {
public:
    explicit JournalGraphic(std::string tag) : tag(std::move(tag)) {}

    int Update(GraphicOwner& owner, double timeStep) override
    {
        Note(tag + ".update(" + Number(timeStep) + ")");
        if (onUpdate)
            onUpdate(static_cast<Object&>(owner));
        const int result = nextUpdate;
        nextUpdate = 0;
        return result;
    }
    void Draw(const DrawingModifications&, float alpha, const Color& color, int blendMode) override
    {
        Note(tag + ".draw");
        drawnAlpha = alpha;
        drawnColor = color;
        drawnBlend = blendMode;
        drawnTransform = CurrentTransform();
    }
    void LoadGraphics(ResourceLoadRequestType type) override { Note(tag + ".load(" + Number(int(type)) + ")"); }
    void UnloadGraphics() override { Note(tag + ".unload"); }
    bool IsLoaded() override { return loaded; }
    uint32_t BytesToLoad() override { return bytesToLoad; }
    bool HitTest(const Matrix3& transform, const DrawingModifications& mods, Point point) override
    {
        return hitTest ? hitTest(transform, mods, point) : false;
    }
    void OnActivate() override { Note(tag + ".activate"); }
    void OnDeactivate() override { Note(tag + ".deactivate"); }
    const char* GetTypeName() const override { return "Journal"; }

    std::string tag;
    int nextUpdate = 0; // returned by the next Update, then cleared
    std::function<void(Object&)> onUpdate;
    std::function<bool(const Matrix3&, const DrawingModifications&, Point)> hitTest;
    bool loaded = true;
    uint32_t bytesToLoad = 0;
    float drawnAlpha = -1.0f;
    Color drawnColor;
    int drawnBlend = -1;
    Matrix3 drawnTransform;
};

// An effect that writes its updates into the journal and can be told to report a change.
class JournalEffect : public Effect {
public:
    void SetParameter(const char* name, const Property& value) override
    {
        Note(std::string(Name.c_str()) + ".set(" + name + "=" + value.ToString() + ")");
    }
    Property GetParameter(const char* name) override { return Property(std::string(name) + "?"); }
    const char* GetTypeName() const override { return "Journal"; }
    void OnStart() override { Note(std::string(Name.c_str()) + ".start"); }
    void OnEnd() override { Note(std::string(Name.c_str()) + ".end"); }
    bool Update(double step) override
    {
        Note(std::string(Name.c_str()) + ".update(" + Number(step) + ",t=" + Number(Time) + ")");
        if (onUpdate)
            onUpdate(static_cast<Object&>(*Owner));
        return changes;
    }

    bool changes = false;
    std::function<void(Object&)> onUpdate;
};

} // namespace QOR::ObjectsTest
