// Atomic whole-file writes: the sweep of the temporary files that killed writes left
// (what it removes, what it must never touch, the files of live writers), and a writer
// killed with SIGKILL at chosen points of its writes, which must leave the previous
// file whole and nothing the sweep cannot clear.
#include "core/formats/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFileSweep, RemovesExactlyTheAbandonedTemporaries) {
    enum class Kind { file, folder, link };
    struct Case {
        const char* name;
        Kind kind;
        bool removed;
    };
    const std::vector<Case> cases = {
        {".GAME3.IM1.a1B2c3", Kind::file, true},
        {".SETTINGS.json.ZZZZZZ", Kind::file, true},
        {"..hidden.000000", Kind::file, true},  // the temporary of ".hidden"
        {".GAME3.IM1.a1B2c", Kind::file, false},    // five characters
        {".GAME3.IM1.a1B2c34", Kind::file, false},  // seven
        {".GAME3.IM1.a1B2c-", Kind::file, false},   // not mkstemp's alphabet
        {".GAME3.IM1a1B2c3", Kind::file, false},    // no dot before the six
        {"..a1B2c3", Kind::file, false},            // no target name
        {".hidden", Kind::file, false},
        {"GAME3.IM1", Kind::file, false},
        {"GAME3.IM1.a1B2c3", Kind::file, false},  // not hidden
        {".GAME4.IM1.Zz9Yy8", Kind::folder, false},
        {".GAME5.IM1.q1w2e3", Kind::link, true},  // the link goes, what it points to stays
    };
    test::TempDir dir;
    const fs::path folder = dir.mkdir("Saves");
    const fs::path elsewhere = dir.write("elsewhere/kept.txt", "the link's target");
    for (const Case& c : cases) {
        switch (c.kind) {
            case Kind::file: dir.write("Saves/" + std::string(c.name), "left by a killed write"); break;
            case Kind::folder: dir.write("Saves/" + std::string(c.name) + "/inside.txt", "a folder's file"); break;
            case Kind::link: fs::create_symlink(elsewhere, folder / c.name); break;
        }
    }
    // Only the folder itself is swept, not its subfolders.
    dir.write("Saves/sub/.GAME6.IM1.abcdef", "in a subfolder");

    const int expected = int(std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.removed; }));
    EXPECT_EQ(removeAbandonedTemporaries(folder), expected);
    for (const Case& c : cases) {
        std::error_code error;
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name, error)), !c.removed) << c.name;
    }
    EXPECT_EQ(test::readFile(elsewhere), test::toBytes("the link's target"));
    EXPECT_TRUE(fs::exists(folder / ".GAME4.IM1.Zz9Yy8" / "inside.txt"));
    EXPECT_TRUE(fs::exists(folder / "sub" / ".GAME6.IM1.abcdef"));
    EXPECT_EQ(removeAbandonedTemporaries(folder), 0);  // nothing left to do
}

TEST(AtomicFileSweep, RemovesOnlyTheTemporariesOfTheTargetsTheFilterAccepts) {
    test::TempDir dir;
    dir.write(".GAME3.IM1.a1B2c3", "a save's");
    dir.write(".notes.txt.a1B2c3", "another program's");
    EXPECT_EQ(removeAbandonedTemporaries(dir.path(), [](std::string_view name) { return name.ends_with(".IM1"); }), 1);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{".notes.txt.a1B2c3"});
}

TEST(AtomicFileSweep, LeavesTheTemporaryOfAWriterStillAtWork) {
    test::TempDir dir;
    const fs::path temporary = dir.write(".GAME3.IM1.a1B2c3", "being written");
    // A writer holds the lock on its temporary file until the rename, as writeFileAtomically does.
    const int writer = ::open(temporary.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(removeAbandonedTemporaries(dir.path()), 0);
    EXPECT_TRUE(fs::exists(temporary));
    ::close(writer);  // the writer is gone: what it left is abandoned
    EXPECT_EQ(removeAbandonedTemporaries(dir.path()), 1);
    EXPECT_FALSE(fs::exists(temporary));
}

// writeFileAtomically holds its own temporary file's lock up to the rename: a sweep at
// that moment leaves the file, and the write goes through.
TEST(AtomicFileSweep, ASweepDuringAWriteLeavesItsTemporaryAlone) {
    test::TempDir dir;
    const fs::path target = dir.write("GAME3.IM1", "old");
    int swept = -1;
    writeFileAtomically(target, "new", [&](const fs::path& from, const fs::path& to) {
        swept = removeAbandonedTemporaries(dir.path());
        return renameFile(from, to);
    });
    EXPECT_EQ(swept, 0);
    EXPECT_EQ(test::readFile(target), test::toBytes("new"));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"GAME3.IM1"});
}

