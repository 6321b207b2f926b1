#include "Graphics/ParticleSystem.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Graphics/GraphicOwner.h"
#include "Graphics/ParticlePool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QOR {
namespace {

// The interval an emitter read without "PPS" gets: a million particles per second.
constexpr double kIntervalWithoutPPS = 0.000001;

bool SameName(Symbol stored, const char* name)
{
    return stored.c_str() == name || std::strcmp(stored.c_str(), name) == 0;
}

// The element lookup of GUDPointer: the type of that name in the object's particle system.
bool FindParticleTypeOf(Scriptable* object, Symbol name, void** particleType)
{
    *particleType = nullptr;
    // The pointer's object is not owned by it and may be gone.
    const ObjectPaths& paths = TheObjectPaths();
    if (object == nullptr || !paths.IsLive(object))
        return false;
    // Only an object owns graphics: a scene gives none.
    auto* owner = dynamic_cast<GraphicOwner*>(paths.EntryOf(object));
    auto* system =
        owner != nullptr ? dynamic_cast<ParticleSystem*>(owner->GraphicInSlot(GraphicTypes::ParticlesList)) : nullptr;
    if (system == nullptr)
        return false;
    *particleType = system->FindParticleType(name);
    return true;
}

uint32_t CurrentElementGeneration(const Scriptable*)
{
    return Graphic::ElementGeneration();
}

// --- parameters by name ----------------------------------------------------------------------------

enum class ParameterKind { Number, Point, Color };

struct ParameterName {
    const char* name;
    ParameterKind kind;
};

// Blending is listed so that every setter finds it of another kind: none of them sets it.
constexpr ParameterName kParameters[] = {
    {"FadeOutTime", ParameterKind::Number}, {"FadeInTime", ParameterKind::Number},
    {"GrowthFactor", ParameterKind::Number}, {"InitialSize", ParameterKind::Number},
    {"InitialLife", ParameterKind::Number}, {"InitialAcceleration", ParameterKind::Point},
    {"InitialRotation", ParameterKind::Number}, {"InitialRotationSpeed", ParameterKind::Number},
    {"LifeTimeVariation", ParameterKind::Number}, {"RotationVariation", ParameterKind::Number},
    {"SizeVariation", ParameterKind::Number}, {"SpeedX", ParameterKind::Number}, {"SpeedY", ParameterKind::Number},
    {"MinAngle", ParameterKind::Number}, {"MaxAngle", ParameterKind::Number}, {"StartColor", ParameterKind::Color},
    {"EndColor", ParameterKind::Color}, {"Blending", ParameterKind::Number},
};

// Whether the name is a parameter of that kind; a name of another kind or none is the fatal report.
bool CheckParameter(const char* name, ParameterKind kind)
{
    for (const ParameterName& parameter : kParameters) {
        if (std::strcmp(parameter.name, name) != 0)
            continue;
        if (parameter.kind == kind && std::strcmp(name, "Blending") != 0)
            return true;
        ReportError("Particle type parameter types not matched for parameter %s", name);
        return false;
    }
    ReportError("No particle type parameter with name `%s`", name);
    return false;
}

float* NumberParameter(ParticleType& type, const char* name)
{
    struct Field {
        const char* name;
        float ParticleType::*member;
    };
    static constexpr Field kFields[] = {
        {"FadeOutTime", &ParticleType::FadeOutTime}, {"FadeInTime", &ParticleType::FadeInTime},
        {"GrowthFactor", &ParticleType::GrowthFactor}, {"InitialSize", &ParticleType::InitialSize},
        {"InitialLife", &ParticleType::InitialLife}, {"InitialRotation", &ParticleType::InitialRotation},
        {"InitialRotationSpeed", &ParticleType::InitialRotationSpeed},
        {"LifeTimeVariation", &ParticleType::LifeTimeVariation}, {"RotationVariation", &ParticleType::RotationVariation},
        {"SizeVariation", &ParticleType::SizeVariation}, {"SpeedX", &ParticleType::SpeedX},
        {"SpeedY", &ParticleType::SpeedY}, {"MinAngle", &ParticleType::MinAngle}, {"MaxAngle", &ParticleType::MaxAngle},
    };
    for (const Field& field : kFields) {
        if (std::strcmp(field.name, name) == 0)
            return &(type.*field.member);
    }
    return nullptr;
}

// --- saved fields ----------------------------------------------------------------------------------

void ReadFloat(Deserializer& in, const char* name, float& out)
{
    if (!in.BeginField(name, "float"))
        return;
    out = float(in.ReadDouble());
    in.EndField();
}

void ReadBool(Deserializer& in, const char* name, bool& out)
{
    if (!in.BeginField(name, "bool"))
        return;
    out = in.ReadBool();
    in.EndField();
}

void ReadColor(Deserializer& in, const char* name, Color& out)
{
    if (!in.BeginField(name, "Color"))
        return;
    float values[4];
    in.ReadFloat4(values);
    out = {values[0], values[1], values[2], values[3]};
    in.EndField();
}

void WriteColor(Serializer& out, const char* name, const Color& color)
{
    out.BeginFieldWrite(name);
    out.WriteFormat("%g;%g;%g;%g", double(color.r), double(color.g), double(color.b), double(color.a));
    out.EndFieldWrite();
}

void WriteObjectPath(Serializer& out, const char* name, const Scriptable* object)
{
    out.BeginFieldWrite(name);
    out.WriteValue(object);
    out.EndFieldWrite();
}

// The saved reference's object: found by path (never made), then taken as the interface the field
// holds; null when it is missing or of another kind.
template <class I> WeakInterface<I> FindLinked(const char* path)
{
    const ObjectPaths& paths = TheObjectPaths();
    Typeable* entry = paths.EntryOf(paths.Find(path));
    return WeakInterface<I>(dynamic_cast<I*>(entry), entry);
}

} // namespace

