#include "Foundation/Renderer/LoadingScreen.h"

#include "Foundation/Renderer/CommandList.h"

#include <cmath>

namespace QOR {

void RecordLoadingAnimation(CommandList& list, Texture* loadingTexture, Point origin, uint64_t ticks)
{
    const double t = double(ticks) / 1500.0;
    const Color white = Color::White();
    const Point noPivot{0.0f, 0.0f};
    const Point unitScale{1.0f, 1.0f};
    // The frame, its glow pulsing in green.
    list.DrawSprite(loadingTexture, origin, Point{2.0f, 2.0f}, Point{199.0f, 172.0f}, 0.8f, 0.0f,
        Color{1.0f, float(0.85 + 0.15 * std::fabs(std::cos(2.0 * t))), 1.0f, 1.0f}, noPivot, unitScale, kBlendAlpha);
    // The lettering, fading in and out.
    list.DrawSprite(loadingTexture, origin + Point{40.0f, 93.0f}, Point{2.0f, 178.0f}, Point{124.0f, 66.0f},
        float(std::fabs(std::sin(t))), 0.0f, white, noPivot, unitScale, kBlendAdditive);
    // A glint and its carrier, swinging side to side a little out of step.
    list.DrawSprite(loadingTexture, origin + Point{float(90.0 + 35.0 * std::cos(2.0 * t - 0.5)), 134.0f},
        Point{229.0f, 1.0f}, Point{21.0f, 20.0f}, 1.0f, 0.0f, white, noPivot, unitScale, kBlendAdditive);
    list.DrawSprite(loadingTexture, origin + Point{float(90.0 + 35.0 * std::cos(2.0 * t)), 130.0f},
        Point{203.0f, 1.0f}, Point{27.0f, 24.0f}, 1.0f, 0.0f, white, noPivot, unitScale, kBlendAlpha);
}

} // namespace QOR
