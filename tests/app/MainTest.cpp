#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/GameFolderBuilder.h"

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

TEST(Main, PrintsTheDataCheckOfAGameFolder) {
    test::GameFolderBuilder game;
    for (const ProgramRun& run : {runQuorvane("'" + game.root().string() + "'"),
                           runQuorvane("", "env QUORVANE_DATA='" + game.root().string() + "'")}) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output,
                  "game data: could not be checked against a known release (no table of Zemrin 2.1.0.14 (English) "
                  "files)\n");
    }
}

TEST(Main, RefusesAFolderThatIsNotAGameFolderNamingWhatIsMissing) {
    test::GameFolderBuilder game(false);
    game.file("Quorvane.exe", "MZ");
    const ProgramRun run = runQuorvane("'" + game.root().string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "quorvane: " + game.root().string() + " is not a game folder: ROOMS not found in it.\n");
    test::GameFolderBuilder empty(false);
    EXPECT_NE(runQuorvane("'" + empty.root().string() + "'").output.find("QUORVANE.EXE and ROOMS not found"),
              std::string::npos);
}

TEST(Main, WithoutAFolderSaysWhereOneComesFrom) {
    const ProgramRun run = runQuorvane("");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("QUORVANE_DATA"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
