// Scene: the one fixed perspective of the game's 320 x 200 picture, with which every
// room's artwork was drawn, and the turn about the vertical axis that places a model
// in the world. World coordinates: engine units, z up.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/formats/Camera.h"

namespace quorvane::Scene {

using Point = std::array<double, 3>;

inline constexpr double focal = 204.5;   // screen pixels per unit of sideways offset / depth
inline constexpr double aspect = 0.833;  // vertical scale relative to horizontal
inline constexpr double verticalScale = focal * aspect;  // 170.3485
inline constexpr double centerX = 160;
inline constexpr double centerY = 100;

// (screen x, screen y, depth) of a world point. Not rounded or clamped, and depth is
// not tested: points at or behind the camera give meaningless screen positions and
// each caller decides what to do with them. Inline: the picture projects every vertex
// of every figure, and a call for each kept the compiler from working on many at once.
inline Point project(const Point& point, const Camera& camera) {
    const auto dot = [](const std::array<double, 3>& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const Point d{point[0] - camera.pos[0], point[1] - camera.pos[1], point[2] - camera.pos[2]};
    const double cx = dot(camera.rows[0], d);
    const double depth = dot(camera.rows[1], d);
    const double cy = dot(camera.rows[2], d);
    return {centerX + focal * cx / depth, centerY - verticalScale * cy / depth, depth};
}

// Each point turned about z by `yaw` degrees (x toward y) and moved by `at`.
std::vector<Point> place(const std::vector<Point>& points, const Point& at, double yaw);

// The least and the greatest of each coordinate over the points; none for no points. A
// coordinate that is not a number is left out (where no point has a number, the least is
// +infinity and the greatest -infinity).
std::optional<std::array<Point, 2>> bounds(const std::vector<Point>& points);

}  // namespace quorvane::Scene