TEST(AtomicFileSweep, AMissingFolderIsNothingToDo) {
    test::TempDir dir;
    EXPECT_EQ(removeAbandonedTemporaries(dir.path() / "none"), 0);
}

// The bytes of write number `id`: the id, then a stream that differs for every id, so
// that a file holding parts of two writes never passes for one.
std::string content(uint32_t id) {
    std::string bytes(3 * 1024 * 1024 + 5, '\0');
    uint32_t state = id * 2654435761u + 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state);
    }
    for (size_t i = 0; i < 4; ++i) bytes[i] = char(id >> (8 * i));
    return bytes;
}

void tell(int fd, char what) {
    while (::write(fd, &what, 1) < 0 && errno == EINTR) {
    }
}

// The next byte from a pipe; 0 when the other end is gone.
char next(int fd) {
    char c = 0;
    ssize_t n;
    do n = ::read(fd, &c, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 ? c : 0;
}

// The child: writes 10 * round + 1, + 2, ... over `target` for ever, saying 'S' as it
// starts a write, 'R' when the temporary file is complete and it waits at the rename for
// a byte on `gate`, and 'D' once the rename is done. Never returns.
[[noreturn]] void writeUntilKilled(const fs::path& target, int round, int report, int gate) {
    try {
        for (uint32_t w = 1;; ++w) {
            const std::string bytes = content(uint32_t(10 * round) + w);
            tell(report, 'S');
            writeFileAtomically(target, bytes, [&](const fs::path& from, const fs::path& to) {
                tell(report, 'R');
                if (next(gate) == 0) ::_exit(3);
                const std::error_code error = renameFile(from, to);
                tell(report, 'D');
                return error;
            });
        }
    } catch (...) {
    }
    ::_exit(2);
}

// A child process, killed and reaped at the latest when the test leaves, so that a
// failed assertion leaves no writer behind.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) killAndReap();
    }
    // SIGKILL, then the child's end: its wait status.
    int killAndReap() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
        return status;
    }

private:
    pid_t pid_;
};

// A writer killed while it writes, while its complete temporary file waits for the
// rename, and just after the rename, each after one, two or three writes of its own:
// the target is always one whole write, the last one renamed, and the sweep clears
// every temporary file the writer left.
TEST(AtomicFileKill, AKilledWriteLeavesTheLastWholeFileAndTemporariesTheSweepClears) {
    test::TempDir dir;
    const fs::path target = dir.path() / "GAME3.IM1";
    uint32_t committed = 0;
    writeFileAtomically(target, content(committed));
    const char points[] = {'S', 'R', 'D'};
    for (int round = 1; round <= 9; ++round) {
        const char killAt = points[(round - 1) % 3];
        const int writes = 1 + (round - 1) / 3;
        SCOPED_TRACE("round " + std::to_string(round) + ": killed after '" + killAt + "' of write " +
                     std::to_string(writes));
        int report[2], gate[2];
        ASSERT_EQ(::pipe(report), 0);
        ASSERT_EQ(::pipe(gate), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(report[0]);
            ::close(gate[1]);
            writeUntilKilled(target, round, report[1], gate[0]);
        }
        Child child(pid);
        ::close(report[1]);  // so that a child that dies shows as the end of the pipe
        // Lets the child write `writes - 1` files whole, then takes the last one to the
        // point to be killed at.
        for (int w = 1; w <= writes; ++w) {
            const bool last = w == writes;
            ASSERT_EQ(next(report[0]), 'S');
            if (last && killAt == 'S') break;
            ASSERT_EQ(next(report[0]), 'R');
            if (last && killAt == 'R') break;
            tell(gate[1], 'g');
            ASSERT_EQ(next(report[0]), 'D');
            committed = uint32_t(10 * round + w);
        }
        const int status = child.killAndReap();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        for (int fd : {report[0], gate[0], gate[1]}) ::close(fd);

        EXPECT_TRUE(test::readFile(target) == test::toBytes(content(committed)))
            << "the target is not write " << committed;
        const std::vector<std::string> left = namesIn(dir.path());
        // A writer stopped at its rename has left its whole temporary file.
        if (killAt == 'R') {
            EXPECT_EQ(left.size(), 2u);
        }
        EXPECT_EQ(removeAbandonedTemporaries(dir.path()), int(left.size()) - 1);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"GAME3.IM1"});
    }
}

}  // namespace
}  // namespace quorvane
