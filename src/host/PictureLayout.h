// PictureLayout: fits the game's 320 x 200 picture into a view of any size, keeping
// its proportions and optionally stretching it to the 4:3 shape of the DOS display,
// and converts between view points and game pixels. View coordinates run from the
// view's top left with y downwards, like game pixels.
#pragma once

#include <optional>

namespace quorvane {

struct PictureLayout {
    struct Rect {
        double x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Pixel {
        int x = 0, y = 0;
        bool operator==(const Pixel&) const = default;
    };
    struct ViewPoint {
        double x = 0, y = 0;
        bool operator==(const ViewPoint&) const = default;
    };

    PictureLayout(double width, double height, bool correctAspect);

    double width = 0;
    double height = 0;
    // The vertical stretch of a game pixel: 1.2 with aspect correction, else 1.
    double aspectY = 1.0;

    // The view units of one game pixel's width.
    double scale() const;
    // The picture's rectangle, centred in the view.
    Rect rect() const;
    // The game pixel under a view point; none outside the picture (its left and top
    // edges belong to it, the right and bottom ones do not) or for an empty view.
    std::optional<Pixel> gamePoint(double x, double y) const;
    // The view point at the centre of a game pixel; none for an empty view.
    std::optional<ViewPoint> windowPoint(int x, int y) const;

    bool operator==(const PictureLayout&) const = default;
};

}  // namespace quorvane
