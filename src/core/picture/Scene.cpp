// Projection of world points and placement of model points.
#include "core/picture/Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::Scene {

// Exact equality pins the projection scale: a change to focal or aspect stops the build until this
// figure is changed too.
static_assert(verticalScale == 170.3485);

// z is only moved, not turned. A yaw of 90 carries (1, 0, 0) to (0, 1, 0) before `at` is added.
std::vector<Point> place(const std::vector<Point>& points, const Point& at, double yaw) {
    const double radians = yaw * 0.017453292519943295;
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    std::vector<Point> placed;
    placed.reserve(points.size());
    for (const Point& p : points) {
        placed.push_back({p[0] * c - p[1] * s + at[0], p[0] * s + p[1] * c + at[1], p[2] + at[2]});
    }
    return placed;
}

std::optional<std::array<Point, 2>> bounds(const std::vector<Point>& points) {
    if (points.empty()) return std::nullopt;
    constexpr double huge = std::numeric_limits<double>::infinity();
    Point low{huge, huge, huge}, high{-huge, -huge, -huge};
    for (const Point& p : points) {
        // The running value must stay the first argument: std::min and std::max return it when the
        // comparison with a NaN is false.
        low = {std::min(low[0], p[0]), std::min(low[1], p[1]), std::min(low[2], p[2])};
        high = {std::max(high[0], p[0]), std::max(high[1], p[1]), std::max(high[2], p[2])};
    }
    return std::array<Point, 2>{low, high};
}

}  // namespace quorvane::Scene
