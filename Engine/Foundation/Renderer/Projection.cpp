/*
 * Computes, in single precision, how the design resolution maps into the window. It keeps the full
 * design height or width by comparing aspect ratios, trims to the minimum visible rectangle when
 * the window is too narrow or too short for the design, and adds bars (offsets) when the window is
 * larger than the design on one axis or smaller than the minimum rectangle.
 */
#include "Foundation/Renderer/Projection.h"

#include <algorithm>
#include <cmath>

namespace QOR {

Letterbox ComputeLetterbox(const LetterboxInput& input)
{
    // A minimised window reports 0 x 0; the mapping must still be finite.
    const float windowWidth = float(std::max(input.windowWidth, 1));
    const float windowHeight = float(std::max(input.windowHeight, 1));
    const float designWidth = float(std::max(input.designWidth, 1));
    const float designHeight = float(std::max(input.designHeight, 1));
    const float minWidth = input.minRight - input.minLeft;
    const float minHeight = input.minBottom - input.minTop;

    const float windowAspect = windowWidth / windowHeight;
    const float designAspect = designWidth / designHeight;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float visibleWidth;
    float visibleHeight;
    // The design is relatively wider than the window, so its full height is kept and its width is
    // cut to the window's aspect.
    if (designAspect > windowAspect) {
        visibleHeight = designHeight;
        visibleWidth = designHeight * windowAspect;
        if (minWidth > visibleWidth) {
            visibleWidth = minWidth;
            offsetY = std::round((windowHeight - windowWidth * visibleHeight / visibleWidth) * 0.5f);
        } else if (visibleWidth > designWidth) {
            visibleWidth = designWidth;
            offsetX = std::round((windowWidth - windowHeight * visibleWidth / visibleHeight) * 0.5f);
        }
    } else {
        visibleWidth = designWidth;
        visibleHeight = designWidth / windowAspect;
        // Example: a 1280x720 window with a 1024x768 design shows 576 units of height. If the
        // minimum height is 600, the bars at the sides are round((1280 - 720*1024/600)/2) = 26
        // pixels each.
        if (minHeight > visibleHeight) {
            visibleHeight = minHeight;
            offsetX = std::round((windowWidth - windowHeight * visibleWidth / visibleHeight) * 0.5f);
        } else if (visibleHeight > designHeight) {
            visibleHeight = designHeight;
            offsetY = std::round((windowHeight - windowWidth * visibleHeight / visibleWidth) * 0.5f);
        }
    }

    // Example: with design height 768, a minimum rectangle from 100 to 668 and 576 units visible,
    // visibleTop = 192*100/200 = 96.
    Letterbox box;
    // The cut-away part of each axis is split before and after the minimum rectangle in the proportion
    // of its margins, so the minimum rectangle slides smoothly from the edge to the centre.
    if (designHeight != minHeight)
        box.visibleTop = (designHeight - visibleHeight) * input.minTop / (designHeight - minHeight);
    if (designWidth != minWidth)
        box.visibleLeft = (designWidth - visibleWidth) * input.minLeft / (designWidth - minWidth);
    box.offsetX = offsetX;
    box.offsetY = offsetY;
    box.farRight = windowWidth - offsetX;
    box.farBottom = windowHeight - offsetY;
    box.visibleWidth = visibleWidth;
    box.visibleHeight = visibleHeight;
    box.viewportX = int(offsetX);
    box.viewportY = int(offsetY);
    box.viewportWidth = int(windowWidth - 2.0f * offsetX);
    box.viewportHeight = int(windowHeight - 2.0f * offsetY);
    // The max keeps the ratio finite when the bars consume the whole width.
    box.unitsPerPixel = visibleWidth / std::max(windowWidth - 2.0f * offsetX, 1.0f);
    return box;
}

} // namespace QOR
