#pragma once

#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Text/Symbol.h"
#include "Resources/SoundOptions.h"

#include <vector>

namespace QOR {

// One entry of "sounds.xml": the name the game knows a sound by, its file under the data root, its
// tags, its length and how it is kept and played.
struct SoundDescriptor {
    Symbol Name;
    Symbol Filename;
    SoundOptions Options;
    std::vector<Symbol> Tags;
    double Duration = 0.0; // seconds, as the file states it

    // Reads the fields "Name", "Filename", "Tags", "Duration" and "Options" of the record under the
    // cursor; absent fields keep their values.
    void Read(Deserializer& in);
    // Whether one of the tags equals `tag`, ASCII letters compared without case.
    bool HasTag(const char* tag) const;
};

// Reads the field "Sounds" of the document under the cursor into `descriptors`, replacing what they
// held; a file without the field leaves them empty.
void ReadSoundDescriptors(Deserializer& in, std::vector<SoundDescriptor>& descriptors);

} // namespace QOR
