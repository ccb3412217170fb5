// Picture layout.
#include "host/PictureLayout.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

// Fits the 320 x 200 picture into the view, centred, and converts both ways between view points
// and game pixels. Both conversions build on scale and rect, so windowPoint's result, a pixel's
// centre, leads back to that pixel through gamePoint.
PictureLayout::PictureLayout(double width, double height, bool correctAspect)
    : width(width), height(height), aspectY(correctAspect ? 1.2 : 1.0) {}

double PictureLayout::scale() const { return std::min(width / 320.0, height / (200.0 * aspectY)); }

PictureLayout::Rect PictureLayout::rect() const {
    const double s = scale();
    const double w = 320.0 * s;
    const double h = 200.0 * aspectY * s;
    return {(width - w) / 2.0, (height - h) / 2.0, w, h};
}

std::optional<PictureLayout::Pixel> PictureLayout::gamePoint(double x, double y) const {
    const double s = scale();
    // Also refuses NaN sizes and points.
    if (!(s > 0)) return std::nullopt;
    const Rect r = rect();
    if (!(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)) return std::nullopt;
    const double gx = std::trunc((x - r.x) / s);
    const double gy = std::trunc((y - r.y) / (aspectY * s));
    // Rounding in the division can bring a point just inside the right or bottom edge to 320 or
    // 200, so the result is clamped.
    return Pixel{std::clamp(static_cast<int>(gx), 0, 319), std::clamp(static_cast<int>(gy), 0, 199)};
}

std::optional<PictureLayout::ViewPoint> PictureLayout::windowPoint(int x, int y) const {
    const double s = scale();
    if (!(s > 0)) return std::nullopt;
    const Rect r = rect();
    return ViewPoint{r.x + (x + 0.5) * s, r.y + (y + 0.5) * aspectY * s};
}

}  // namespace quorvane
