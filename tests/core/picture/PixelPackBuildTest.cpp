// The pack builder on a small synthetic game folder: the work it finds, the order it
// builds in, its callbacks, cancelling and resuming, the memory stop, the completion
// marker, its failures, and names from the game's files that must not become paths.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/formats/FormatError.h"
#include "core/picture/Compositor.h"
#include "core/picture/HDArt.h"
#include "core/picture/HiResFrame.h"
#include "core/picture/HiResPack.h"
#include "core/picture/PixelPackBuilder.h"
#include "core/picture/Upscaler.h"
#include "support/CAMWriter.h"
#include "support/CompleteGame.h"
#include "support/CraftedData.h"
#include "support/EORWriter.h"
#include "support/Failure.h"
#include "support/TempDir.h"
#include "support/GameFolderBuilder.h"
#include "support/IFFWriter.h"
#include "support/LevelWriter.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::CAMFileWriter;
using test::CAMWriter::encoded;
using test::CAMWriter::image;

Bytes sixBitPalette() {
    Bytes p(768);
    for (size_t i = 0; i < 768; ++i) p[i] = uint8_t((i * 7 + i / 3) % 64);
    return p;
}

// An 8 x 8 frame of one colour at a screen position.
CAMFrame square(uint8_t colour, int x, int y, int side = 8) {
    return CAMFrame{side, side, -x, -y, Bytes(size_t(side * side), colour), Bytes(size_t(side * side), 1)};
}

Bytes roomFile(const std::vector<std::pair<std::string, std::vector<CAMFrame>>>& entries) {
    CAMFileWriter writer;
    writer.palette = sixBitPalette();
    int32_t depth = 100;
    for (const auto& [name, frames] : entries) {
        std::vector<Bytes> encodedFrames;
        for (const CAMFrame& f : frames) encodedFrames.push_back(encoded(f));
        writer.add(name, image(encodedFrames), depth--);
    }
    return writer.build();
}

Bytes mesh(const std::vector<Bytes>& textures) {
    test::EORBuilder b;
    b.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    b.quadFaces = test::EORRecords::face(5, 60, {0, 1, 2, 0});
    b.txmp = textures;
    return b.build();
}

// The synthetic game: palette, rooms A, B and C (the level LVL has cameras A and C), the
// monitors MAP (an entry of its own name: a background) and KEYS (elements: a 6 x 6
// frame and a 1 x 1 one), and two meshes sharing one texture, one also holding a
// texture that is all transparent.
struct ArtGame {
    test::GameFolderBuilder game;
    fs::path pack = game.temp().path() / "pack";
    Scale2xUpscaler upscaler;

    ArtGame() {
        Bytes palt{0, 0, 0, 0};
        const Bytes levels = sixBitPalette();
        palt.insert(palt.end(), levels.begin(), levels.end());
        game.file("DATA/PALETTE.IFF", test::IFFWriter::form("PALS", {test::IFFWriter::chunk("PALT", palt)}));
        game.file("ROOMS/A.CAM", roomFile({{"BACK", {square(3, 0, 0, 16)}}}));
        game.file("ROOMS/B.CAM", roomFile({{"BACK", {square(4, 10, 10)}}}));
        game.file("ROOMS/C.CAM", roomFile({{"BACK", {square(5, 300, 190, 40)}}}));
        test::LevelWriter level;
        level.camera({"A"}).camera({"C"});
        game.file("INITGAME/LVL.IFF", level.build());
        game.file("MONITORS/MAP.CAM", roomFile({{"MAP", {square(6, 0, 0)}}, {"OTHER", {square(7, 0, 0)}}}));
        game.file("MONITORS/KEYS.CAM", roomFile({{"BTN", {square(8, 0, 0, 6), square(9, 0, 0, 1)}}}));
        const Bytes texture = test::EORRecords::txmp("WALL", 4, 4, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255});
        game.file("BODY/ONE.EOR", mesh({texture, test::EORRecords::txmp("NONE", 2, 2, Bytes(4, 255))}));
        game.file("BODY/TWO.EOR", mesh({texture}));
        game.file("BODY/BROKEN.EOR", "not a mesh");
    }

    PixelPackBuilder builder(PixelPackBuilder::Options options = {}) {
        if (!options.firstLevel) options.firstLevel = "lvl";
        return PixelPackBuilder(game.folder(), pack, upscaler, options);
    }
};

