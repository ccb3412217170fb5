// Replaying recordings: a recorded new-game session of 3,000 ticks with keyboard input
// replays with no mismatch, an altered checkpoint is reported at its frame, `until`
// stops in time, and broken recordings (no header, another version, short lines) fail
// or are skipped as they should.
#include "core/replay/SessionReplay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <system_error>

#include "core/formats/FormatError.h"
#include "support/ObjRecWriter.h"
#include "support/RecordedSession.h"
#include "support/SavedGameWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
    const Bytes bytes = test::readFile(file);
    return std::string(bytes.begin(), bytes.end());
}

// A header line of a new game with the given version.
std::string headerLine(int64_t version = 1) {
    // The header names no game, so these recordings replay on whatever game a test builds. The
    // seed 3 is what the tests compare the replayed generator with.
    SessionRecorder::Header header;
    header.rng = PyRandom(3).state();
    header.version = version;
    return SessionRecorder::encode(header);
}

// Each rig owns a game and a temporary folder, so two rigs in one test share nothing.
struct ReplayRig {
    test::SyntheticGame game;
    test::TempDir temp;

    ReplayRig() { test::addRecordedSessionScripts(game); }

    // Returns the folder and not the file, because that is what a replay takes. Each call
    // overwrites the same session.jsonl, so a rig holds one such recording at a time.
    fs::path recording(const std::string& text) const {
        temp.write("Rec/session.jsonl", text);
        return temp.path() / "Rec";
    }
};

TEST(SessionReplay, ARecordedSessionReplaysWithoutMismatch) {
    ReplayRig rig;
    const fs::path folder = rig.temp.path() / "Session";
    const auto recorded = test::recordSession(rig.game, folder, 3000);
    ASSERT_TRUE(recorded->world->player());
    ASSERT_TRUE(recorded->world->player()->pos);
    // The keys walked and turned the player.
    EXPECT_NE(*recorded->world->player()->pos, (Vec3{2000, 1000, 0}));
    // Without these checks the test could pass for nothing: if the keys had no effect, a replay
    // that ignored them would match as well.
    EXPECT_NE(recorded->world->player()->heading, 0.0);

    const std::string text = readText(folder / "session.jsonl");
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 500);
    EXPECT_NE(text.find("\"e\":\"keyDown\""), std::string::npos);
    EXPECT_NE(text.find("\"e\":\"keyEvent\""), std::string::npos);

    SessionReplay::Result replayed = SessionReplay::replay(folder, rig.game.resources());
    // The message is built only when the check fails, and then the list has a front to print.
    EXPECT_TRUE(replayed.mismatches.empty()) << replayed.mismatches.front();
    EXPECT_TRUE(replayed.warnings.empty());
    EXPECT_EQ(replayed.session->world->frames, 3000);
    // This compares the complete final state as text, where the checkpoints compare only digests
    // on the way.
    EXPECT_EQ(replayed.session->world->replay.stateText(), recorded->world->replay.stateText());
    // The replayed world has no recorder, so the input fed to it is not recorded a second time.
    EXPECT_FALSE(replayed.session->world->recorder);
    EXPECT_FALSE(replayed.session->world->recordLog);
    ASSERT_TRUE(replayed.session->world->saving.savesDir);
    // A replay gets a saves folder of its own, known by this prefix of 15 characters. It stays on
    // disk after the replay, so each test removes it.
    EXPECT_EQ(replayed.session->world->saving.savesDir->filename().string().substr(0, 15), "QuorvaneReplay-");
    fs::remove_all(*replayed.session->world->saving.savesDir);

    // One checkpoint altered by hand: exactly one mismatch, at its frame.
    std::string altered = text;
    // In a line's sorted keys t comes last, so the closing brace belongs to the search and keeps
    // 1500 from matching a longer number.
    const size_t at = altered.find("\"t\":1500}");
    ASSERT_NE(at, std::string::npos);
    // The digest stands before t in its line, hence the search backwards; 10 is the length of
    // "digest":" up to the first digit of the value.
    const size_t digest = altered.rfind("\"digest\":\"", at) + 10;
    const std::string recordedDigest = altered.substr(digest, 64);
    // Whatever the first digit was, it changes to another valid one, so the line still decodes and
    // only the comparison can fail.
    altered[digest] = altered[digest] == '0' ? '1' : '0';
    rig.temp.write("Session/session.jsonl", altered);
    replayed = SessionReplay::replay(folder, rig.game.resources());
    ASSERT_EQ(replayed.mismatches.size(), 1u);
    // The altered digest is reported as recorded and the original one as replayed, which shows
    // that the replay computes its own value. The later checkpoints still match, so one bad line
    // does not spread.
    EXPECT_EQ(replayed.mismatches[0],
              "frame 1500: recorded " + altered.substr(digest, 64) + ", replayed " + recordedDigest);
    fs::remove_all(*replayed.session->world->saving.savesDir);
}

