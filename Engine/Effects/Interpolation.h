#pragma once

namespace QOR {

// The curves along which effects move a value from a start to an end. The numbers are the saved
// values and the script enumeration InterpolationFunction.
struct InterpolationKind {
    enum : int {
        Linear = 0,
        Quadratic = 1,        // t^2
        Cubic = 2,            // t^3
        InverseQuadratic = 3, // 1 - (1 - t)^2
        Smoothstep = 4,       // s(t) = (3 - 2t) t^2
        Smoothstep2 = 5,      // s(s(t))
        Smoothstep3 = 6,      // s(s(s(t)))
        Overshoot = 7,        // 5.5t - 8.5t^2 + 4t^3: up to 1.125 at t = 0.5, back to 1 at the end
        Count = 8,
    };
};

// The names effect parameters take for the kinds, indexed by kind ("Linear" to "Overshoot").
extern const char* const kInterpolationDisplayNames[InterpolationKind::Count];

// start + delta x f(t), with f(0) = 0 and f(1) = 1 for every kind; t is normally in 0..1. A kind
// outside the table (a damaged record) is read as Linear, so the value still runs from start to
// start + delta.
double Interpolate(int kind, double start, double delta, double t);

// How far a run of `inTime` seconds has come at `time`: t from 0 to 1, and whether this is its
// end. A run without a duration (In time 0 or less) is at its end at once, rather than dividing
// by 0 and writing no number at all.
struct RunProgress {
    double t;
    bool done;
};
RunProgress ProgressOfRun(double time, double inTime);

} // namespace QOR
