#include "Foundation/Math/SimplexNoise.h"

#include <cmath>
#include <cstdint>

namespace QOR {
namespace {

// Ken Perlin's reference permutation of 0..255 (his improved noise).
constexpr uint8_t kPermutation[256] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142,
    8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117,
    35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71,
    134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41,
    55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89,
    18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226,
    250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182,
    189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43,
    172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97,
    228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107,
    49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138,
    236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
};

// The lattice index modulo 256 without ever converting an out-of-range double to an integer.
int LatticeByte(double index)
{
    double wrapped = std::fmod(index, 256.0);
    if (wrapped < 0.0)
        wrapped += 256.0;
    return static_cast<int>(wrapped) & 255;
}

double Contribution(double lattice, double offset)
{
    double t = 1.0 - offset * offset;
    t *= t;
    t *= t;
    const int h = kPermutation[LatticeByte(lattice)] & 15;
    double gradient = 1.0 + (h & 7);
    if (h & 8)
        gradient = -gradient;
    return t * gradient * offset;
}

} // namespace

double SimplexNoise1D(double x)
{
    if (!std::isfinite(x))
        return 0.0;
    const double whole = std::trunc(x);
    const double i0 = x > 0.0 ? whole : whole - 1.0;
    const double i1 = i0 + 1.0;
    const double x0 = x - i0;
    const double x1 = x0 - 1.0;
    return 0.395 * (Contribution(i0, x0) + Contribution(i1, x1));
}

} // namespace QOR
