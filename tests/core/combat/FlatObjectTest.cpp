/*
 * Checks that a FlatObject takes its starting frame and size from the frames after frame 0, using
 * blank frames of chosen sizes.
 */
#include "core/combat/Missile.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

CAMFrame sized(int width, int height) {
    const auto n = size_t(width * height);
    return CAMFrame{width, height, 0, 0, Bytes(n), Bytes(n, 1)};
}

TEST(FlatObject, FirstFrameAndSizeLeaveOutFrameZero) {
    struct Case {
        std::vector<CAMFrame> frames;
        int64_t frame, w, h;
    };
    // Width and height are separate maxima: 2x5 and 4x1 give 4x5, and the 9x9 frame 0 never
    // counts.
    const Case cases[] = {
        {{sized(9, 9)}, 0, 0, 0},
        {{sized(9, 9), sized(2, 3)}, 1, 2, 3},
        {{sized(9, 9), sized(2, 5), sized(4, 1)}, 1, 4, 5},
    };
    for (const Case& c : cases) {
        const FlatObject object("HALL", c.frames, std::nullopt, FlatObject::ScreenAnchor{1, 2, 3});
        EXPECT_EQ(object.frame, c.frame) << c.frames.size();
        EXPECT_EQ(object.w, c.w) << c.frames.size();
        EXPECT_EQ(object.h, c.h) << c.frames.size();
    }
}

}  // namespace
}  // namespace quorvane