// --- ParticleType ------------------------------------------------------------------------------------

void ParticleType::InitParticle(Particle& particle) const
{
    particle = Particle();
    particle.type = this;
    particle.age = 0.0f;
    particle.life = float(InitialLife + (2.0 * RandomUnit() - 1.0) * LifeTimeVariation);
    particle.ax = InitialAcceleration.x;
    particle.ay = InitialAcceleration.y;
    particle.rotation = float(InitialRotation + (2.0 * RandomUnit() - 1.0) * RotationVariation);
    particle.rotationSpeed = InitialRotationSpeed;
    particle.size = float(InitialSize + (2.0 * RandomUnit() - 1.0) * SizeVariation);
    const double angle = MinAngle + RandomUnit() * (double(MaxAngle) - double(MinAngle));
    // Up for the angle 0, turning clockwise on the screen as it grows.
    particle.vx = float(SpeedX * std::sin(angle));
    particle.vy = float(SpeedY * -std::cos(angle));
}

void ParticleType::SetNumberParameter(const char* name, float value)
{
    if (!name)
        name = "";
    if (!CheckParameter(name, ParameterKind::Number))
        return;
    if (float* field = NumberParameter(*this, name))
        *field = value;
}

void ParticleType::SetPointParameter(const char* name, float x, float y)
{
    if (!name)
        name = "";
    if (CheckParameter(name, ParameterKind::Point))
        InitialAcceleration = {x, y};
}

void ParticleType::SetColorParameter(const char* name, const Color& value)
{
    if (!name)
        name = "";
    if (!CheckParameter(name, ParameterKind::Color))
        return;
    if (std::strcmp(name, "StartColor") == 0)
        StartColor = value;
    else
        EndColor = value;
}

void ParticleType::Save(Serializer& out) const
{
    out.WriteField("Name", Name.c_str());
    out.WriteRaw("<Animation>");
    Animation.Save(out);
    out.WriteRaw("</>");
    out.WriteField("FadeOutTime", FadeOutTime);
    out.WriteField("FadeInTime", FadeInTime);
    out.WriteField("GrowthFactor", GrowthFactor);
    out.WriteField("InitialSize", InitialSize);
    out.WriteField("InitialLife", InitialLife);
    out.WriteField("InitialAcceleration", InitialAcceleration);
    out.WriteField("InitialRotation", InitialRotation);
    out.WriteField("InitialRotationSpeed", InitialRotationSpeed);
    out.WriteField("LifeTimeVariation", LifeTimeVariation);
    out.WriteField("RotationVariation", RotationVariation);
    out.WriteField("SizeVariation", SizeVariation);
    out.WriteField("SpeedX", SpeedX);
    out.WriteField("SpeedY", SpeedY);
    out.WriteField("MinAngle", MinAngle);
    out.WriteField("MaxAngle", MaxAngle);
    WriteColor(out, "StartColor", StartColor);
    WriteColor(out, "EndColor", EndColor);
    out.WriteField("Blending", Blending);
}