// A recording replays on the game it was played in, wherever that game's folder lies,
// and is refused, naming both games, on another game; a recording made before
// recordings named their game replays on any.
TEST(SessionReplay, ARecordingReplaysOnlyOnTheGameItWasPlayedIn) {
    ReplayRig rig;
    const fs::path folder = rig.temp.path() / "Session";
    test::recordSession(rig.game, folder, 40);
    const test::TempDir elsewhere;
    // The copy's folder has another name, and a game's name is taken from its folder, so the
    // recording has to be matched by the game's id.
    fs::copy(rig.game.builder.root(), elsewhere.path() / "Moved", fs::copy_options::recursive);
    SessionReplay::Result moved = SessionReplay::replay(folder, std::make_shared<GameResources>(GameFolder(elsewhere.path() / "Moved")));
    EXPECT_TRUE(moved.mismatches.empty());
    fs::remove_all(*moved.session->world->saving.savesDir);

    ReplayRig other;
    // One more file in the folder is enough to give the game another id; the assertion below makes
    // sure of it, since the refusal could not be tested otherwise.
    other.game.builder.file("SCRIPT/NOTES.DEF", "another game");
    const GameIdentity played = rig.game.resources()->identity();
    const GameIdentity open = other.game.resources()->identity();
    ASSERT_NE(played.id, open.id);
    try {
        SessionReplay::replay(folder, other.game.resources());
        // Reached only if the replay was accepted; it ends the test here.
        FAIL() << "a recording replayed on another game";
    } catch (const FormatError& error) {
        EXPECT_EQ(std::string(error.what()), "this recording was made in the game " + played.shown() +
                                                 ", not in the game " + open.shown());
    }
    // The same recording without the game in its header, as older ones are.
    std::string text = readText(folder / "session.jsonl");
    const size_t at = text.find(",\"game\":");
    ASSERT_NE(at, std::string::npos);
    // Cuts from the comma before "game" up to the comma before "gamma", which leaves a well-formed
    // header with just that key gone.
    text.erase(at, text.find(",\"gamma\"") - at);
    SessionReplay::Result older = SessionReplay::replay(other.recording(text), other.game.resources());
    EXPECT_EQ(older.session->world->frames, moved.session->world->frames);
    fs::remove_all(*older.session->world->saving.savesDir);
}

TEST(SessionReplay, UntilStopsBeforeLaterLines) {
    ReplayRig rig;
    // God mode goes on at frame 50 and off at frame 150, so its state tells which of the two lines
    // were applied.
    const fs::path folder = rig.recording(headerLine() + "\n" + R"({"a":[1],"e":"setGodMode","t":50})" + "\n" +
                                          R"({"a":[0],"e":"setGodMode","t":150})" + "\n");
    SessionReplay::Result result = SessionReplay::replay(folder, rig.game.resources(), 100);
    // The replay ticks on to frame 100 although the last line it applied lies at 50.
    EXPECT_EQ(result.session->world->frames, 100);
    EXPECT_TRUE(result.session->world->godMode());
    // The folder is removed before result is assigned again, because its path is known only
    // through this session.
    fs::remove_all(*result.session->world->saving.savesDir);

    // Without `until`, the replay ends at the last line's frame.
    result = SessionReplay::replay(folder, rig.game.resources());
    EXPECT_EQ(result.session->world->frames, 150);
    // The line at the final frame is still applied after the last tick.
    EXPECT_FALSE(result.session->world->godMode());
    fs::remove_all(*result.session->world->saving.savesDir);
}

TEST(SessionReplay, AHeaderOnlyRecordingReturnsTheNewGameBeforeItsFirstTick) {
    ReplayRig rig;
    const SessionReplay::Result result = SessionReplay::replay(rig.recording(headerLine() + "\n\n"), rig.game.resources());
    EXPECT_EQ(result.session->world->frames, 0);
    EXPECT_TRUE(result.mismatches.empty());
    // The generator is set from the header and, with no tick run, nothing has drawn from it since.
    EXPECT_EQ(result.session->world->rng.state(), PyRandom(3).state());
    fs::remove_all(*result.session->world->saving.savesDir);
}

