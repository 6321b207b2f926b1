#pragma once

#include "Effects/EffectOwner.h"

namespace QOR {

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
void SetOtherOwnerValue(EffectOwner& owner, int property, int limit, double value);
// Every frame of every running effect comes here: the placement's position and rotation, the values
// effects drive most, are written with one call to the owner, the rest out of line.
inline void SetOwnerValue(EffectOwner& owner, int property, int limit, double value)
{
    if (property >= OwnerValue::X && property <= OwnerValue::Rotation && property < limit) {
        Transformation& transformation = owner.OwnerTransformation();
        const float v = float(value);
        if (property == OwnerValue::X)
            transformation.Translation.x = v;
        else if (property == OwnerValue::Y)
            transformation.Translation.y = v;
        else
            transformation.Rotation = v;
        return;
    }
    SetOtherOwnerValue(owner, property, limit, value);
}

} // namespace QOR
