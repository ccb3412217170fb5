#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/GameFolderBuilder.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and error together
};

ProgramRun runQuorvane(const std::string& arguments, const std::string& environment = "env -u QUORVANE_DATA") {
    ProgramRun run;
    const std::string command = environment + " '" QUORVANE_BINARY "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

constexpr const char* dataCheck =
    "game data: could not be checked against a known release (no table of Zemrin 2.1.0.14 (English) files)\n";

TEST(Main, PrintsTheDataCheckOfAGameFolderThenWhyItsGameCannotBeRead) {
    test::GameFolderBuilder game;
    for (const ProgramRun& run : {runQuorvane("--headless '" + game.root().string() + "'"),
                           runQuorvane("--headless", "env QUORVANE_DATA='" + game.root().string() + "'")}) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, std::string(dataCheck) + "quorvane: cannot read the game: SCRIPT/VARS.DEF not found in " +
                                  game.root().string() + "\n");
    }
}

// The program runs in the background until it has printed `line` (a line of its own
// output, from its start), then is interrupted; how long the whole run took, in seconds.
struct InterruptedRun {
    int status = -1;     // as std::system gives it
    std::string output;  // standard output and error together
    double seconds = 0;
};

InterruptedRun runQuorvaneUntil(const std::string& arguments, const std::string& line) {
    const test::TempDir dir;
    const std::filesystem::path out = dir.path() / "out.txt";
    // The wait has a generous bound that only stops a hang, and says so.
    std::ofstream(dir.path() / "line.txt") << line << "\n";
    const std::string script =
        "cd '" + dir.path().string() + "'\n"
        "env -u QUORVANE_DATA '" QUORVANE_BINARY "' " + arguments + " > out.txt 2>&1 & p=$!\n"
        "end=$(($(date +%s) + 120))\n"
        "until grep -qxFf line.txt out.txt; do\n"
        "  kill -0 $p 2>/dev/null || exit 3\n"
        "  if [ \"$(date +%s)\" -ge \"$end\" ]; then echo \"waited 120 seconds for: $(cat line.txt)\" >> out.txt; kill $p; exit 4; fi\n"
        "  sleep 0.05\n"
        "done\n"
        "kill -INT $p\n"
        "wait $p\n";
    std::ofstream(dir.path() / "run.sh") << script;
    InterruptedRun run;
    const auto start = std::chrono::steady_clock::now();
    run.status = std::system(("sh '" + (dir.path() / "run.sh").string() + "'").c_str());
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream file(out);
    run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return run;
}

TEST(Main, RunsANewGameWithoutAWindowUntilInterruptedPrintingItsWarnings) {
    test::SyntheticGame game;
    game.builder.file("SCRIPT/TITLE.LVL", test::levelList({"START.scr", "missing.scr"}));
    // A warning of a later tick shows that the game runs; the run is interrupted once it
    // is printed.
    game.script("START.SCP", "{ GAME\n  WAIT 30\n  ~0 = CALL NOPE\n  WAIT 100000\n}\n");
    const std::string later = "warning: tick 30: unknown block 'NOPE'";
    const InterruptedRun run = runQuorvaneUntil("--headless '" + game.builder.root().string() + "'", later);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    const std::string start = std::string(dataCheck) +
                              "new game at level TITLE, running without a window; interrupt to stop\n"
                              "warning: tick 0: missing.scr: not found in <scripts>\n" +
                              later + "\n"
                              "stopped after ";
    EXPECT_EQ(run.output.substr(0, start.size()), start);
    // Ticks at about 30 a second, not as fast as it can: never more than 30 a second of
    // the whole run and a second's worth (a busy machine only makes fewer).
    const long ticks = std::atol(run.output.c_str() + std::min(start.size(), run.output.size()));
    EXPECT_GE(ticks, 30);
    EXPECT_LT(ticks, 30 * run.seconds + 30) << run.seconds << " s";
    EXPECT_EQ(run.output.substr(run.output.size() - 7), " ticks\n");
}

TEST(Main, SaysWhyANewGameCannotStart) {
    test::SyntheticGame game;
    game.builder.file("INITGAME/TITLE.IFF", "not a level");
    const ProgramRun run = runQuorvane("--headless '" + game.builder.root().string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("quorvane: cannot start a new game: "), std::string::npos) << run.output;
}

TEST(Main, RefusesAFolderThatIsNotAGameFolderNamingWhatIsMissing) {
    test::GameFolderBuilder game(false);
    game.file("Quorvane.exe", "MZ");
    const ProgramRun run = runQuorvane("--headless '" + game.root().string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "quorvane: " + game.root().string() + " is not a game folder: ROOMS not found in it.\n");
    test::GameFolderBuilder empty(false);
    EXPECT_NE(runQuorvane("--headless '" + empty.root().string() + "'").output.find("QUORVANE.EXE and ROOMS not found"),
              std::string::npos);
}

TEST(Main, RefusesAFolderWhoseRoomsIsAFile) {
    test::GameFolderBuilder game(false);
    game.file("QUORVANE.EXE", "MZ").file("ROOMS", "a file");
    const ProgramRun run = runQuorvane("--headless '" + game.root().string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "quorvane: " + game.root().string() + " is not a game folder: ROOMS is a file, not a folder.\n");
}

constexpr const char* usageLine = "usage: quorvane [--help | --version | --headless] [GAME_FOLDER]\n";

TEST(Main, AnswersHelpAndVersion) {
    const ProgramRun help = runQuorvane("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.substr(0, std::string(usageLine).size()), usageLine);
    EXPECT_NE(help.output.find("QUORVANE_DATA"), std::string::npos);
    const ProgramRun version = runQuorvane("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "quorvane " QUORVANE_TEST_VERSION "\n");
}

TEST(Main, SaysWhatIsWrongWithTheArguments) {
    test::GameFolderBuilder game;
    const std::string root = game.root().string();
    struct Case {
        std::string arguments;
        std::string output;
    };
    const Case cases[] = {
        {"--headless '" + root + "' extra", std::string("quorvane: unexpected argument 'extra'\n") + usageLine},
        {"--frobnicate", std::string("quorvane: unknown option '--frobnicate'\n") + usageLine},
        {"--headless --frobnicate", std::string("quorvane: unknown option '--frobnicate'\n") + usageLine},
        // The window's command line is read before any display is needed.
        {"'" + root + "' extra", std::string("quorvane: unexpected argument 'extra'\n") + usageLine},
        {"--headless '" + root + "/nowhere'", "quorvane: " + root + "/nowhere: no such file or folder.\n"},
        {"--headless '" + root + "/QUORVANE.EXE'", "quorvane: " + root + "/QUORVANE.EXE is the game's program; give the folder "
                                        "that holds it: " + root + "\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runQuorvane(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.output, c.output) << c.arguments;
    }
    // The same checks hold for the folder named by QUORVANE_DATA.
    const ProgramRun fromEnvironment = runQuorvane("--headless", "env QUORVANE_DATA='" + root + "/nowhere'");
    EXPECT_EQ(fromEnvironment.output, "quorvane: " + root + "/nowhere: no such file or folder.\n");
}

TEST(Main, WithoutAFolderSaysWhereOneComesFrom) {
    const ProgramRun run = runQuorvane("--headless");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("QUORVANE_DATA"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