TEST(SessionReplay, RecordingsWithoutAUsableHeaderFail) {
    ReplayRig rig;
    struct Case {
        std::string text;
        SessionReplay::Failure::Kind kind;
        int64_t version;
    };
    // Only the first line can be the header: a good one after "not json" does not help. A header
    // of version 2 does decode, so it is reported as unsupported with its version and not as
    // unreadable.
    for (const Case& c : {
             Case{"", SessionReplay::Failure::Kind::unreadable, 0},
             Case{"\n\n", SessionReplay::Failure::Kind::unreadable, 0},
             Case{"not json\n" + headerLine(), SessionReplay::Failure::Kind::unreadable, 0},
             Case{R"({"version":1,"start":"new"})", SessionReplay::Failure::Kind::unreadable, 0},
             Case{headerLine(2) + "\n", SessionReplay::Failure::Kind::unsupported, 2},
         }) {
        try {
            SessionReplay::replay(rig.recording(c.text), rig.game.resources());
            // This notes the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no failure for " << c.text.substr(0, 60);
        } catch (const SessionReplay::Failure& failure) {
            EXPECT_EQ(failure.kind, c.kind) << c.text.substr(0, 60);
            EXPECT_EQ(failure.version, c.version);
            if (c.kind == SessionReplay::Failure::Kind::unreadable) {
                EXPECT_EQ(failure.text, "no header");
            }
        }
    }
    // A folder that does not exist comes through as the file system's error, not as a replay
    // failure.
    EXPECT_THROW(SessionReplay::replay(rig.temp.path() / "missing", rig.game.resources()), fs::filesystem_error);
}

// The replay ticks up to every line's frame, so a frame past the recording's end (the
// last line's frame, or more than any recording holds) refuses the recording, naming
// the line in the file, before a tick runs; frames that go back, and lines without a
// frame after the last one, are not damage.
TEST(SessionReplay, AFramePastTheRecordingsEndIsRefusedNamingItsLine) {
    ReplayRig rig;
    const std::string header = headerLine() + "\n";
    // The text is left open after "t": so that each case adds its own frame and closing brace.
    const std::string god = R"({"a":[1],"e":"setGodMode","t":)";
    struct Case {
        std::string body;
        std::optional<size_t> line;  // none: the recording replays
        int64_t frame;
        std::string message;
    };
    const Case cases[] = {
        {god + "5}\n" + god + "99999999999}\n\n" + god + "40}\n", 3, 99999999999,
         "session.jsonl line 3: frame (t) 99999999999 lies past the recording's end (frame 40, line 5)"},
        {god + "5}\n" + god + "41}\n" + god + "40}\n" + R"({"e":"releaseKeys"})" + "\n", 3, 41,
         "session.jsonl line 3: frame (t) 41 lies past the recording's end (frame 40, line 4)"},
        {god + "5}\n" + god + "9223372036854775807}\n", 3, 9223372036854775807,
         "session.jsonl line 3: frame (t) 9223372036854775807 lies past the recording's end (no recording "
         "reaches past frame 18144000)"},
        {god + "2147483648}\n", 2, 2147483648, ""},
        {god + "30}\n" + god + "10}\n" + god + "30}\n" + R"({"e":"releaseKeys"})" + "\n", std::nullopt, 30, ""},
    };
    for (const Case& c : cases) {
        const fs::path folder = rig.recording(header + c.body);
        if (c.line) {
            try {
                SessionReplay::replay(folder, rig.game.resources());
                ADD_FAILURE() << "replayed " << c.body;
            } catch (const SessionReplay::Failure& failure) {
                EXPECT_EQ(failure.kind, SessionReplay::Failure::Kind::pastTheEnd) << c.body;
                EXPECT_EQ(failure.line, *c.line) << c.body;
                EXPECT_EQ(failure.frame, c.frame) << c.body;
                // The case of 2147483648, one more than a signed 32-bit integer holds, checks the
                // line and the frame but leaves the wording open.
                if (!c.message.empty()) {
                    EXPECT_EQ(std::string(failure.what()), c.message);
                }
            }
            // Parsing alone already refuses the text, so the check needs neither a game nor a
            // tick.
            EXPECT_THROW(SessionReplay::parse(header + c.body), SessionReplay::Failure);
        } else {
            const SessionReplay::Result result = SessionReplay::replay(folder, rig.game.resources());
            EXPECT_EQ(result.session->world->frames, c.frame);
            EXPECT_TRUE(result.session->world->godMode());
            fs::remove_all(*result.session->world->saving.savesDir);
        }
    }
}

