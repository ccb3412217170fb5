// HostPaths from tables of environments, and the game-folder search over a temporary
// tree.
#include "host/HostPaths.h"

#include <gtest/gtest.h>

#include "host/GameFolderSearch.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Each root is decided by its own variable: an absolute path is taken and gets "Quorvane"
// appended, while an unset, empty or relative value falls back to the default below the home
// folder.
TEST(HostPathsTest, LinuxRootsFollowTheXDGRules) {
    const fs::path home = "/home/ann";
    struct Case {
        const char* name;
        HostPaths::Environment env;
        const char *support, *logs, *config;
    };
    // "~/cfg" counts as relative, since it doesn't start with a slash and the tilde is not
    // expanded. In the mixed case only the state folder moves, and HOME in the table has no effect
    // because the home folder is the separate argument.
    const std::vector<Case> cases = {
        {"unset", {}, "/home/ann/.local/share/Quorvane", "/home/ann/.local/state/Quorvane", "/home/ann/.config/Quorvane"},
        {"empty",
         {{"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", ""}, {"XDG_CONFIG_HOME", ""}},
         "/home/ann/.local/share/Quorvane", "/home/ann/.local/state/Quorvane", "/home/ann/.config/Quorvane"},
        {"relative",
         {{"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "./state"}, {"XDG_CONFIG_HOME", "~/cfg"}},
         "/home/ann/.local/share/Quorvane", "/home/ann/.local/state/Quorvane", "/home/ann/.config/Quorvane"},
        {"absolute",
         {{"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s/"}, {"XDG_CONFIG_HOME", "/c"}},
         "/d/Quorvane", "/s/Quorvane", "/c/Quorvane"},
        {"mixed", {{"XDG_STATE_HOME", "/var/st"}, {"HOME", "/elsewhere"}},
         "/home/ann/.local/share/Quorvane", "/var/st/Quorvane", "/home/ann/.config/Quorvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostPaths paths = HostPaths::linux(c.env, home);
        // Normalising makes differences in spelling, such as a doubled slash, irrelevant. It works
        // on the text alone, so none of these folders has to exist.
        EXPECT_EQ(paths.support.lexically_normal(), fs::path(c.support));
        EXPECT_EQ(paths.logs.lexically_normal(), fs::path(c.logs));
        EXPECT_EQ(paths.config.lexically_normal(), fs::path(c.config));
    }
}

TEST(HostPathsTest, DerivedLocationsAndTheOtherSystems) {
    // An empty environment puts everything below the given home folder, split over the data,
    // config and state roots.
    const HostPaths linux = HostPaths::linux({}, "/h");
    EXPECT_EQ(linux.saves(), "/h/.local/share/Quorvane/Saves");
    EXPECT_EQ(linux.autosaves(), "/h/.local/share/Quorvane/Autosaves");
    EXPECT_EQ(linux.hiRes(), "/h/.local/share/Quorvane/HD");
    EXPECT_EQ(linux.settingsFile(), "/h/.config/Quorvane/settings.json");
    EXPECT_EQ(linux.logFile(), "/h/.local/state/Quorvane/Quorvane.log");
    EXPECT_EQ(linux.sessions(), "/h/.local/state/Quorvane/Session");
    EXPECT_EQ(linux.reports(), "/h/.local/state/Quorvane/Reports");

    // Windows has no home argument to fall back on, so a missing or empty APPDATA gives no paths
    // at all.
    EXPECT_EQ(HostPaths::windows({}), std::nullopt);
    EXPECT_EQ(HostPaths::windows({{"APPDATA", ""}}), std::nullopt);
    const std::optional<HostPaths> windows = HostPaths::windows({{"APPDATA", "/roam"}});
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->saves(), "/roam/Quorvane/Saves");
    // Here the logs get a folder of their own under the one root, and the settings lie beside the
    // saves.
    EXPECT_EQ(windows->logFile(), "/roam/Quorvane/Logs/Quorvane.log");
    EXPECT_EQ(windows->settingsFile(), "/roam/Quorvane/settings.json");

    const HostPaths mac = HostPaths::macOS("/Users/ann");
    EXPECT_EQ(mac.saves(), "/Users/ann/Library/Application Support/Quorvane/Saves");
    EXPECT_EQ(mac.settingsFile(), "/Users/ann/Library/Application Support/Quorvane/settings.json");
    EXPECT_EQ(mac.logFile(), "/Users/ann/Library/Logs/Quorvane/Quorvane.log");
}

struct GameFolderSearchTest : ::testing::Test {
    // googletest makes a new fixture object for each test, so every test starts with its own empty
    // tree.
    test::TempDir dir;
    // A game folder at a relative path, its names in the given case.
    fs::path game(const std::string& at, const std::string& exe = "QUORVANE.EXE", const std::string& rooms = "ROOMS") {
        dir.write(at + "/" + exe, "MZ");
        dir.mkdir(at + "/" + rooms);
        return dir.path() / at;
    }
    std::optional<fs::path> found(const std::string& from = "") {
        // An empty argument searches from the root of the temporary tree.
        const std::optional<GameFolder> result = GameFolderSearch::find(from.empty() ? dir.path() : dir.path() / from);
        return result ? std::optional<fs::path>(result->url) : std::nullopt;
    }
};

TEST_F(GameFolderSearchTest, ChosenFolderWinsOverEverythingBelowIt) {
    // The chosen folder is itself a game and also contains one, so the search must look at its
    // starting point before going down.
    game("top");
    game("top/below");
    EXPECT_EQ(found("top"), dir.path() / "top");
}

TEST_F(GameFolderSearchTest, ShallowerGameWinsAndNamesMatchInAnyCase) {
    game("a/b/deep");
    // This game is two levels down and the other three, and it comes later by name, so
    // alphabetical order doesn't decide.
    const fs::path shallow = game("z/lower", "quorvane.exe", "Rooms");
    EXPECT_EQ(found(), shallow);
}

TEST_F(GameFolderSearchTest, DepthLimitHiddenFoldersFilesAndLinks) {
    game("one/two/three");  // three levels below: too deep
    // One game lies inside a hidden folder, and the next is a hidden folder itself. Both must be
    // passed over.
    game(".hidden/game");
    game("ok/.game");
    dir.write("plain/ROOMS", "a file, not a folder");
    dir.write("plain/QUORVANE.EXE", "MZ");
    // Each of the four places fails for a different reason, and accepting any one of them would
    // give a result here.
    EXPECT_EQ(found(), std::nullopt);
    // The same tree one level closer is found.
    EXPECT_EQ(found("one"), dir.path() / "one/two/three");
    // A link to a game folder is not followed.
    const fs::path real = game("elsewhere/x/y/real");
    // The real folder is four levels down, out of reach from the root, while the link is one level
    // down. Only following the link could find it.
    fs::create_directory_symlink(real, dir.path() / "link");
    EXPECT_EQ(found(), std::nullopt);
    EXPECT_EQ(GameFolderSearch::find(dir.path() / "missing"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
