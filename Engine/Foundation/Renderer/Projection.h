#pragma once

namespace QOR {

// What the letterbox transform is computed from: the window in pixels, the design resolution and the
// rectangle of the design (left, top, right, bottom in design units) that must always stay visible.
struct LetterboxInput {
    int windowWidth = 0;
    int windowHeight = 0;
    int designWidth = 0;
    int designHeight = 0;
    float minLeft = 0.0f;
    float minTop = 0.0f;
    float minRight = 0.0f;
    float minBottom = 0.0f;
};

// The mapping of design units into the window. Bars are the unused pixels at each side of the picture.
struct Letterbox {
    float offsetX = 0.0f;   // pixels of the bar at the left (and at the right)
    float offsetY = 0.0f;   // pixels of the bar at the top (and at the bottom)
    float farRight = 0.0f;  // window width minus the left bar
    float farBottom = 0.0f; // window height minus the top bar
    float visibleLeft = 0.0f;
    float visibleTop = 0.0f;
    float visibleWidth = 0.0f;
    float visibleHeight = 0.0f;
    float unitsPerPixel = 1.0f;
    int viewportX = 0;
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
};

// Fits the design into the window: the whole design when the aspect ratios allow, cutting away design
// margins around the minimum rectangle otherwise, and bars only when even that rectangle would not fit.
// Pure arithmetic in single precision; a degenerate window (0 pixels on a side) counts as 1 pixel.
Letterbox ComputeLetterbox(const LetterboxInput& input);

} // namespace QOR