struct BuildRun {
    std::vector<std::string> events;  // "room X", "monitor X", "image"
    std::vector<double> progress;
    std::set<std::thread::id> threads;
    int cancelAfter = -1;  // images before the run is cancelled
    int images = 0;

    void on(PixelPackBuilder& builder) {
        builder.run(
            [&] {
                threads.insert(std::this_thread::get_id());
                return cancelAfter >= 0 && images >= cancelAfter;
            },
            [&](double p) {
                threads.insert(std::this_thread::get_id());
                ++images;
                progress.push_back(p);
            },
            [&](const std::string& room) {
                threads.insert(std::this_thread::get_id());
                events.push_back("room " + room);
            },
            [&](const std::string& monitor) {
                threads.insert(std::this_thread::get_id());
                events.push_back("monitor " + monitor);
            });
    }
};

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) out.insert(fs::relative(entry.path(), root).generic_string());
    }
    return out;
}

const std::string textureFile = "tex/" + HDArt::textureKey(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255}).substr(4) + ".frm";

TEST(PixelPackBuild, BuildsEverythingInOrderOnTheBuildThreadThenMarksComplete) {
    for (const int factor : {2, 4}) {
        ArtGame art;
        PixelPackBuilder::Options options;
        options.factor = factor;
        PixelPackBuilder builder = art.builder(options);
        BuildRun run;
        std::thread worker([&] { run.on(builder); });
        const std::thread::id workerId = worker.get_id();
        worker.join();
        EXPECT_EQ(run.events, (std::vector<std::string>{"room ", "room A", "room C", "monitor KEYS", "monitor MAP", "room B"}));
        EXPECT_EQ(run.progress, (std::vector<double>{1 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0, 1.0}));
        EXPECT_EQ(run.threads, std::set<std::thread::id>{workerId});
        EXPECT_EQ(filesUnder(art.pack), (std::set<std::string>{"complete", textureFile, "rooms/A/BACK.0.frm", "rooms/B/BACK.0.frm",
                                                                "rooms/C/BACK.0.frm", "monitors/MAP/MAP.0.frm",
                                                                "monitors/KEYS/BTN.0.frm"}));
        EXPECT_TRUE(PixelPackBuilder::isComplete(art.pack));
        // The images are the factor's size and read back through the pack reader.
        HiResPack reader(art.pack, factor);
        const auto room = reader.frame("rooms/C/BACK.0");
        ASSERT_TRUE(room);
        EXPECT_EQ(room->width, 40 * factor);
        const auto element = reader.frame("monitors/KEYS/BTN.0");
        ASSERT_TRUE(element);
        EXPECT_EQ(element->width, 6 * factor);

        // A second run finds nothing to do: no callback at all, the marker stays.
        BuildRun again;
        again.on(builder);
        EXPECT_TRUE(again.events.empty());
        EXPECT_TRUE(again.progress.empty());
        EXPECT_TRUE(PixelPackBuilder::isComplete(art.pack));
    }
}

