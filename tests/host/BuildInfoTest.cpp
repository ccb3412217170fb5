// The build stamp and its detail for every way the build's values can be missing.
#include "host/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

// A build from a git checkout names the commit it was built from, and the number of
// commits up to it, without being told: About and every bug report then say which
// build it was.
TEST(BuildInfoTest, ABuildFromACheckoutNamesItsCommit) {
    const std::string source = QUORVANE_SOURCE_DIR;
    if (std::system(("git -C '" + source + "' rev-parse --git-dir >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "the source tree is not a git checkout";
    const auto info = BuildInfo::program();
    ASSERT_TRUE(info && info->commit && info->version) << BuildInfo::buildStamp();
    std::string commit = *info->commit;
    if (commit.ends_with("-dirty")) commit.resize(commit.size() - 6);
    EXPECT_EQ(commit.size(), 7u) << commit;
    EXPECT_EQ(std::system(("git -C '" + source + "' rev-parse --verify --quiet '" + commit + "^{commit}' >/dev/null").c_str()), 0)
        << commit << " is not a commit of this checkout";
    EXPECT_NE(BuildInfo::buildDetail().find(" \u00b7 " + *info->commit), std::string::npos) << BuildInfo::buildDetail();
    EXPECT_GT(std::stoll(*info->version), 0);
}

}  // namespace
}  // namespace quorvane
