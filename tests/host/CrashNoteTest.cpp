// Crash notes: a process that dies of a signal leaves its note with a backtrace, and the
// report finds the newest recent one.
#include "host/CrashNote.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CrashNoteTest, FileNameIsUTCTimeAndProcess) {
    EXPECT_EQ(CrashNote::fileName(1738328709, 4242), "Quorvane 2025-01-31T13.05.09Z 4242.crash");
    EXPECT_EQ(CrashNote::fileName(0, 1), "Quorvane 1970-01-01T00.00.00Z 1.crash");
}

TEST(CrashNoteTest, ADyingProcessLeavesItsNote) {
    test::TempDir dir;
    const fs::path crashes = dir.path() / "logs" / "Crashes";
    for (int signal : {SIGABRT, SIGSEGV}) {
        SCOPED_TRACE(signal);
        fs::remove_all(crashes);
        const long long before = (long long)::time(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CrashNote::install(crashes, "1.2 (57 \u00b7 abc)");
            ::raise(signal);
            ::_exit(0);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The process still ends by its signal, as it would without the handler.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        std::vector<fs::path> notes;
        for (const auto& entry : fs::directory_iterator(crashes)) notes.push_back(entry.path());
        ASSERT_EQ(notes.size(), 1u);
        const std::string name = notes[0].filename().string();
        // Named by the moment and the process (the second may have turned meanwhile).
        EXPECT_TRUE(name == CrashNote::fileName(before, child) || name == CrashNote::fileName(before + 1, child))
            << name;
        std::ifstream in(notes[0]);
        std::stringstream read;
        read << in.rdbuf();
        const std::string text = read.str();
        EXPECT_EQ(text.rfind("Quorvane 1.2 (57 \u00b7 abc) crashed.\nSignal " + std::to_string(signal) +
                                       "\nBacktrace:\n",
                                   0),
                  0u)
            << text;
        // At least the handler's own frame and its caller.
        EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 5) << text;
        EXPECT_EQ(CrashNote::newest(crashes, std::chrono::system_clock::now()), notes[0]);
    }
}

TEST(CrashNoteTest, NewestRecentNoteOnly) {
    test::TempDir dir;
    const auto now = std::chrono::system_clock::now();
    const auto at = [&](const std::string& name, std::chrono::seconds age) {
        const fs::path file = dir.write("Crashes/" + name, "note");
        fs::last_write_time(file, std::chrono::file_clock::from_sys(now - age));
        return file;
    };
    EXPECT_EQ(CrashNote::newest(dir.path() / "Crashes", now), std::nullopt);  // no folder
    at("Quorvane old.crash", 8 * 24h);
    at("Other 1.crash", 1h);
    at("Quorvane 1.ips", 1h);
    at("Quorvane 1.crash.txt", 1h);
    dir.mkdir("Crashes/Quorvane folder.crash");
    EXPECT_EQ(CrashNote::newest(dir.path() / "Crashes", now), std::nullopt);
    at("Quorvane a.crash", 3h);
    const fs::path newest = at("Quorvane b.crash", 2h);
    at("Quorvane c.crash", 6 * 24h);
    EXPECT_EQ(CrashNote::newest(dir.path() / "Crashes", now), newest);
    // Equal times: the first by name.
    const fs::path first = at("Quorvane 0.crash", 2h);
    EXPECT_EQ(CrashNote::newest(dir.path() / "Crashes", now), first);
}

}  // namespace
}  // namespace quorvane