TEST(PixelPackBuild, TheFirstLevelDecidesWhichRoomsComeFirst) {
    struct Case {
        std::optional<std::string> level;
        std::vector<std::string> rooms;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases{
        {"LVL", {}, {"room ", "room A", "room C", "monitor KEYS", "monitor MAP", "room B"}},
        {"LEVEL_MISSPELT", {}, {"room ", "monitor KEYS", "monitor MAP", "room A", "room B", "room C"}},
        {"LVL", {"b", "c"}, {"room ", "room C", "monitor KEYS", "monitor MAP", "room B"}},
    };
    for (const Case& c : cases) {
        ArtGame art;
        PixelPackBuilder::Options options;
        options.firstLevel = c.level;
        if (!c.rooms.empty()) options.rooms = c.rooms;
        PixelPackBuilder builder = art.builder(options);
        BuildRun run;
        run.on(builder);
        EXPECT_EQ(run.events, c.events) << c.level.value_or("none");
    }
}

TEST(PixelPackBuild, ACancelledRunResumesWithTheRest) {
    ArtGame art;
    PixelPackBuilder builder = art.builder();
    BuildRun first;
    first.cancelAfter = 2;
    first.on(builder);
    EXPECT_EQ(first.progress, (std::vector<double>{1 / 6.0, 2 / 6.0}));
    EXPECT_EQ(filesUnder(art.pack), (std::set<std::string>{textureFile, "rooms/A/BACK.0.frm"}));
    EXPECT_FALSE(PixelPackBuilder::isComplete(art.pack));

    BuildRun rest;
    rest.on(builder);
    EXPECT_EQ(rest.progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(rest.events, (std::vector<std::string>{"room C", "monitor KEYS", "monitor MAP", "room B"}));
    EXPECT_TRUE(PixelPackBuilder::isComplete(art.pack));
}

// Stop pressed while a picture is being upscaled: the upscale gives up between its
// pieces of work, that image is left unwritten and the run ends, so stopping or quitting
// never waits for a slow picture; the next run builds it.
TEST(PixelPackBuild, AStopDuringAnUpscaleEndsTheRunWithoutThatImage) {
    struct StoppedMidway final : Upscaler {
        bool stop = false;
        int pictures = 0;
        std::vector<float> upscale(ByteView rgb, int width, int height) override {
            if (++pictures == 2) stop = true;  // pressed during the second picture
            if (stopWhen && stopWhen()) throw UpscaleStopped();
            return Scale2xUpscaler().upscale(rgb, width, height);
        }
    } upscaler;
    ArtGame art;
    PixelPackBuilder::Options options;
    options.firstLevel = "lvl";
    PixelPackBuilder builder(art.game.folder(), art.pack, upscaler, options);
    std::vector<double> progress;
    builder.run([&] { return upscaler.stop; }, [&](double p) { progress.push_back(p); }, nullptr, nullptr);
    EXPECT_EQ(progress, (std::vector<double>{1 / 6.0}));
    EXPECT_EQ(filesUnder(art.pack), (std::set<std::string>{textureFile}));
    EXPECT_FALSE(upscaler.stopWhen) << "the stop outlived its run";

    PixelPackBuilder again = art.builder();
    BuildRun rest;
    rest.on(again);
    EXPECT_EQ(rest.progress.size(), 5u);
    EXPECT_TRUE(PixelPackBuilder::isComplete(art.pack));
}

TEST(PixelPackBuild, AResumedRunReadsOnlyTheHeadersOfWhatIsBuilt) {
    ArtGame art;
    PixelPackBuilder builder = art.builder();
    BuildRun first;
    first.on(builder);
    ASSERT_EQ(first.progress.size(), 6u);
    // Every image's stream is spoilt and the marker removed: the images still count as
    // built, so the stream was never inflated.
    const std::set<std::string> files = filesUnder(art.pack);
    for (const std::string& file : files) {
        if (file == "complete") continue;
        Bytes bytes = test::readFile(art.pack / file);
        std::fill(bytes.begin() + 8, bytes.end(), uint8_t(0xFF));
        std::ofstream(art.pack / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_FALSE(HiResPack::decode(bytes)) << file;
    }
    fs::remove(art.pack / "complete");
    BuildRun again;
    again.on(builder);
    EXPECT_TRUE(again.progress.empty());
    EXPECT_TRUE(again.events.empty());
    EXPECT_TRUE(PixelPackBuilder::isComplete(art.pack));
    EXPECT_EQ(filesUnder(art.pack), files);
    const Bytes spoilt = test::readFile(art.pack / "rooms/A/BACK.0.frm");
    EXPECT_TRUE(std::all_of(spoilt.begin() + 8, spoilt.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST(PixelPackBuild, EachRoomIsReadOnceARun) {
    // The room files are spoilt once the work is counted (at the first cancel check):
    // the rooms are built from what the count read.
    ArtGame art;
    PixelPackBuilder builder = art.builder();
    bool spoilt = false;
    std::vector<double> progress;
    builder.run(
        [&] {
            if (!spoilt) {
                for (const char* room : {"A", "B", "C"}) art.game.file(std::string("ROOMS/") + room + ".CAM", "garbage");
                spoilt = true;
            }
            return false;
        },
        [&](double p) { progress.push_back(p); }, nullptr, nullptr);
    EXPECT_EQ(progress.size(), 6u);
    EXPECT_TRUE(PixelPackBuilder::isComplete(art.pack));
    for (const char* room : {"A", "B", "C"}) {
        EXPECT_TRUE(builder.exists(std::string("rooms/") + room + "/BACK.0")) << room;
    }
}

TEST(PixelPackBuild, TheCompleteGameBuildsAPack) {
    test::CompleteGame complete;
    Scale2xUpscaler upscaler;
    const fs::path pack = complete.game.builder.temp().path() / "pack";
    PixelPackBuilder::Options options;
    options.firstLevel = "TITLE";
    PixelPackBuilder builder(complete.game.builder.folder(), pack, upscaler, options);
    BuildRun run;
    run.on(builder);
    EXPECT_TRUE(PixelPackBuilder::isComplete(pack));
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back(), 1.0);
    // Every room, the meshes' textures and the monitor have their art, and it reads.
    const std::set<std::string> files = filesUnder(pack);
    const auto any = [&](const std::string& prefix) {
        return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return f.starts_with(prefix); });
    };
    for (const std::string& room : complete.game.builder.folder().list("ROOMS", "CAM")) {
        EXPECT_TRUE(any("rooms/" + room.substr(0, room.size() - 4) + "/")) << room;
    }
    EXPECT_TRUE(any("tex/"));
    HiResPack reader(pack, 2);
    for (const std::string& file : files) {
        if (file == "complete") continue;
        EXPECT_TRUE(reader.frame(file.substr(0, file.size() - 4))) << file;
    }
}

TEST(PixelPackBuild, TheMemoryStopComesAboveTheLimit) {
    ArtGame art;
    PixelPackBuilder::Options options;
    options.memoryLimit = 50 * 1048576 + 5;
    PixelPackBuilder builder = art.builder(options);
    builder.setFootprint([] { return uint64_t(50 * 1048576 + 5); });
    BuildRun atLimit;
    atLimit.on(builder);
    EXPECT_TRUE(PixelPackBuilder::isComplete(art.pack));

    ArtGame other;
    PixelPackBuilder stopped = other.builder(options);
    stopped.setFootprint([] { return uint64_t(50 * 1048576 + 6); });
    BuildRun over;
    EXPECT_EQ(test::formatFailureOf([&] { over.on(stopped); }), "stopped building art: Quorvane was using 50 MB of memory");
    EXPECT_TRUE(over.progress.empty());
    EXPECT_FALSE(PixelPackBuilder::isComplete(other.pack));
    // The real footprint reads something on Linux.
    EXPECT_GT(PixelPackBuilder::residentBytes(), 0u);
}

TEST(PixelPackBuild, TheMemoryStopHoldsWhileTheWorkIsCountedAndWithinAnImage) {
    PixelPackBuilder::Options options;
    options.memoryLimit = 50 * 1048576;
    const std::string stop = "stopped building art: Quorvane was using 50 MB of memory";

    // Over the limit from the start: the run stops before it reads the first file, so
    // that the damaged room, which counting the work would read, is not reached.
    ArtGame art;
    art.game.file("ROOMS/B.CAM", "garbage");
    PixelPackBuilder builder = art.builder(options);
    builder.setFootprint([] { return uint64_t(50 * 1048576 + 1); });
    BuildRun run;
    EXPECT_EQ(test::formatFailureOf([&] { run.on(builder); }), stop);

    // Memory that grows with the first image's upscale stops the run before that image
    // is written.
    struct Growing : Upscaler {
        Scale2xUpscaler inner;
        bool grown = false;
        std::vector<float> upscale(ByteView rgb, int width, int height) override {
            grown = true;
            return inner.upscale(rgb, width, height);
        }
    } growing;
    ArtGame other;
    PixelPackBuilder::Options first = options;
    first.firstLevel = "lvl";
    PixelPackBuilder upscaling(other.game.folder(), other.pack, growing, first);
    upscaling.setFootprint([&] { return growing.grown ? uint64_t(50 * 1048576 + 1) : uint64_t(1); });
    BuildRun stopped;
    EXPECT_EQ(test::formatFailureOf([&] { stopped.on(upscaling); }), stop);
    EXPECT_TRUE(stopped.progress.empty());
    EXPECT_FALSE(fs::exists(other.pack / textureFile));
}

TEST(PixelPackBuild, ARoomsPicturesAreDecodedOnceWithinItsFilesLimit) {
    // Rooms of 5 and 2 KB: a picture of 4 M pixels named by 100 entries, decoded once
    // (8 MB rather than 800), and 16 such pictures overlapping, past the file's limit.
    namespace Crafted = test::CraftedData;
    const struct Case {
        const char* what;
        Bytes file;
        size_t entries;
        int64_t mostHeld;     // 0: refused
    } cases[] = {
        {"one picture named by 100 entries", Crafted::roomListingOnePicture(100), 100, 9 << 20},
        {"16 pictures overlapping", Crafted::roomOverlappingPastItsLimit(16), 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.file.size(), 6000u);
        ArtGame art;
        art.game.file("ROOMS/CRAFT.CAM", c.file);
        PixelPackBuilder builder = art.builder();
        BuildRun run;
        if (c.mostHeld == 0) {
            const std::string refusal = "ROOMS/CRAFT.CAM: CAM file has more than 4194304 pixels";
            EXPECT_EQ(test::formatFailureOf([&] { builder.roomEntries("CRAFT"); }), refusal);
            EXPECT_EQ(test::formatFailureOf([&] { run.on(builder); }), refusal);
            EXPECT_FALSE(PixelPackBuilder::isComplete(art.pack));
            continue;
        }
        const PixelPackBuilder::Room room = builder.roomEntries("CRAFT");
        ASSERT_EQ(room.entries.size(), c.entries);
        EXPECT_LE(room.heldBytes(), c.mostHeld);
        EXPECT_GE(room.heldBytes(), 8 << 20);  // the picture itself is counted
        EXPECT_EQ(room.entries.back().second.list(), room.entries.front().second.list());
        // Its frames have no pixels: nothing of it is built, and the run ends.
        run.on(builder);
        EXPECT_TRUE(PixelPackBuilder::isComplete(art.pack));
        EXPECT_FALSE(fs::exists(art.pack / "rooms/CRAFT"));
    }
}

TEST(PixelPackBuild, MissingOrDamagedFilesEndTheRunWithoutAMarker) {
    struct Case {
        std::string what;
        std::function<void(test::GameFolderBuilder&)> change;
        std::string expected;  // the message's start
    };
    const std::vector<Case> cases{
        {"no palette", [](test::GameFolderBuilder& g) { fs::remove(g.root() / "DATA/PALETTE.IFF"); }, "DATA/PALETTE.IFF not found in "},
        {"no PALT", [](test::GameFolderBuilder& g) { g.file("DATA/PALETTE.IFF", test::IFFWriter::form("PALS", {test::IFFWriter::chunk("XXXX", Bytes(800))})); },
         "no PALT chunk in DATA/PALETTE.IFF"},
        {"short PALT", [](test::GameFolderBuilder& g) { g.file("DATA/PALETTE.IFF", test::IFFWriter::form("PALS", {test::IFFWriter::chunk("PALT", Bytes(700))})); },
         "no PALT chunk in DATA/PALETTE.IFF"},
        {"damaged room", [](test::GameFolderBuilder& g) { g.file("ROOMS/B.CAM", "garbage"); }, ""},
        {"damaged monitor", [](test::GameFolderBuilder& g) { g.file("MONITORS/MAP.CAM", "garbage"); }, ""},
    };
    for (const Case& c : cases) {
        ArtGame art;
        c.change(art.game);
        PixelPackBuilder builder = art.builder();
        BuildRun run;
        const std::string failure = test::formatFailureOf([&] { run.on(builder); });
        EXPECT_NE(failure, "no failure") << c.what;
        EXPECT_EQ(failure.rfind(c.expected, 0), 0u) << c.what << ": " << failure;
        EXPECT_FALSE(PixelPackBuilder::isComplete(art.pack)) << c.what;
    }
}

TEST(PixelPackBuild, NamesThatWouldLeaveThePackGetNoArt) {
    ArtGame art;
    // (A NUL already ends a name in the archive's table.)
    const std::vector<std::string> unsafe{"../EVIL", "A/B", "A\\B", "..", "BEL\x07", "DEL\x7F"};
    std::vector<std::pair<std::string, std::vector<CAMFrame>>> entries;
    for (const std::string& name : unsafe) entries.push_back({name, {square(3, 0, 0)}});
    entries.push_back({"GOOD", {square(4, 0, 0)}});
    art.game.file("ROOMS/A.CAM", roomFile(entries));
    art.game.file("MONITORS/KEYS.CAM", roomFile({{"../../UP", {square(8, 0, 0, 6)}}}));
    PixelPackBuilder builder = art.builder();
    BuildRun run;
    run.on(builder);
    std::set<std::string> a;
    for (const std::string& f : filesUnder(art.pack)) {
        if (f.rfind("rooms/A/", 0) == 0) a.insert(f);
        EXPECT_EQ(f.find(".."), std::string::npos) << f;
    }
    EXPECT_EQ(a, std::set<std::string>{"rooms/A/GOOD.0.frm"});
    EXPECT_FALSE(fs::exists(art.pack / "monitors/KEYS"));
    // Nothing beside the pack folder.
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(art.game.temp().path())) beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"GAME", "pack"}));
    EXPECT_TRUE(PixelPackBuilder::isComplete(art.pack));
}

