// The object's particle and video operations: each finds its part in the ParticlesList or Video slot
// by name and hands the order on.
#include "Objects/Object.h"

#include "Foundation/Report/Report.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Video.h"

namespace QOR {
namespace {

ParticleSystem* ParticlesOf(const Object& object)
{
    return dynamic_cast<ParticleSystem*>(object.GetGraphic(GraphicTypes::ParticlesList));
}

Video* VideoOf(const Object& object)
{
    return dynamic_cast<Video*>(object.GetGraphic(GraphicTypes::Video));
}

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// The named emitter of the object's particle system; null without a system, and after the fatal
// report when the system lacks it.
ParticleEmitter* FindEmitterOf(const Object& object, const char* name)
{
    ParticleSystem* system = ParticlesOf(object);
    if (!system)
        return nullptr;
    ParticleEmitter* emitter = system->FindEmitter(OrEmpty(name));
    if (!emitter)
        ReportError("Emitter `%s` not present in [%s]", OrEmpty(name), object.GetPath().c_str());
    return emitter;
}

ParticleType* FindTypeOf(const Object& object, const char* name)
{
    ParticleSystem* system = ParticlesOf(object);
    if (!system)
        return nullptr;
    ParticleType* type = system->FindParticleType(OrEmpty(name));
    if (!type)
        ReportError("Type `%s` not present in [%s]", OrEmpty(name), object.GetPath().c_str());
    return type;
}

} // namespace

// --- particles -------------------------------------------------------------------------------------

bool Object::HasParticleType(const char* type)
{
    ParticleSystem* system = ParticlesOf(*this);
    return system && system->FindParticleType(OrEmpty(type));
}

void Object::SetEmitterTarget(const char* emitter, Scriptable* target, Object* shapeSource)
{
    if (ParticleEmitter* found = FindEmitterOf(*this, emitter)) {
        found->Target = target;
        found->ShapeSourceObject = shapeSource;
        SetDirty();
    }
}

void Object::SetEmitterParticleType(const char* emitter, Scriptable* object, const char* type)
{
    if (ParticleEmitter* found = FindEmitterOf(*this, emitter)) {
        found->SetParticleType(object, type);
        SetDirty();
    }
}

void Object::SetEmitterRunning(const char* emitter, bool running)
{
    if (ParticleEmitter* found = FindEmitterOf(*this, emitter)) {
        found->Running = running;
        SetDirty();
    }
}

void Object::SetEmitterPPS(const char* emitter, double particlesPerSecond)
{
    if (ParticleEmitter* found = FindEmitterOf(*this, emitter)) {
        found->SetPPS(particlesPerSecond);
        SetDirty();
    }
}

void Object::EmitParticles(const char* emitter, int count)
{
    if (ParticleEmitter* found = FindEmitterOf(*this, emitter))
        found->Emit(count);
}

void Object::EmitParticlesTo(const char* emitter, Scriptable* target, Point point, int count)
{
    if (ParticleEmitter* found = FindEmitterOf(*this, emitter))
        found->EmitTo(target, count, point.x, point.y);
}

void Object::SetParticleTypeParamNumber(const char* type, const char* parameter, float value)
{
    if (ParticleType* found = FindTypeOf(*this, type)) {
        found->SetNumberParameter(parameter, value);
        SetDirty();
    }
}

void Object::SetParticleTypeParamPoint(const char* type, const char* parameter, float x, float y)
{
    if (ParticleType* found = FindTypeOf(*this, type)) {
        found->SetPointParameter(parameter, x, y);
        SetDirty();
    }
}

void Object::SetParticleTypeParamColor(const char* type, const char* parameter, const Color& value)
{
    if (ParticleType* found = FindTypeOf(*this, type)) {
        found->SetColorParameter(parameter, value);
        SetDirty();
    }
}

// --- video -----------------------------------------------------------------------------------------

void Object::SetVideoParams(const char* name, bool preload)
{
    if (!GetGraphic(GraphicTypes::Video))
        SetGraphic(GraphicTypes::Video, std::make_unique<Video>());
    if (Video* video = VideoOf(*this))
        video->SetParams(*this, OrEmpty(name), preload);
    else
        ReportWarning("The video slot of `%s` holds a graphic of another kind; no video is set", GetPath().c_str());
}

void Object::PlayVideo()
{
    if (Video* video = VideoOf(*this))
        video->Play();
}

void Object::StopVideo()
{
    if (Video* video = VideoOf(*this))
        video->Stop();
}

void Object::SetVideoLooped(bool looped)
{
    if (Video* video = VideoOf(*this))
        video->SetLooped(looped);
}

} // namespace QOR
