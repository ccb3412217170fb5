// The engine's peak memory over a whole run stays bounded whatever a game file claims:
// the complete synthetic game is run by the memory probe program twice in child
// processes, as written and with crafted files of a few KB beside and in place of its
// own (room pictures, a monitor screen, the pointer and a figure type's motions that
// decode to far more than they take), and the two peaks are compared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/CAMImage.h"
#include "support/BodyWriter.h"
#include "support/CAMWriter.h"
#include "support/CompleteGame.h"
#include "support/CraftedData.h"
#include "support/CraftedMotions.h"
#include "support/IFFWriter.h"
#include "support/TempDir.h"

extern char** environ;

namespace quorvane {
namespace {

namespace BW = test::BodyWriter;
using test::CAMWriter::imageRepeating;
using test::CAMWriter::overlappingImages;
using test::CAMWriter::transparentSquare;

// What a crafted file may add to a run's peak.
constexpr int64_t allowedKB = 64 * 1024;

struct ProbeRun {
    int status = -1;   // the exit status, -1 when the probe did not exit
    int64_t peakKB = 0;  // the child's peak resident size
};

// Runs the memory probe on `folder` and waits for it; its output is dropped. The
// sanitizer build's quarantine, which keeps freed memory on purpose, is turned off for
// the child so that its peak is the engine's.
ProbeRun probe(const std::filesystem::path& folder) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) != 0) environment.emplace_back(*variable);
    }
    environment.emplace_back("ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = QUORVANE_MEMORY_PROBE;
    std::string argument = folder.string();
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ProbeRun run;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKB = usage.ru_maxrss;
    return run;
}

// An image entry of four 1024 x 1024 frames without a pixel, in under 13 KB: as many
// pixels as one picture file may hold.
Bytes wholeBudgetImage() { return imageRepeating(transparentSquare(1024), 4); }

// A picture file whose records all name the one entry, overlapping at `distinct`
// different sizes, each of which is an image of its own, `copies` records each.
Bytes overlapping(int distinct, int copies) {
    Bytes entry = wholeBudgetImage();
    entry.resize(entry.size() + size_t(distinct), 0);  // the shortened entries stay decodable
    std::vector<uint32_t> sizes;
    for (int copy = 0; copy < copies; ++copy) {
        for (int k = 0; k < distinct; ++k) sizes.push_back(uint32_t(entry.size()) - uint32_t(k));
    }
    return overlappingImages(entry, sizes);
}

// A motion file of `motions` motions, each of 65535 frames of 3 limbs whose records of
// size 0 all lie on one 42-byte pose.
Bytes overlappingMotions(int motions) {
    BW::MotionPlan plan;
    plan.name = "M";
    plan.limbCount = 3;
    plan.recordSize = 0;
    std::vector<Bytes> children;
    for (int m = 0; m < motions; ++m) {
        plan.name = "M" + std::to_string(m);
        Bytes head = BW::motionHead(plan);
        head[81] = 0xFF;
        head[82] = 0xFF;
        children.push_back(test::IFFWriter::chunk("HEAD", head));
        children.push_back(test::IFFWriter::chunk("POSE", Bytes(18 + 8 * 3, 0)));
    }
    return test::IFFWriter::form("MTN ", children);
}

