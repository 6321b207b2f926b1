#include "Effects/OwnerValues.h"

#include "Effects/EffectOwner.h"
#include "Foundation/Report/Report.h"

namespace QOR {

const char* const kOwnerValueNames[OwnerValue::Count] = {
    "X", "Y", "Rotation", "Width", "Height", "Scale X", "Scale Y", "Alpha", "Offset U", "Offset V",
    "Clip LX", "Clip LY", "Clip RX", "Clip RY",
};

void SetOtherOwnerValue(EffectOwner& owner, int property, int limit, double value)
{
    if (property < 0 || property >= limit || property >= OwnerValue::Count) {
        ReportError("Trying to wave an incorrect property: %i", property);
        return;
    }
    const float v = float(value);
    Transformation& transformation = owner.OwnerTransformation();
    DrawingModifications& mods = owner.OwnerDrawingGroup();
    switch (property) {
    case OwnerValue::X:
        transformation.Translation.x = v;
        break;
    case OwnerValue::Y:
        transformation.Translation.y = v;
        break;
    case OwnerValue::Rotation:
        transformation.Rotation = v;
        break;
    case OwnerValue::Width:
        owner.SetOwnerSize({v, owner.OwnerSize().y});
        break;
    case OwnerValue::Height:
        owner.SetOwnerSize({owner.OwnerSize().x, v});
        break;
    case OwnerValue::ScaleX:
        transformation.Scale.x = v;
        break;
    case OwnerValue::ScaleY:
        transformation.Scale.y = v;
        break;
    case OwnerValue::Alpha:
        owner.SetOwnerAlpha(v);
        break;
    case OwnerValue::OffsetU:
        mods.UVOffset.x = v;
        break;
    case OwnerValue::OffsetV:
        mods.UVOffset.y = v;
        break;
    case OwnerValue::ClipLX:
        mods.ClipBounds.left = v;
        break;
    case OwnerValue::ClipLY:
        mods.ClipBounds.top = v;
        break;
    case OwnerValue::ClipRX:
        mods.ClipBounds.right = v;
        break;
    case OwnerValue::ClipRY:
        mods.ClipBounds.bottom = v;
        break;
    }
}

} // namespace QOR
