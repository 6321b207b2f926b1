#pragma once

#include "Canvas.h"

#include <functional>
#include <string>

// The demo's video: frames drawn on the canvas, encoded with libtheora's encoder into an Ogg file.
namespace QorDemo {

// Encodes `frameCount` frames of width x height at `fps`; drawFrame paints frame i (from 0).
bool WriteTheoraVideo(const std::string& path, int width, int height, int fps, int frameCount,
    const std::function<void(Canvas&, int)>& drawFrame, std::string& error);

} // namespace QorDemo
