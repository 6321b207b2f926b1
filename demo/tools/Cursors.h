#pragma once

#include "Canvas.h"

#include <string>

// Hardware cursors as ".cur" files: one 32-bit picture with its transparency mask and hot spot.
namespace QorDemo {

bool WriteCursorFile(const std::string& path, const Canvas& picture, int hotSpotX, int hotSpotY, std::string& error);

} // namespace QorDemo