void ParticleType::Load(Deserializer& in)
{
    if (in.BeginField("Name", "Symbol")) {
        Name = Symbol::Intern(in.ReadText());
        in.EndField();
    }
    // The animation is a record of its own: its fields are the children of "Animation".
    if (in.BeginElement("Animation", "Animation")) {
        Animation.Load(in);
        in.EndElement();
    }
    ReadFloat(in, "FadeOutTime", FadeOutTime);
    ReadFloat(in, "FadeInTime", FadeInTime);
    ReadFloat(in, "GrowthFactor", GrowthFactor);
    ReadFloat(in, "InitialSize", InitialSize);
    ReadFloat(in, "InitialLife", InitialLife);
    in.ReadPointField("InitialAcceleration", InitialAcceleration);
    ReadFloat(in, "InitialRotation", InitialRotation);
    ReadFloat(in, "InitialRotationSpeed", InitialRotationSpeed);
    ReadFloat(in, "LifeTimeVariation", LifeTimeVariation);
    ReadFloat(in, "RotationVariation", RotationVariation);
    ReadFloat(in, "SizeVariation", SizeVariation);
    ReadFloat(in, "SpeedX", SpeedX);
    ReadFloat(in, "SpeedY", SpeedY);
    ReadFloat(in, "MinAngle", MinAngle);
    ReadFloat(in, "MaxAngle", MaxAngle);
    ReadColor(in, "StartColor", StartColor);
    ReadColor(in, "EndColor", EndColor);
    if (in.BeginField("Blending", "int")) {
        Blending = Graphic::ParseSavedInt(in.ReadText());
        in.EndField();
    }
}

// --- ParticleEmitter ---------------------------------------------------------------------------------

void ParticleEmitter::SetPPS(double particlesPerSecond)
{
    SecondsPerParticle = 1.0 / particlesPerSecond;
    if (!(particlesPerSecond > 0.0) || !std::isfinite(particlesPerSecond))
        ReportWarning("Emitter `%s` set to %g particles per second emits nothing", Name.c_str(), particlesPerSecond);
}

void ParticleEmitter::SetParticleType(Scriptable* object, const char* typeName)
{
    Type = GUDPointer();
    Type.object = object;
    Type.elementType = Symbol::Intern("ParticleType");
    Type.elementName = Symbol::Intern(typeName ? typeName : "");
}

const ParticleType* ParticleEmitter::ResolveType()
{
    if (const ParticleType* type = Type.ResolveAs<ParticleType>())
        return type;
    Type.ReportNull();
    return nullptr;
}

bool ParticleEmitter::EmitOne(double preAge)
{
    ParticleTarget* target = Target.Get();
    const ParticleShape* shape = ShapeSourceObject.Get();
    if (!target || !shape)
        return false;
    const ParticleType* type = ResolveType();
    if (!type)
        return false;
    Particle* slot = target->TargetParticles().AllocateParticle();
    if (!slot)
        return false;
    Particle& particle = *slot;
    type->InitParticle(particle);
    Point position = shape->RandomPointInShape();
    // Particles drawn outside their target's placement are born where the shape is on its scene.
    if (!target->TargetPlacesParticles())
        position = shape->PlaceOnScene(position);
    particle.x = position.x;
    particle.y = position.y;
    if (preAge != 0.0) {
        const float t = float(preAge);
        particle.Advance(t);
        particle.size *= std::pow(type->GrowthFactor, t);
    }
    return true;
}

void ParticleEmitter::Emit(int count)
{
    for (int i = 0; i < count; ++i) {
        if (!EmitOne(0.0))
            return;
    }
}

void ParticleEmitter::EmitTo(ParticleTarget* target, int count, float x, float y)
{
    if (!target || count <= 0)
        return;
    const ParticleType* type = ResolveType();
    if (!type)
        return;
    for (int i = 0; i < count; ++i) {
        Particle* particle = target->TargetParticles().AllocateParticle();
        if (!particle)
            return;
        type->InitParticle(*particle);
        particle->x = x;
        particle->y = y;
    }
}