TEST(PixelPackBuild, OfEntriesSharingANameOnlyTheFirstHasArt) {
    // Two entries named DOOR (2 and 3 frames): the game draws both with the keys
    // DOOR.k, so only the first is built and only the first is drawn with pack art.
    ArtGame art;
    const Bytes file = roomFile({{"DOOR", {square(3, 0, 0), square(4, 0, 0)}},
                                 {"DOOR", {square(5, 20, 0), square(6, 20, 0), square(7, 20, 0)}}});
    art.game.file("ROOMS/A.CAM", file);
    PixelPackBuilder builder = art.builder();
    BuildRun run;
    run.on(builder);
    std::set<std::string> a;
    for (const std::string& f : filesUnder(art.pack)) {
        if (f.rfind("rooms/A/", 0) == 0) a.insert(f);
    }
    EXPECT_EQ(a, (std::set<std::string>{"rooms/A/DOOR.0.frm", "rooms/A/DOOR.1.frm"}));

    const Compositor room{CAMFile(file)};
    const std::vector<HDCel> cels = room.hdCels("A", std::nullopt, {}, {}, {});
    ASSERT_EQ(cels.size(), 2u);
    EXPECT_EQ(std::get<HDSprite>(cels[0]).pack, "rooms/A/DOOR.0");
    EXPECT_FALSE(std::get<HDSprite>(cels[1]).pack);
}

