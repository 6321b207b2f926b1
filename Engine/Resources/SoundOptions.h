#pragma once

#include "Foundation/Serialization/Serializer.h"

#include <cstdint>

namespace QOR {

// How a named sound of "sounds.xml" is kept and played.
struct SoundOptions {
    bool Unique = false;           // at most one playing instance: a new play first stops the last one
    int32_t StreamingBehavior = 0; // the sound system's StreamingMode: Normal 0, AlwaysStream 1, NeverStream 2
    bool Preload = false;          // load the sample when requested; otherwise at its first play
    float DefaultVolume = 1.0f;    // the volume of a play that asks for a negative one

    // Reads the optional fields "Unique", "StreamingBehavior", "Preload" and "DefaultVolume" of the
    // element under the cursor; absent ones keep their values.
    void Read(Deserializer& in);

    friend bool operator==(const SoundOptions& a, const SoundOptions& b) = default;
};

} // namespace QOR
