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
// each caller decides what to do with them.
Point project(const Point& point, const Camera& camera);

// Each point turned about z by `yaw` degrees (x toward y) and moved by `at`.
std::vector<Point> place(const std::vector<Point>& points, const Point& at, double yaw);

// The least and the greatest of each coordinate over the points; none for no points. A
// coordinate that is not a number is left out (where no point has a number, the least is
// +infinity and the greatest -infinity).
std::optional<std::array<Point, 2>> bounds(const std::vector<Point>& points);

}  // namespace quorvane::Scene