TEST(PixelPackBuild, TexturesAreDedupedAndLimited) {
    ArtGame art;
    // A third mesh in ITEMS with two more textures.
    art.game.file("ITEMS/THING.IFF", mesh({test::EORRecords::txmp("A", 2, 2, Bytes{1, 1, 1, 2}),
                                           test::EORRecords::txmp("B", 2, 2, Bytes{1, 1, 1, 3}),
                                           test::EORRecords::txmp("SHORT", 4, 4, Bytes{1, 2, 3})}));
    PixelPackBuilder::Options options;
    options.rooms = std::vector<std::string>{};
    options.monitors = std::vector<std::string>{};
    options.textureLimit = 2;
    PixelPackBuilder builder = art.builder(options);
    BuildRun run;
    run.on(builder);
    EXPECT_EQ(filesUnder(art.pack), (std::set<std::string>{"complete", textureFile,
                                                            "tex/" + HDArt::textureKey(Bytes{1, 1, 1, 2}).substr(4) + ".frm"}));
    EXPECT_EQ(run.events, std::vector<std::string>{"room "});
}

TEST(PixelPackBuild, TheFinishedPackIsWhatTheGameDraws) {
    // Room A's picture (a 16 x 16 square with a cut-out corner) drawn at 2x and 4x from
    // the built pack: the square's place shows the pack image, smoothed corner included.
    for (const int factor : {2, 4}) {
        ArtGame art;
        CAMFrame notched = square(3, 0, 0, 16);
        for (int y = 0; y < 8; ++y) {
            for (int x = 8; x < 16; ++x) notched.mask[size_t(y * 16 + x)] = 0, notched.pixels[size_t(y * 16 + x)] = 0;
        }
        const Bytes file = roomFile({{"BACK", {notched}}});
        art.game.file("ROOMS/A.CAM", file);
        PixelPackBuilder::Options options;
        options.factor = factor;
        options.rooms = std::vector<std::string>{"A"};
        PixelPackBuilder builder = art.builder(options);
        BuildRun run;
        run.on(builder);
        HiResPack pack(art.pack, factor);
        const std::shared_ptr<const CAMFrame> image = pack.frame("rooms/A/BACK.0");
        ASSERT_TRUE(image);
        const Compositor room{CAMFile(file)};
        const HiResFrame drawn(room.hdCels("A", std::nullopt, {}, {}, {}), pack);
        HiResPack none(art.pack / "none", factor);
        const HiResFrame plain(room.hdCels("A", std::nullopt, {}, {}, {}), none);
        int differ = 0;
        for (int y = 0; y < 16 * factor; ++y) {
            for (int x = 0; x < 16 * factor; ++x) {
                const size_t at = size_t(y * 16 * factor + x);
                const uint8_t shown = drawn.pixels[size_t(y * drawn.width() + x)];
                if (image->mask[at]) {
                    EXPECT_EQ(shown, image->pixels[at]) << x << "," << y;
                }
                differ += shown != plain.pixels[size_t(y * plain.width() + x)] ? 1 : 0;
            }
        }
        // The rounded inner corner adds pixels the plain enlargement does not have.
        EXPECT_GT(differ, 0) << factor;
    }
}

}  // namespace
}  // namespace quorvane
