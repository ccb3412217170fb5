// Controller bindings: names, defaults, binding, the stored form, the compass sectors
// of the direction input over a grid of positions, and the poll tracker's events.
#include "host/PadBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host/PadTracker.h"

namespace quorvane {
namespace {

TEST(PadButton, NamesRoundTrip) {
    for (PadButton b : allPadButtons) EXPECT_EQ(padButton(rawValue(b)), b);
    EXPECT_EQ(rawValue(PadButton::leftShoulder), "leftShoulder");
    EXPECT_EQ(title(PadButton::leftStick), "Left Stick Press");
    EXPECT_EQ(title(PadButton::options), "Options");
    for (const char* bad : {"A", "LeftShoulder", "z", "", "a "}) EXPECT_EQ(padButton(bad), std::nullopt) << bad;
}

// Each kind of controller's own printing, by the buttons' positions: the bottom face
// button is Cross on a PlayStation pad, the start button Options from the fourth on.
TEST(PadButton, LabelsOfEachKindOfController) {
    struct Case {
        PadFamily family;
        std::array<std::string_view, 12> labels;  // by PadButton, in declaration order
    };
    const Case cases[] = {
        {PadFamily::xbox360, {"A", "B", "X", "Y", "LB", "RB", "LT", "RT", "LS", "RS", "Start", "Back"}},
        {PadFamily::xboxOne, {"A", "B", "X", "Y", "LB", "RB", "LT", "RT", "LS", "RS", "Menu", "View"}},
        {PadFamily::playStation3,
         {"Cross", "Circle", "Square", "Triangle", "L1", "R1", "L2", "R2", "L3", "R3", "Start", "Select"}},
        {PadFamily::playStation4,
         {"Cross", "Circle", "Square", "Triangle", "L1", "R1", "L2", "R2", "L3", "R3", "Options", "Share"}},
        {PadFamily::playStation5,
         {"Cross", "Circle", "Square", "Triangle", "L1", "R1", "L2", "R2", "L3", "R3", "Options", "Create"}},
        {PadFamily::nintendoSwitch,
         {"A", "B", "X", "Y", "L", "R", "ZL", "ZR", "Left Stick Press", "Right Stick Press", "+", "−"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.family));
        for (PadButton b : allPadButtons) EXPECT_EQ(label(c.family, b), c.labels[size_t(b)]) << rawValue(b);
    }
}

TEST(PadBindings, DefaultsAndBinding) {
    PadBindings b;
    EXPECT_EQ(b.propertyList().size(), 11u);
    EXPECT_EQ(b.control(PadButton::leftTrigger), std::nullopt);
    EXPECT_EQ(b.button("use"), PadButton::a);
    EXPECT_EQ(b.control(PadButton::menu), "options");

    const PadBindings defaults;
    for (const char* id : {"forward", "sidestepLeft", "jump"}) {
        b.bind(PadButton::a, id);
        EXPECT_EQ(b, defaults) << id;
    }
    b.bind(PadButton::a, "run");
    EXPECT_EQ(b.button("run"), PadButton::a);
    EXPECT_EQ(b.button("use"), std::nullopt);
    EXPECT_EQ(b.control(PadButton::rightTrigger), std::nullopt);
    b.bind(std::nullopt, "run");
    EXPECT_EQ(b.control(PadButton::a), std::nullopt);
    EXPECT_EQ(b.buttons().size(), 9u);
}

TEST(PadBindings, StoredForm) {
    EXPECT_EQ(PadBindings(PadBindings().propertyList()), PadBindings());
    EXPECT_TRUE(PadBindings(PadBindings::PropertyList{}).buttons().empty());
    // kick sorts before use, so use keeps A; z is no button; movement controls and
    // unknown ids hold nothing.
    const PadBindings b({{"use", "a"}, {"kick", "a"}, {"shoot", "z"}, {"forward", "b"}, {"jump", "x"}});
    EXPECT_EQ(b.propertyList(), (PadBindings::PropertyList{{"use", "a"}}));
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

TEST(PadBindings, DirectionSectorsAndDeadZone) {
    struct Case {
        double x, y;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {0, 1, "forward"},        {1, 0, "turnRight"},       {0, -1, "back"},          {-0.7, -0.7, "sidestepLeft"},
        {0.3, 0.1, std::nullopt}, {0, 0, std::nullopt},      {0.35, 0, "turnRight"},   {0, -0.3499, std::nullopt},
        {-1, 0, "turnLeft"},      {-0.7, 0.7, "forwardLeft"}, {0.7, -0.7, "sidestepRight"},
        // Straight down from either side is back (plus or minus 180 degrees).
        {-1e-12, -1, "back"},     {1e-12, -1, "back"},
    };
    for (const auto& c : cases) EXPECT_EQ(PadBindings::direction(c.x, c.y), c.expected) << c.x << "," << c.y;

    // A grid of angles: a boundary (an odd multiple of 22.5 degrees) belongs to the
    // sector farther from straight up; just inside it to the nearer one.
    const auto& dirs = PadBindings::directions();
    for (int k = -8; k <= 8; ++k) {
        const double boundary = 22.5 * (2 * k - 1);  // between sectors k-1 and k
        const int farther = k > 0 ? k : k - 1;
        for (double r : {0.35, 0.6, 1.0}) {
            const auto at = [&](double degrees) {
                return PadBindings::direction(r * std::sin(radians(degrees)), r * std::cos(radians(degrees)));
            };
            if (std::abs(boundary) < 180) {
                EXPECT_EQ(at(boundary), dirs[size_t(farther & 7)]) << boundary;
            }
            EXPECT_EQ(at(boundary - 1), dirs[size_t((k - 1) & 7)]) << boundary;
            EXPECT_EQ(at(boundary + 1), dirs[size_t(k & 7)]) << boundary;
        }
    }
}

using Event = PadTracker::Event;

TEST(PadTracker, EventsFromPolls) {
    PadTracker t;
    EXPECT_TRUE(t.update({}, 0, 0).empty());
    // Buttons in declaration order whatever order they are given in.
    EXPECT_EQ(t.update({PadButton::b, PadButton::a}, 0, 1),
              (std::vector<Event>{Event::press(PadButton::a, true), Event::press(PadButton::b, true),
                                  Event::turn(std::nullopt, "forward")}));
    EXPECT_TRUE(t.update({PadButton::a, PadButton::b}, 0.1, 0.9).empty());
    EXPECT_EQ(t.update({PadButton::b, PadButton::options}, 0.7, 0.7),
              (std::vector<Event>{Event::press(PadButton::a, false), Event::press(PadButton::options, true),
                                  Event::turn("forward", "forwardRight")}));
    EXPECT_EQ(t.update({}, 0.2, 0.2), (std::vector<Event>{Event::press(PadButton::b, false),
                                                          Event::press(PadButton::options, false),
                                                          Event::turn("forwardRight", std::nullopt)}));
    EXPECT_TRUE(t.held().empty());
    EXPECT_EQ(t.direction(), std::nullopt);
}

}  // namespace
}  // namespace quorvane
