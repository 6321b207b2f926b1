#pragma once

namespace QOR {

class EffectOwner;

// The values of an object that the Waver, the Interpolator and the Flicker drive, by the property
// number their records keep. Waver and Flicker take the first ten, the Interpolator all fourteen.
struct OwnerValue {
    enum : int {
        X = 0,        // translation
        Y = 1,
        Rotation = 2, // radians
        Width = 3,    // size
        Height = 4,
        ScaleX = 5,
        ScaleY = 6,
        Alpha = 7,
        OffsetU = 8, // UV offset of the drawing group
        OffsetV = 9,
        ClipLX = 10, // clip bounds of the drawing group
        ClipLY = 11,
        ClipRX = 12,
        ClipRY = 13,
        Count = 14,
        WavableCount = 10,
    };
};

// The display texts of the values, which the parameter "Property" takes; indexed by number.
extern const char* const kOwnerValueNames[OwnerValue::Count];

// Stores `value` (as the owner's 32-bit float) into value number `property`, which must be below
// `limit`, the kind's range. Any other number (only a damaged record can hold one) is the fatal
// error "Trying to wave an incorrect property: %i", and nothing is written.
void SetOwnerValue(EffectOwner& owner, int property, int limit, double value);

} // namespace QOR
