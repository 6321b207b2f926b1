#pragma once

namespace QOR {

// Smooth one-dimensional noise in [-1, 1]: 0 at every integer, the same value for the same x.
// Non-finite x gives 0.
double SimplexNoise1D(double x);

} // namespace QOR
