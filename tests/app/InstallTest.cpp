// The install step: `cmake --install` into a prefix puts the program on its path, with
// its desktop entry and icon where desktops look for them, and the installed program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Python.h"
#include "support/TempDir.h"
#include "support/WindowedRun.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Reads the whole file through its stream buffer. A file that cannot be opened gives an empty
// string rather than an error, so the test asserts that the file exists before it reads it.
std::string textOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Install, PutsTheProgramItsDesktopEntryAndItsIconUnderThePrefix) {
    const test::TempDir prefix;
    // `cmake --install` needs the top of the build tree, so the program must lie directly in that
    // folder.
    const fs::path build = fs::path(QUORVANE_BINARY).parent_path();
    const auto [installed, ok] =
        test::commandOutput("cmake --install '" + build.string() + "' --prefix '" + prefix.path().string() + "' 2>&1");
    ASSERT_TRUE(ok) << installed;

    const fs::path program = prefix.path() / "bin" / "quorvane";
    ASSERT_TRUE(fs::is_regular_file(program)) << installed;
    // The mask leaves just the owner's execute bit, so `none` means the file was copied without
    // it.
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    const auto [version, ran] = test::commandOutput("'" + program.string() + "' --version");
    EXPECT_TRUE(ran);
    // The whole output is compared, so one extra line fails the test.
    EXPECT_EQ(version, "quorvane " QUORVANE_TEST_VERSION "\n");

    const fs::path entry = prefix.path() / "share" / "applications" / "quorvane.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry)) << installed;
    const std::string text = textOf(entry);
    // Entries ending in a newline must match to the end of their line; `Categories=Game;` has
    // none, so more categories may follow it.
    for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Name=Quorvane\n", "Exec=quorvane %f\n",
                             "Icon=quorvane\n", "Categories=Game;"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    if (test::haveCommand("desktop-file-validate")) {
        const auto [validation, valid] = test::commandOutput("desktop-file-validate '" + entry.string() + "' 2>&1");
        // The validator can print warnings and still exit with success, so its output must be
        // empty too.
        EXPECT_TRUE(valid && validation.empty()) << validation;
    }
    const fs::path icon = prefix.path() / "share" / "icons" / "hicolor" / "scalable" / "apps" / "quorvane.svg";
    ASSERT_TRUE(fs::is_regular_file(icon)) << installed;
    EXPECT_NE(textOf(icon).find("<svg"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