TEST(PeakMemory, CraftedPicturesAndMotionsAddABoundedAmount) {
    const test::TempDir dir;
    const std::filesystem::path plain = dir.path() / "PLAIN" / "GAME";
    const std::filesystem::path crafted = dir.path() / "CRAFTED" / "GAME";
    const test::CompleteGame plainGame(plain);
    const test::CompleteGame craftedGame(crafted);

    struct Crafted {
        const char* file;
        Bytes bytes;
    };
    const std::vector<Crafted> files{
        // Rooms: one the playthrough shows whose images claim 16 times what a file may
        // hold; three at exactly that much, more than the room cache keeps together.
        {"ROOMS/YARD.CAM", overlapping(16, 1)},
        {"ROOMS/FULL1.CAM", overlapping(1, 1)},
        {"ROOMS/FULL2.CAM", overlapping(1, 1)},
        {"ROOMS/FULL3.CAM", overlapping(1, 1)},
        // The dock's screen: one full image listed by a thousand elements.
        {"MONITORS/PANEL.CAM", overlapping(1, 1000)},
        // A second screen and the pointer every screen shows, each a full image.
        {"MONITORS/EXTRA.CAM", overlapping(1, 50)},
        {"MONITORS/POINTER.CAM", overlapping(1, 1)},
        // A figure type whose one motion file of 16 motions stands for a million frames.
        {"BODY/GHOST.MTN", overlappingMotions(16)},
    };
    const std::string ghost =
        BW::bed({{"REAL", {"HERO.EOR"}}, {"SKEL", {"HERO.SKL"}}, {"SKIN", {"HERO.SKN"}}, {"LIST", {"GHOST.MTN"}}});
    dir.write("CRAFTED/GAME/BODY/GHOST.BED", ghost);
    for (const Crafted& file : files) {
        EXPECT_LT(file.bytes.size(), 40'000u) << file.file;
        dir.write("CRAFTED/GAME/" + std::string(file.file), file.bytes);
    }

    const ProbeRun normal = probe(plain);
    const ProbeRun attacked = probe(crafted);
    ASSERT_EQ(normal.status, 0);
    ASSERT_EQ(attacked.status, 0);
    EXPECT_LT(attacked.peakKB - normal.peakKB, allowedKB)
        << "peak " << attacked.peakKB << " KB with the crafted files, " << normal.peakKB << " KB without";
}

// Each group of crafted cases of the fonts, the art build's rooms and the figure types
// (a font whose glyph records name one glyph, pointer shapes laid over one another, a
// room of a hundred entries naming one picture, ten huge motion files in one body,
// ten huge figure types, fifty figures standing in one huge STAND, a STAND that poses a
// new frame every tick) adds at most 64 MB to the plain game's peak.
TEST(PeakMemory, CraftedFontsRoomsAndFigureTypesAddABoundedAmount) {
    const test::TempDir dir;
    const std::filesystem::path plain = dir.path() / "PLAIN" / "GAME";
    const test::CompleteGame plainGame(plain);
    const ProbeRun normal = probe(plain);
    ASSERT_EQ(normal.status, 0);

    struct Group {
        const char* what;
        std::function<void(test::CompleteGame&)> craft;
    };
    const Group groups[] = {
        {"fonts and rooms",
         [](test::CompleteGame& game) {
             test::CraftedData::write(game.game.builder.root(), test::CraftedData::fontAndArtCases());
         }},
        {"motion files, figure types and a crowd",
         [](test::CompleteGame& game) {
             test::CraftedMotions::manyMotionFiles(game.game.builder, "HERO");
             test::CraftedMotions::manyFigureTypes(game.game.builder, "OGRE", 10);
             test::CraftedMotions::heavyStand(game.game.builder, "OGRE");
             test::CraftedMotions::crowd(game.game.builder, "TITLE", "OGRE");
         }},
        {"a stand that never repeats a frame",
         [](test::CompleteGame& game) { test::CraftedMotions::endlessStand(game.game.builder, "HERO"); }},
    };
    int index = 0;
    for (const Group& group : groups) {
        SCOPED_TRACE(group.what);
        const std::filesystem::path folder = dir.path() / ("CRAFTED" + std::to_string(index++)) / "GAME";
        test::CompleteGame crafted(folder);
        group.craft(crafted);
        const ProbeRun attacked = probe(folder);
        ASSERT_EQ(attacked.status, 0);
        EXPECT_LT(attacked.peakKB - normal.peakKB, allowedKB)
            << "peak " << attacked.peakKB << " KB with the crafted files, " << normal.peakKB << " KB without";
    }
}

}  // namespace
}  // namespace quorvane
