#pragma once

#include "Foundation/Math/Geometry.h"

#include <cstdint>

namespace QOR {

class CommandList;
struct Texture;

// Records the loading animation: four sprites cut from the loading picture, pulsing and swinging
// with the tick count (milliseconds). The origin is the picture's top-left corner in design units.
void RecordLoadingAnimation(CommandList& list, Texture* loadingTexture, Point origin, uint64_t ticks);

} // namespace QOR
