#include "Game/SoundDescriptor.h"

#include "Foundation/Text/Strings.h"

namespace QOR {
namespace {

bool SameTextIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (ToLowerAscii(*a) != ToLowerAscii(*b))
            return false;
    }
    return *a == *b;
}

} // namespace

void SoundDescriptor::Read(Deserializer& in)
{
    if (in.BeginField("Name", "Symbol")) {
        Name = Symbol::Intern(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("Filename", "Symbol")) {
        Filename = Symbol::Intern(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("Tags", "eastl::vector<Symbol>")) {
        in.ReadList(Tags, [](Deserializer& s, Symbol& tag) { tag = Symbol::Intern(s.ReadText()); });
        in.EndField();
    }
    if (in.BeginField("Duration", "double")) {
        Duration = in.ReadDouble();
        in.EndField();
    }
    // The options are a record of their own: their fields are the children of "Options".
    if (in.BeginElement("Options", "SoundOptions")) {
        Options.Read(in);
        in.EndElement();
    }
}

bool SoundDescriptor::HasTag(const char* tag) const
{
    for (const Symbol& own : Tags) {
        if (SameTextIgnoringCase(own.c_str(), tag ? tag : ""))
            return true;
    }
    return false;
}

void ReadSoundDescriptors(Deserializer& in, std::vector<SoundDescriptor>& descriptors)
{
    descriptors.clear();
    if (!in.BeginField("Sounds", "eastl::vector<SoundDescriptor>"))
        return;
    in.ReadList(descriptors, [](Deserializer& s, SoundDescriptor& descriptor) { descriptor.Read(s); });
    in.EndField();
}

} // namespace QOR
