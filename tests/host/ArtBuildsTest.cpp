// The shell's art offer and build: the offers' forms and gating, the scale choice, the
// background build with its progress, stop and ending, seen through a main queue that
// the test runs by hand.
#include "host/ArtBuilds.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>

#include "core/picture/BuildPool.h"
#include "core/picture/PixelPackBuilder.h"
#include "host/MemoryStore.h"
#include "support/CAMWriter.h"
#include "support/GameFolderBuilder.h"
#include "support/IFFWriter.h"
#include "support/MainQueue.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Drives an ArtBuilds whose outside calls all land in this struct. A test sets the scripted inputs
// (answers, model, load, unexpected, sheet, noOffer), calls a method on builds, and then compares
// what the seams recorded in alerts, notes, shown and percents. The seams read the inputs at the
// moment they are called, so a test may change them after construction. Work posted by a build
// waits in main until the test runs it, usually through finish(). The seams capture this, so a
// Shell has to stay where it was built.
struct Shell {
    test::GameFolderBuilder game;
    fs::path art = game.temp().path() / "HD";
    MemoryStore store;
    test::MainQueue main;
    std::vector<ArtAlert> alerts;
    // Each answer is an index into that alert's buttons, so for "Build" and "Not Now" 0 builds and
    // 1 declines.
    std::vector<std::optional<size_t>> answers;  // one per alert, in order; none beyond
    std::vector<std::string> notes;
    std::vector<int> shown;
    std::vector<int> percents;
    bool model = true;
    bool unexpected = false;
    bool sheet = false;
    std::optional<std::string> noOffer;
    std::function<std::unique_ptr<Upscaler>()> load = [] { return std::make_unique<Scale2xUpscaler>(); };
    // Declared last so that it is destroyed first, while the store, the queue and the vectors its
    // seams write to still exist.
    std::unique_ptr<ArtBuilds> builds;

    // The build runs at normal priority unless asked, so that a test waiting for it ends
    // in time on a machine whose every core is busy.
    explicit Shell(bool lowestPriority = false) {
        Bytes palt(772, 20);
        game.file("DATA/PALETTE.IFF", test::IFFWriter::form("PALS", {test::IFFWriter::chunk("PALT", palt)}));
        test::CAMFileWriter room;
        room.palette = Bytes(768, 30);
        // Three parts of one 8 by 8 frame each (64 bytes) give a build exactly three steps of
        // progress to report.
        for (int i = 0; i < 3; ++i) {
            const CAMFrame frame{8, 8, -10 * i, 0, Bytes(64, uint8_t(3 + i)), Bytes(64, 1)};
            room.add("PART" + std::to_string(i), test::CAMWriter::image({test::CAMWriter::encoded(frame)}), 10 - i);
        }
        game.file("ROOMS/HALL.CAM", room.build());
        ArtBuilds::Seams seams;
        seams.ask = [this](const ArtAlert& alert) {
            alerts.push_back(alert);
            // The alert is already in the list, so size() - 1 is its own index. With answers {0},
            // the first alert gets answers[0] and a second one gets no answer.
            return alerts.size() <= answers.size() ? answers[alerts.size() - 1] : std::nullopt;
        };
        seams.post = [this](std::function<void()> work) { main.post(std::move(work)); };
        seams.note = [this](const std::string& note) { notes.push_back(note); };
        seams.hasModel = [this] { return model; };
        seams.loadUpscaler = [this] { return load(); };
        seams.showScale = [this](int scale) { shown.push_back(scale); };
        seams.changed = [this] {
            // The null check covers a call made before builds is assigned. Percentages count only
            // once the model is ready, and a repeat of the last value is dropped, so the list
            // shows changes and not the number of calls.
            if (builds && builds->building() && !builds->preparing() &&
                (percents.empty() || percents.back() != builds->buildPercent())) {
                percents.push_back(builds->buildPercent());
            }
        };
        seams.endedUnexpectedly = [this] { return unexpected; };
        seams.sheetAttached = [this] { return sheet; };
        seams.levelName = [] { return std::optional<std::string>("TITLE"); };
        seams.env = [this](const std::string& name) { return name == "QUORVANE_NO_ART_OFFER" ? noOffer : std::nullopt; };
        seams.lowestPriority = lowestPriority;
        builds = std::make_unique<ArtBuilds>(store, art, seams);
        builds->setGame(game.folder());
    }

    void finish() {
        main.runUntil([&] { return !builds->building(); });
    }
};

