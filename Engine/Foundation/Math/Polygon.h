#pragma once

#include "Foundation/Math/Geometry.h"

#include <cstdint>
#include <vector>

namespace QOR {

// An object's hit shape: its points (the last joined to the first) and the triangles that cover
// it, which come with the scene data; the engine does not triangulate.
struct Polygon {
    struct Triangle {
        uint32_t indices[3] = { 0, 0, 0 };
        double area = 0.0;
    };

    std::vector<Point> points;
    std::vector<Triangle> triangles;
    double totalArea = 0.0;

    void Clear()
    {
        points.clear();
        triangles.clear();
        totalArea = 0.0;
    }
};

} // namespace QOR
