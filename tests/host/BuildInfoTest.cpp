// The build stamp and its detail for every way the build's values can be missing.
#include "host/BuildInfo.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(BuildInfoTest, StampAndDetail) {
    using BuildInfo::Info;
    struct Case {
        std::optional<Info> info;
        std::string detail;
        std::string stamp;
    };
    const Case cases[] = {
        {Info{"1.2", "57", "3f2a9c1"}, "57 \u00b7 3f2a9c1", "1.2 (57 \u00b7 3f2a9c1)"},
        {Info{"1.2", std::nullopt, "3f2a9c1"}, "? \u00b7 3f2a9c1", "1.2 (? \u00b7 3f2a9c1)"},
        {Info{"0.1.0", std::nullopt, std::nullopt}, "? \u00b7 development build", "0.1.0 (? \u00b7 development build)"},
        {Info{std::nullopt, "57", "3f2a9c1"}, "57 \u00b7 3f2a9c1", "development build"},
        {std::nullopt, "? \u00b7 development build", "development build"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildInfo::buildDetail(c.info), c.detail) << c.stamp;
        EXPECT_EQ(BuildInfo::buildStamp(c.info), c.stamp);
    }
}

TEST(BuildInfoTest, ProgramCarriesTheProjectVersion) {
    const auto info = BuildInfo::program();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->shortVersion, std::optional<std::string>(QUORVANE_TEST_VERSION));
    EXPECT_EQ(BuildInfo::buildStamp(), BuildInfo::buildStamp(info));
    EXPECT_EQ(BuildInfo::buildStamp().rfind(std::string(QUORVANE_TEST_VERSION) + " (", 0), 0u);
}

}  // namespace
}  // namespace quorvane