void ParticleEmitter::Save(Serializer& out) const
{
    out.WriteField("Name", Name.c_str());
    out.BeginFieldWrite("Type");
    // A pointer whose object has gone is written empty rather than followed for its path.
    if (Type.object != nullptr && !TheObjectPaths().IsLive(Type.object))
        out.WriteValue(GUDPointer());
    else
        out.WriteValue(Type);
    out.EndFieldWrite();
    WriteObjectPath(out, "Target", TheObjectPaths().AsScriptable(Target.Entry()));
    WriteObjectPath(out, "ShapeSourceObject", TheObjectPaths().AsScriptable(ShapeSourceObject.Entry()));
    out.WriteField("Running", Running);
    out.WriteField("ScaledPPS", ScaledPPS);
    out.WriteField("PPS", 1.0 / SecondsPerParticle);
}

void ParticleEmitter::Load(Deserializer& in)
{
    // A saved emitter without a rate runs at a million particles per second, not at the one per
    // second a new emitter starts with.
    SecondsPerParticle = kIntervalWithoutPPS;
    if (in.BeginField("Name", "Symbol")) {
        Name = Symbol::Intern(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("Type", "GUDPointer<ParticleType>")) {
        Type.Parse(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("Target", "Scriptable*")) {
        Target = FindLinked<ParticleTarget>(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("ShapeSourceObject", "Object*")) {
        ShapeSourceObject = FindLinked<ParticleShape>(in.ReadText());
        in.EndField();
    }
    ReadBool(in, "Running", Running);
    ReadBool(in, "ScaledPPS", ScaledPPS);
    if (in.BeginField("PPS", "Number")) {
        SecondsPerParticle = 1.0 / in.ReadDouble();
        in.EndField();
    }
}

// --- ParticleSystem ----------------------------------------------------------------------------------

ParticleSystem::ParticleSystem()
{
    InstallElementLookups();
    ElementsChanged();
}

ParticleSystem::~ParticleSystem()
{
    DropTypes();
}

void ParticleSystem::InstallElementLookups()
{
    const GUDPointerLookups& installed = GetGUDPointerLookups();
    if (installed.findParticleType == &FindParticleTypeOf && installed.elementGeneration)
        return;
    GUDPointerLookups lookups = installed;
    lookups.findParticleType = &FindParticleTypeOf;
    if (!lookups.elementGeneration)
        lookups.elementGeneration = &CurrentElementGeneration;
    SetGUDPointerLookups(lookups);
}

void ParticleSystem::DropTypes()
{
    ParticlePool::PurgeSystem(*this);
    types_.clear();
    // Emitters of any object may have cached a type that went.
    ElementsChanged();
}

int ParticleSystem::Update(GraphicOwner&, double timeStep)
{
    for (ParticleEmitter& emitter : emitters_) {
        if (!emitter.Running)
            continue;
        emitter.TimeAccumulator += timeStep;
        double interval = emitter.SecondsPerParticle;
        if (emitter.ScaledPPS) {
            const ParticleShape* shape = emitter.ShapeSourceObject.Get();
            interval = shape ? cvScaledPPSArea.Get() / shape->ShapeAreaForRate() * interval : 0.0;
        }
        // A rate of 0, below 0 or not a number emits nothing (and an endless one would never stop).
        if (!(interval > 0.0) || !std::isfinite(interval)) {
            emitter.TimeAccumulator = 0.0;
            continue;
        }
        const ParticleType* type = emitter.TimeAccumulator >= interval ? emitter.ResolveType() : nullptr;
        if (!type) {
            emitter.TimeAccumulator = std::min(emitter.TimeAccumulator, interval);
            continue;
        }
        const double life = type->InitialLife;
        double preAge = 0.0;
        int emitted = 0;
        while (emitter.TimeAccumulator >= interval) {
            emitter.TimeAccumulator -= interval;
            if (!emitter.EmitOne(preAge))
                break;
            preAge = double(float(preAge + interval));
            if (preAge >= life || ++emitted >= kMaxParticlesPerUpdate)
                break;
        }
        // Time beyond what one update may emit would only be born dead or be a flood later: the
        // backlog keeps at most one type's life and one interval.
        emitter.TimeAccumulator = std::min(emitter.TimeAccumulator, std::max(life, 0.0) + interval);
    }
    return 0;
}

void ParticleSystem::LoadGraphics(ResourceLoadRequestType priority)
{
    for (const auto& type : types_)
        type->Animation.RequestFrames(priority);
}

void ParticleSystem::UnloadGraphics()
{
    for (const auto& type : types_)
        type->Animation.UnloadFrames();
}

bool ParticleSystem::IsLoaded()
{
    for (const auto& type : types_) {
        if (!type->Animation.AreFramesLoaded())
            return false;
    }
    return true;
}

uint32_t ParticleSystem::BytesToLoad()
{
    uint32_t total = 0;
    for (const auto& type : types_)
        total += type->Animation.BytesToLoad();
    return total;
}

void ParticleSystem::OnActivate()
{
    for (ParticleEmitter& emitter : emitters_)
        emitter.TimeAccumulator = 0.0;
}

ParticleType* ParticleSystem::FindParticleType(Symbol name)
{
    for (const auto& type : types_) {
        if (type->Name == name)
            return type.get();
    }
    return nullptr;
}

ParticleType* ParticleSystem::FindParticleType(const char* name)
{
    if (!name)
        return nullptr;
    for (const auto& type : types_) {
        if (SameName(type->Name, name))
            return type.get();
    }
    return nullptr;
}

ParticleEmitter* ParticleSystem::FindEmitter(const char* name)
{
    if (!name)
        return nullptr;
    for (ParticleEmitter& emitter : emitters_) {
        if (SameName(emitter.Name, name))
            return &emitter;
    }
    return nullptr;
}

ParticleType& ParticleSystem::AddParticleType(const ParticleType& type)
{
    types_.push_back(std::make_unique<ParticleType>(type));
    types_.back()->system_ = this;
    return *types_.back();
}

ParticleEmitter& ParticleSystem::AddEmitter(ParticleEmitter emitter)
{
    emitters_.push_back(std::move(emitter));
    return emitters_.back();
}

void ParticleSystem::Save(Serializer& out) const
{
    Graphic::Save(out);
    out.WriteRaw("<ParticleSystem>");
    out.BeginFieldWrite("Emitters");
    out.WriteList(emitters_, [](Serializer& s, const ParticleEmitter& emitter) {
        s.WriteRaw("<ParticleEmitter>");
        emitter.Save(s);
        s.WriteRaw("</>");
    });
    out.EndFieldWrite();
    out.BeginFieldWrite("Types");
    out.WriteList(types_, [](Serializer& s, const std::unique_ptr<ParticleType>& type) {
        s.WriteRaw("<ParticleType>");
        type->Save(s);
        s.WriteRaw("</>");
    });
    out.EndFieldWrite();
    out.WriteRaw("</>");
}

void ParticleSystem::Load(Deserializer& in)
{
    Graphic::Load(in);
    if (!in.BeginElement("ParticleSystem", nullptr))
        return;
    // A list written empty is a field without content, which reads as no items.
    if (in.BeginElement("Emitters", nullptr)) {
        in.EndElement();
        emitters_.clear();
    }
    if (in.BeginField("Emitters", "eastl::vector<ParticleEmitter>")) {
        in.ReadList(emitters_, [](Deserializer& item, ParticleEmitter& emitter) { emitter.Load(item); });
        in.EndField();
    }
    if (in.BeginElement("Types", nullptr)) {
        in.EndElement();
        // The particles of the types read over go first.
        DropTypes();
    }
    if (in.BeginField("Types", "eastl::vector<ParticleType>")) {
        in.ReadList(types_, [this](Deserializer& item, std::unique_ptr<ParticleType>& type) {
            type = std::make_unique<ParticleType>();
            type->system_ = this;
            type->Load(item);
        });
        // ReadList leaves an empty place for an item it could not enter.
        for (auto& type : types_) {
            if (!type) {
                type = std::make_unique<ParticleType>();
                type->system_ = this;
            }
        }
        in.EndField();
    }
    in.EndElement();
    ElementsChanged();
}

} // namespace QOR
