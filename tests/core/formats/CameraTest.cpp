/*
 * Checks how Camera::from turns a level object into a camera or refuses it. cameraRecord builds an
 * object that varies only in the rotation and tag it is given, so each refused case has a single
 * cause. The nine rotation integers become three rows of doubles in units of 1/256, while name,
 * position and extra values come through unchanged.
 */
#include "core/formats/Camera.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

LevelObject cameraRecord(std::optional<std::vector<int32_t>> rotation, std::string tag = "CAMR") {
    LevelObject object;
    object.tag = std::move(tag);
    object.name = "Hall_a";
    object.pos = {-3, 4, 70000};
    object.rotation = std::move(rotation);
    return object;
}

TEST(Camera, FromCameraRecords) {
    // The values fill the rows in order, three to a row, and are divided by 256: 128 gives 0.5 and
    // -512 gives -2. These quotients are exact in a double, so the rows are compared without a
    // tolerance.
    LevelObject object = cameraRecord(std::vector<int32_t>{256, 0, 0, 0, -256, 128, 1, 2, -512});
    object.extra = std::vector<int32_t>{45, 0, 9000, 100, -1, 3};
    const auto camera = Camera::from(object);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->name, "Hall_a");  // as read, case kept
    EXPECT_EQ(camera->pos, (std::array<double, 3>{-3, 4, 70000}));
    EXPECT_EQ(camera->rows[0], (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(camera->rows[1], (std::array<double, 3>{0, -1, 0.5}));
    EXPECT_EQ(camera->rows[2], (std::array<double, 3>{1.0 / 256, 2.0 / 256, -2}));
    EXPECT_EQ(camera->extra, (std::vector<int32_t>{45, 0, 9000, 100, -1, 3}));
    // Without extra values the list is empty.
    EXPECT_EQ(Camera::from(cameraRecord(std::vector<int32_t>(9, 256)))->extra, std::vector<int32_t>{});
}

TEST(Camera, OnlyCameraRecordsWithNineRotationValues) {
    struct Case {
        const char* what;
        LevelObject object;
    };
    const std::vector<Case> cases = {
        {"eight values", cameraRecord(std::vector<int32_t>(8, 256))},
        {"ten values", cameraRecord(std::vector<int32_t>(10, 256))},
        {"no rotation", cameraRecord(std::nullopt)},
        {"another tag", cameraRecord(std::vector<int32_t>(9, 256), "WAYP")},
        {"tags are exact", cameraRecord(std::vector<int32_t>(9, 256), "camr")},
    };
    for (const Case& c : cases) EXPECT_EQ(Camera::from(c.object), std::nullopt) << c.what;
}

}  // namespace
}  // namespace quorvane
