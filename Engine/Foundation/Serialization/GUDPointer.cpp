#include "Foundation/Serialization/GUDPointer.h"

#include "Foundation/Report/Report.h"

#include <cstring>

namespace QOR {
namespace {

GUDPointerLookups& Lookups()
{
    static GUDPointerLookups lookups;
    return lookups;
}

uint32_t GenerationOf(const Scriptable* object)
{
    return Lookups().elementGeneration ? Lookups().elementGeneration(object) : 0;
}

} // namespace

void SetGUDPointerLookups(const GUDPointerLookups& lookups)
{
    Lookups() = lookups;
}

const GUDPointerLookups& GetGUDPointerLookups()
{
    return Lookups();
}

std::string GUDPointer::ToString() const
{
    // A pointer whose object has gone has no path to give: it reads as an empty pointer.
    if (!object || !TheObjectPaths().IsLive(object))
        return std::string();
    std::string text = elementType.c_str();
    text += ':';
    text += TheObjectPaths().PathOf(*object);
    text += '?';
    text += elementName.c_str();
    return text;
}

void GUDPointer::Parse(const char* text)
{
    cachedTarget_ = nullptr;
    object = nullptr;
    elementName = Symbol();
    elementType = Symbol();
    if (!text || !*text)
        return;
    // Missing separators are outside the format; the missing parts read as empty.
    const char* colon = std::strchr(text, ':');
    const char* pathStart = colon ? colon + 1 : text + std::strlen(text);
    const char* question = std::strchr(pathStart, '?');
    const char* pathEnd = question ? question : pathStart + std::strlen(pathStart);
    elementType = Symbol::Intern(std::string_view(text, static_cast<size_t>((colon ? colon : pathStart) - text)));
    std::string path(pathStart, static_cast<size_t>(pathEnd - pathStart));
    elementName = Symbol::Intern(question ? question + 1 : "");
    object = path.empty() ? nullptr : TheObjectPaths().FindOrCreate(path.c_str());
}

void* GUDPointer::Resolve()
{
    if (cachedTarget_ && cachedGeneration_ == GenerationOf(object))
        return cachedTarget_;
    cachedTarget_ = nullptr;
    if (!object)
        return nullptr;
    const GUDPointerLookups& lookups = Lookups();
    const uint32_t generation = GenerationOf(object);
    const char* type = elementType.c_str();
    if (std::strcmp(type, "Animation") == 0 || std::strcmp(type, "AnimationPtr") == 0) {
        void* animation = nullptr;
        void* frames = nullptr;
        if (!lookups.findAnimation || !lookups.findAnimation(object, elementName, &animation, &frames))
            return nullptr;
        if (!animation) {
            ReportWarning("No animation called `%s` in this object", elementName.c_str());
            return nullptr;
        }
        const bool wantsRecord = std::strcmp(type, "AnimationPtr") == 0;
        cachedTarget_ = wantsRecord ? animation : frames;
    } else if (std::strcmp(type, "ParticleType") == 0) {
        void* particleType = nullptr;
        if (!lookups.findParticleType || !lookups.findParticleType(object, elementName, &particleType))
            return nullptr;
        cachedTarget_ = particleType;
    } else {
        ReportWarning("Unknown gudpointer element type: %s", type);
        return nullptr;
    }
    cachedGeneration_ = generation;
    return cachedTarget_;
}

void GUDPointer::ReportNull() const
{
    // The object is not owned and may have gone; its path is then not asked for.
    std::string path = object && TheObjectPaths().IsLive(object) ? TheObjectPaths().PathOf(*object) : std::string();
    ReportError("GUDPointer is null (%s %s %s)", path.c_str(), elementType.c_str(), elementName.c_str());
}

} // namespace QOR