TEST(ArtBuilds, ChoosingAScaleStoresItAndOffersAMissingPack) {
    {
        Shell shell;
        shell.builds->chooseArtScale(0);
        EXPECT_EQ(shell.store.integer("ArtScale"), 0);
        EXPECT_EQ(shell.shown, std::vector<int>{0});
        EXPECT_TRUE(shell.alerts.empty());
    }
    {
        // No model: the "can't build" form; the scale stays chosen.
        Shell shell;
        shell.model = false;
        shell.answers = {0};
        shell.builds->chooseArtScale(2);
        EXPECT_EQ(shell.builds->artScale(), 2);
        ASSERT_EQ(shell.alerts.size(), 1u);
        EXPECT_EQ(shell.alerts[0].message, "This copy of Quorvane can’t build 2x art.");
        EXPECT_EQ(shell.alerts[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_FALSE(shell.builds->building());
    }
    {
        // A new pack: "Build 4x art?"; "Not Now" changes nothing.
        Shell shell;
        shell.answers = {1};
        shell.builds->chooseArtScale(4);
        ASSERT_EQ(shell.alerts.size(), 1u);
        EXPECT_EQ(shell.alerts[0].message, "Build 4x art?");
        EXPECT_NE(shell.alerts[0].informative.find("300 MB"), std::string::npos);
        EXPECT_EQ(shell.alerts[0].buttons, (std::vector<std::string>{"Build", "Not Now"}));
        EXPECT_FALSE(shell.builds->building());
        EXPECT_EQ(shell.builds->artScale(), 4);
    }
    {
        // An older pack (a marker that is not complete): the update form.
        Shell shell;
        fs::create_directories(shell.art / "2x");
        // The temporary stream closes at the end of the statement, so the marker is on disk before
        // the scale is chosen. A marker of 2 counts as an older pack, while the 3 written in the
        // next block counts as complete.
        std::ofstream(shell.art / "2x" / "complete") << "2\n";
        shell.builds->chooseArtScale(2);
        ASSERT_EQ(shell.alerts.size(), 1u);
        EXPECT_EQ(shell.alerts[0].message, "Update the 2x art?");
    }
    {
        // A complete pack only switches the scale; so does no game folder.
        Shell shell;
        fs::create_directories(shell.art / "2x");
        std::ofstream(shell.art / "2x" / "complete") << "3\n";
        shell.builds->chooseArtScale(2);
        // There is no 4x pack here, so with a game folder the next choice would bring up the build
        // offer.
        shell.builds->setGame(std::nullopt);
        shell.builds->chooseArtScale(4);
        EXPECT_TRUE(shell.alerts.empty());
        EXPECT_EQ(shell.shown, (std::vector<int>{2, 4}));
    }
}

TEST(ArtBuilds, ABuildRunsInTheBackgroundReportsProgressAndFinishes) {
    Shell shell;
    shell.answers = {0};
    shell.builds->chooseArtScale(2);
    // None of the posted work has been run yet, so the build still shows as preparing however fast
    // its thread is.
    EXPECT_TRUE(shell.builds->building());
    EXPECT_EQ(shell.builds->statusTitle(), "Preparing 2x Art…");
    EXPECT_EQ(shell.notes, std::vector<std::string>{"art build 2x started"});
    shell.finish();
    EXPECT_FALSE(shell.builds->building());
    EXPECT_FALSE(shell.builds->sheetOpen());
    EXPECT_EQ(shell.builds->statusTitle(), "");
    ASSERT_EQ(shell.notes.size(), 3u);
    // The rest of this note varies from run to run, so only its beginning is compared: rfind from
    // position 0 matches nothing but a prefix.
    EXPECT_EQ(shell.notes[1].rfind("art build 2x: model ready after ", 0), 0u) << shell.notes[1];
    EXPECT_EQ(shell.notes[2], "art build 2x finished");
    // Three room frames: 33, 66, 100 percent, each shown once.
    EXPECT_EQ(shell.percents, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_TRUE(PixelPackBuilder::isComplete(shell.art / "2x"));
    // The reader sees the finished room.
    EXPECT_TRUE(shell.builds->pack(2).frame("rooms/HALL/PART0.0"));
    // Choosing the scale again offers nothing now.
    shell.builds->chooseArtScale(2);
    EXPECT_EQ(shell.alerts.size(), 1u);
}

TEST(ArtBuilds, TheBuildThreadRunsAtTheLowestPriority) {
    Shell shell(true);
    std::optional<ThreadPriority> seen;
    shell.load = [&seen] {
        // The loader is called on the build's thread, so this reads that thread's priority. The
        // test looks at seen only after finish(), when the build is over.
        seen = priorityOfThisThread();
        return std::make_unique<Scale2xUpscaler>();
    };
    shell.answers = {0};
    shell.builds->chooseArtScale(2);
    shell.finish();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->nice, 19);
    EXPECT_TRUE(seen->idle);
    // The shell's own thread is left as it was.
    EXPECT_FALSE(priorityOfThisThread().idle);
}

TEST(ArtBuilds, StoppingWhileTheModelLoadsEndsAtTheFirstCheck) {
    Shell shell;
    std::promise<void> release;
    // A std::function needs a callable that can be copied, which a plain future would prevent; a
    // shared_future can be captured by value.
    std::shared_future<void> released = release.get_future().share();
    shell.load = [released] {
        released.wait();
        return std::make_unique<Scale2xUpscaler>();
    };
    shell.builds->startBuild(4);
    // The loader is still blocked here, so the sheet has to open while the model loads.
    shell.main.runUntil([&] { return shell.builds->sheetOpen(); });
    EXPECT_TRUE(shell.builds->sheetOpen());
    EXPECT_EQ(shell.builds->sheetMessage(), "Preparing 4x Art");
    // Choosing 4x while the build runs only switches the scale; a second start is refused.
    shell.builds->chooseArtScale(4);
    shell.builds->startBuild(2);
    EXPECT_TRUE(shell.alerts.empty());
    // The stop comes before the release, so the loader returns into a build already told to end,
    // which fixes the result at 0%. In the other order some frames might be built first.
    shell.builds->stopBuilding();
    release.set_value();
    shell.finish();
    EXPECT_EQ(shell.notes.back(), "art build 4x stopped at 0%");
    EXPECT_FALSE(shell.builds->sheetOpen());
    EXPECT_FALSE(PixelPackBuilder::isComplete(shell.art / "4x"));
    EXPECT_TRUE(shell.alerts.empty());
}

TEST(ArtBuilds, AFailedModelLoadEndsTheBuildWithAnAlert) {
    Shell shell;
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void, which does not fit load.
    shell.load = []() -> std::unique_ptr<Upscaler> { throw std::runtime_error("model.json not found"); };
    shell.builds->startBuild(2);
    shell.finish();
    EXPECT_FALSE(shell.builds->building());
    EXPECT_FALSE(shell.builds->sheetOpen());
    EXPECT_EQ(shell.notes.back(), "art build 2x failed: model.json not found");
    ASSERT_EQ(shell.alerts.size(), 1u);
    EXPECT_EQ(shell.alerts[0], (ArtAlert{"Couldn’t build 2x art.", "model.json not found", {"OK"}}));
}

TEST(ArtBuilds, TheOneTimeOfferAppearsOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* what;
        std::function<void(Shell&)> change;
    };
    // Each case breaks one condition on a fresh Shell that otherwise qualifies, as the offer
    // further down shows. "Offered before" stores false and is still refused, so it is the
    // presence of the setting that counts, not its value.
    const std::vector<Case> refusals{
        {"offered before", [](Shell& s) { s.store.set(SettingsValue(false), "ArtOffered"); }},
        {"no model", [](Shell& s) { s.model = false; }},
        {"no game folder", [](Shell& s) { s.builds->setGame(std::nullopt); }},
        {"ended unexpectedly", [](Shell& s) { s.unexpected = true; }},
        {"QUORVANE_NO_ART_OFFER", [](Shell& s) { s.noOffer = ""; }},
        {"a sheet is up", [](Shell& s) { s.sheet = true; }},
        {"4x complete", [](Shell& s) {
             fs::create_directories(s.art / "4x");
             std::ofstream(s.art / "4x" / "complete") << "3\n";
         }},
    };
    for (const Case& c : refusals) {
        Shell shell;
        c.change(shell);
        shell.builds->offerArtBuild();
        EXPECT_TRUE(shell.alerts.empty()) << c.what;
    }
    // "Not Now": recorded as offered, never shown again.
    Shell shell;
    // Index 2 is "Not Now" here, because this offer has two build buttons before it.
    shell.answers = {2};
    shell.builds->offerArtBuild();
    ASSERT_EQ(shell.alerts.size(), 1u);
    EXPECT_EQ(shell.alerts[0].message, "Build high-resolution art?");
    EXPECT_EQ(shell.alerts[0].buttons, (std::vector<std::string>{"Build 2x", "Build 4x", "Not Now"}));
    EXPECT_TRUE(shell.store.boolean("ArtOffered"));
    EXPECT_FALSE(shell.builds->building());
    shell.builds->offerArtBuild();
    EXPECT_EQ(shell.alerts.size(), 1u);
    // "Build 4x": the scale becomes 4 and the build starts.
    Shell other;
    other.answers = {1};
    other.builds->offerArtBuild();
    EXPECT_EQ(other.builds->artScale(), 4);
    EXPECT_TRUE(other.builds->building());
    other.finish();
    EXPECT_TRUE(PixelPackBuilder::isComplete(other.art / "4x"));
}

}  // namespace
}  // namespace quorvane