// Lines too short for their event are skipped with a warning, never read past their
// end; unknown events and lines without a frame leave the world alone.
TEST(SessionReplay, ShortAndUnknownLinesAreSkipped) {
    ReplayRig rig;
    // The first four lines lack arguments and are the only ones that cause warnings; the unknown
    // event, the lines without a usable frame and the garbage are passed over silently. The keyUp
    // at the end is valid and carries the replay to frame 4.
    const std::string lines[] = {
        R"({"a":[72],"e":"keyDown","t":2})",
        R"({"e":"setPlayerInput","a":[1,1,1],"t":2})",
        R"({"e":"setGodMode","t":3})",
        R"({"e":"optionClick","a":[5],"t":3})",
        R"({"e":"teleport","a":[1,2,3],"t":3})",
        R"({"e":"setGodMode","a":[1]})",
        R"({"e":"setGodMode","a":[1],"t":"4"})",
        "garbage",
        R"({"a":[1],"e":"keyUp","t":4})",
    };
    std::string text = headerLine() + "\n";
    for (const std::string& line : lines) text += line + "\n";
    const SessionReplay::Result result = SessionReplay::replay(rig.recording(text), rig.game.resources());
    const World& world = *result.session->world;
    EXPECT_EQ(world.frames, 4);
    // Two lines with the full argument for god mode have no usable frame, so it would be on here
    // if either had been applied.
    EXPECT_FALSE(world.godMode());
    EXPECT_TRUE(world.motion.keysHeld.empty());
    EXPECT_EQ(world.motion.playerInput, World::PlayerInput{});
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"replay: keyDown needs 2 arguments, the line has 1; skipped (frame 2)",
                                        "replay: setPlayerInput needs 4 arguments, the line has 3; skipped (frame 2)",
                                        "replay: setGodMode needs 1 arguments, the line has 0; skipped (frame 3)",
                                        "replay: optionClick needs 2 arguments, the line has 1; skipped (frame 3)"}));
    // Each warning is also in the world's own list, where the play log finds warnings to note.
    for (const std::string& warning : result.warnings) {
        EXPECT_NE(std::find(world.warnings.begin(), world.warnings.end(), warning), world.warnings.end());
    }
    fs::remove_all(*world.saving.savesDir);
}

// keyUp with one argument releases the key without modifier bits.
TEST(SessionReplay, KeyUpWithOneArgument) {
    ReplayRig rig;
    // Both lines belong to frame 1 and are applied in file order. If the short keyUp were skipped
    // as lacking an argument, key 72 would still be held at the end.
    const std::string text = headerLine() + "\n" + R"({"a":[72,0],"e":"keyDown","t":1})" + "\n" +
                             R"({"a":[72],"e":"keyUp","t":1})" + "\n";
    const SessionReplay::Result result = SessionReplay::replay(rig.recording(text), rig.game.resources());
    EXPECT_TRUE(result.session->world->motion.keysHeld.empty());
    fs::remove_all(*result.session->world->saving.savesDir);
}

TEST(SessionReplay, ARecordingThatBeganFromASaveStartsFromTheSavedGame) {
    ReplayRig rig;
    SessionRecorder::Header header;
    header.rng = PyRandom(3).state();
    // With this start the replay loads the folder start.d beside the recording instead of making a
    // new game.
    header.start = "save";
    const fs::path folder = rig.recording(SessionRecorder::encode(header) + "\n");

    // Without its starting state the replay fails as loading that folder does.
    EXPECT_THROW(SessionReplay::replay(folder, rig.game.resources()), std::system_error);

    test::SavedGamePlan plan;
    test::ObjRecPlan warden;
    warden.name = "DUMMY";
    // The figure is later looked up by this name, not by DUMMY.
    warden.inst = "WARDEN";
    warden.pos = {700, -300, 0};
    plan.objects.emplace_back(warden.tag, warden.build());
    // Only the saved game is added; the recording that just failed is replayed unchanged.
    plan.write(folder / "start.d");
    const SessionReplay::Result result = SessionReplay::replay(folder, rig.game.resources());
    const World& world = *result.session->world;
    EXPECT_EQ(result.session->origin, folder / "start.d");
    EXPECT_EQ(world.level, "TITLE");
    const auto* figure = world.figures.find("WARDEN");
    ASSERT_NE(figure, nullptr);
    ASSERT_TRUE((*figure)->pos);
    // The position comes from the saved object, which shows that its contents were loaded and not
    // just its folder noted as the origin.
    EXPECT_DOUBLE_EQ((*(*figure)->pos)[0], 700);
    EXPECT_TRUE(result.mismatches.empty());
    fs::remove_all(*world.saving.savesDir);
}

}  // namespace
}  // namespace quorvane
