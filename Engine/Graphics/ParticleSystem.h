#pragma once

#include "Foundation/Lifetime/WeakInterface.h"
#include "Foundation/Math/Geometry.h"
#include "Foundation/Serialization/GUDPointer.h"
#include "Foundation/Text/Symbol.h"
#include "Graphics/AnimationList.h"
#include "Graphics/Graphic.h"
#include "Graphics/ParticleLinks.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace QOR {

class ParticleSystem;
struct Particle;

// The template of a kind of particle: its picture, life, motion, growth, fading and colours. Owned
// by a particle system; live particles point at it while they live (their pools let go of them when
// the system goes).
struct ParticleType {
    Symbol Name;
    // Its AnimationSpeed picks the frame from the particle's age.
    QOR::Animation Animation;
    float FadeOutTime = 0.0f; // seconds before death over which the particle fades out
    float FadeInTime = 0.0f;  // seconds after birth over which it fades in
    float GrowthFactor = 1.0f; // size multiplier per second
    float InitialSize = 1.0f;
    float InitialLife = 0.0f; // seconds
    Point InitialAcceleration;
    float InitialRotation = 0.0f;      // radians
    float InitialRotationSpeed = 0.0f; // radians per second
    float LifeTimeVariation = 0.0f;    // life varies uniformly by plus or minus this
    float RotationVariation = 0.0f;
    float SizeVariation = 0.0f;
    float SpeedX = 1.0f; // factors of the start velocity
    float SpeedY = 1.0f;
    float MinAngle = 0.0f; // direction angles, radians: 0 is up, growing clockwise on the screen
    float MaxAngle = 6.2831855f;
    Color StartColor{1.0f, 1.0f, 0.0f, 1.0f}; // yellow, as content expects of a colour never set
    Color EndColor{0.0f, 0.0f, 0.0f, 1.0f};
    int Blending = 1; // a BlendMode: Alpha

    // A new particle of this type at age 0: its life, rotation, size and direction drawn from the
    // engine's generator in that order.
    void InitParticle(Particle& particle) const;

    // Parameters by their exact names, as scripts set them: a name of another kind of value is fatal
    // ("Particle type parameter types not matched for parameter %s"), an unknown name too ("No
    // particle type parameter with name `%s`"). Blending is set by none of them.
    void SetNumberParameter(const char* name, float value);
    void SetPointParameter(const char* name, float x, float y);
    void SetColorParameter(const char* name, const Color& value);

    void Save(Serializer& out) const;
    void Load(Deserializer& in);

    // The system that owns it; set by the system.
    const ParticleSystem* GetSystem() const { return system_; }

private:
    friend class ParticleSystem;
    const ParticleSystem* system_ = nullptr;
};

// Creates particles of a type at a rate inside an object's hit shape, into a target's pool. The
// target and the shape's object are not owned and may die: each emission looks them up again and
// emits nothing without them.
struct ParticleEmitter {
    Symbol Name;
    // The particle type, usually of the same particle system.
    GUDPointer Type;
    WeakInterface<ParticleTarget> Target;
    WeakInterface<ParticleShape> ShapeSourceObject;
    bool Running = false;
    // The rate is scaled by the shape's area against cvScaledPPSArea.
    bool ScaledPPS = false;
    double SecondsPerParticle = 1.0;
    double TimeAccumulator = 0.0; // time not yet spent on emission

    // The rate in particles per second. A rate that is not above 0 and finite emits nothing, and
    // says so.
    void SetPPS(double particlesPerSecond);
    double GetPPS() const { return 1.0 / SecondsPerParticle; }
    // Uses the type of that name of another object's particle system, looked up when first used.
    void SetParticleType(Scriptable* object, const char* typeName);
    // n particles now, as the running emitter makes them but without pre-aging.
    void Emit(int count);
    // n particles into the target's pool placed exactly at (x, y), without shape or offset.
    void EmitTo(ParticleTarget* target, int count, float x, float y);

    // One particle into the target's pool inside the shape, aged by `preAge` seconds. False when it
    // could not be made (no target, no shape object, no type).
    bool EmitOne(double preAge);
    // The type, or null after the fatal report "GUDPointer is null (%s %s %s)".
    const ParticleType* ResolveType();

    void Save(Serializer& out) const;
    void Load(Deserializer& in);
};

// The graphic of an object's ParticlesList slot: particle types and the emitters that use them. The
// particles themselves live in their targets' pools. Emitters run from the owner's update.
class ParticleSystem final : public Graphic {
public:
    // One emitter makes at most this many particles per update, however long the step or high the
    // rate: a stalled frame must not turn into a flood.
    static constexpr int kMaxParticlesPerUpdate = 10000;

    ParticleSystem();
    // Takes every particle of its types out of every pool first.
    ~ParticleSystem() override;

    // Runs the emitters; returns 0.
    int Update(GraphicOwner& owner, double timeStep) override;
    // The particles are drawn by their targets' pools.
    void Draw(const DrawingModifications&, float, const Color&, int) override {}
    void LoadGraphics(ResourceLoadRequestType priority) override;
    void UnloadGraphics() override;
    bool IsLoaded() override;
    uint32_t BytesToLoad() override;
    // Emission starts afresh when the owner is activated.
    void OnActivate() override;
    bool CanBeHit() const override { return false; }
    const char* GetTypeName() const override { return "ParticleSystem"; }
    void Save(Serializer& out) const override;
    // Reading new types first takes the particles of the old ones out of every pool.
    void Load(Deserializer& in) override;

    // The first type whose name is the same symbol (no text comparison), or null.
    ParticleType* FindParticleType(Symbol name);
    // The first type or emitter whose name is the same symbol or the same text, or null.
    ParticleType* FindParticleType(const char* name);
    ParticleEmitter* FindEmitter(const char* name);

    // Appends a type; the types already there stay where they are.
    ParticleType& AddParticleType(const ParticleType& type);
    ParticleEmitter& AddEmitter(ParticleEmitter emitter);
    size_t GetParticleTypeCount() const { return types_.size(); }
    ParticleType* GetParticleType(size_t index) { return index < types_.size() ? types_[index].get() : nullptr; }
    const std::vector<ParticleEmitter>& GetEmitters() const { return emitters_; }
    std::vector<ParticleEmitter>& MutableEmitters() { return emitters_; }

    // Makes particle-type element pointers of every object find types through the systems
    // (installed by every system's construction).
    static void InstallElementLookups();

private:
    // Takes the types' particles out of every pool and drops the types.
    void DropTypes();

    std::vector<ParticleEmitter> emitters_;
    // Each type on its own, so that adding one never moves those that particles point at.
    std::vector<std::unique_ptr<ParticleType>> types_;
};

// CanBeHit says false: it must keep the graphic's own hit test, which hits nothing.
static_assert(std::is_same_v<decltype(&ParticleSystem::HitTest), decltype(&Graphic::HitTest)>);

} // namespace QOR
