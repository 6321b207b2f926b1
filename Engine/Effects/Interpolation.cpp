#include "Effects/Interpolation.h"

namespace QOR {
namespace {

double Smooth(double t)
{
    return (3.0 - 2.0 * t) * t * t;
}

double Curve(int kind, double t)
{
    switch (kind) {
    case InterpolationKind::Quadratic:
        return t * t;
    case InterpolationKind::Cubic:
        return t * t * t;
    case InterpolationKind::InverseQuadratic:
        return 1.0 - (1.0 - t) * (1.0 - t);
    case InterpolationKind::Smoothstep:
        return Smooth(t);
    case InterpolationKind::Smoothstep2:
        return Smooth(Smooth(t));
    case InterpolationKind::Smoothstep3:
        return Smooth(Smooth(Smooth(t)));
    case InterpolationKind::Overshoot:
        return 5.5 * t - 8.5 * t * t + 4.0 * t * t * t;
    default:
        return t;
    }
}

} // namespace

const char* const kInterpolationDisplayNames[InterpolationKind::Count] = {
    "Linear",
    "Quadratic [Speed up]",
    "Cubic [Speed up]",
    "Inverse Quadratic [Slow down]",
    "Smooth",
    "Smooth x2",
    "Smooth x3",
    "Overshoot",
};

double Interpolate(int kind, double start, double delta, double t)
{
    return start + delta * Curve(kind, t);
}

RunProgress ProgressOfRun(double time, double inTime)
{
    if (!(inTime > 0.0))
        return {1.0, true};
    const double t = time / inTime;
    if (t >= 1.0)
        return {1.0, true};
    return {t, false};
}

} // namespace QOR
