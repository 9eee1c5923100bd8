#pragma once
// The points of an edge's tab curve, in the shape the puzzle record stores them and the
// puzzle model keeps them.

#include <cstdint>

constexpr int kEdgePointCount = 21;

enum EdgeOrientation { EdgeVertical = 0, EdgeHorizontal = 1 };

struct EdgePoint {
    int16_t x = 0, y = 0;
    friend bool operator==(const EdgePoint&, const EdgePoint&) = default;
};
