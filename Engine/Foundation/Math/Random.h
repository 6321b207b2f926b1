#pragma once

namespace QOR {

// The largest value Random returns. Content arithmetic (percentages, picks from lists) was written
// for this range, which the C library's rand does not keep on every platform.
constexpr int kRandomMax = 32767;

// The engine's pseudo-random numbers in 0..kRandomMax, with the C library's rand contract: the
// sequence before any seeding is the one seed 1 gives, and the same seed repeats the same sequence.
// The state is one atomic word, so a draw from another thread never corrupts it (the order of draws
// across threads is then whatever the threads make it).
int Random();
void SeedRandom(unsigned seed);

// A uniform number in [0, 1) made of two draws of the engine's generator (0..32767 each), so that
// the same seed gives the same points on every platform.
double RandomUnit();

} // namespace QOR
