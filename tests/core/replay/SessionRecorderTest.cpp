// The session recording: the folder and its rotation, the header of a new game, the
// lines the world's input operations write (checked canonical against jq and Python's
// json), checkpoints, and reading lines back.
#include "core/replay/SessionRecorder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/world/GameSession.h"
#include "host/SavingWorld.h"
#include "support/Python.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Line = SessionRecorder::Line;
using Ints = std::vector<int64_t>;

// A newline at the end of the file adds no empty entry, so the size is the number of lines
// written. A file that cannot be opened gives an empty list.
std::vector<std::string> fileLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string recordingText(const fs::path& file) {
    const Bytes bytes = test::readFile(file);
    return std::string(bytes.begin(), bytes.end());
}

TEST(SessionRecorder, TwoSessionsInARowRotateTheFolder) {
    test::SyntheticGame game;
    const test::TempDir temp;
    const fs::path folder = temp.path() / "logs" / "Session";
    // Both folders exist beforehand, so the new session has to replace an older previous folder as
    // well as move the current one.
    temp.write("logs/Session.previous/old.txt", "older");
    temp.write("logs/Session/session.jsonl", "first\n");
    const auto session = GameSession::newGame(game.resources());
    {
        // The recorder lives only in this block, so it is gone before the files are read. No input
        // was given, which leaves the header as the only line.
        SessionRecorder recorder(folder, *session);
        EXPECT_TRUE(recorder.handle);
    }
    EXPECT_EQ(recordingText(temp.path() / "logs/Session.previous/session.jsonl"), "first\n");
    // The previous folder is replaced as a whole, not merged: a leftover file from the session
    // before last would not belong to the recording beside it.
    EXPECT_FALSE(fs::exists(temp.path() / "logs/Session.previous/old.txt"));
    EXPECT_FALSE(fs::exists(folder / "start.d"));
    ASSERT_EQ(fileLines(folder / "session.jsonl").size(), 1u);

    // A header of a new game: the generator, the flag and the settings of the world.
    const std::optional<SessionRecorder::Header> header =
        SessionRecorder::decodeHeader(fileLines(folder / "session.jsonl")[0]);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->version, 1);
    EXPECT_EQ(header->start, "new");
    // No tick ran since the recorder was made, so the world's generator still stands at the state
    // the header took.
    EXPECT_EQ(header->rng, session->world->rng.state());
    EXPECT_TRUE(header->autoDifficulty);
    EXPECT_EQ(header->gamma, session->world->settings->gamma);
    EXPECT_EQ(header->language, std::optional<std::string>(session->world->settings->language));
    // The game it was played in, by its id and its folder's name.
    ASSERT_TRUE(header->game);
    EXPECT_EQ(header->game->id, session->world->resources->identity().id);
    EXPECT_EQ(header->game->name, game.builder.root().filename().string());
}

TEST(SessionRecorder, ASessionFromASaveCopiesItsFolder) {
    test::SyntheticGame game;
    const test::TempDir temp;
    temp.write("GAME1.d/SCRIPT.DAT", "script");
    // A file in a subfolder shows that the copy goes down the whole tree.
    temp.write("GAME1.d/sub/LEVEL.IFF", "level");
    const auto session = GameSession::newGame(game.resources());
    // The origin alone makes this a session from a save. The files hold plain words, not saved
    // data, so the copy must take them as they are without reading them as a game.
    session->origin = temp.path() / "GAME1.d";
    SessionRecorder recorder(temp.path() / "Session", *session);
    EXPECT_EQ(recordingText(temp.path() / "Session/start.d/SCRIPT.DAT"), "script");
    EXPECT_EQ(recordingText(temp.path() / "Session/start.d/sub/LEVEL.IFF"), "level");
    // The recorder is still alive here, so the header must be in the file as soon as the
    // constructor returns.
    EXPECT_EQ(SessionRecorder::decodeHeader(fileLines(temp.path() / "Session/session.jsonl")[0])->start, "save");
}

TEST(SessionRecorder, AFolderThatCannotBeMadeThrows) {
    test::SyntheticGame game;
    const test::TempDir temp;
    temp.write("blocked", "a file where a folder should be");
    const auto session = GameSession::newGame(game.resources());
    // Unlike the play log, which falls back to memory, the recorder passes the file system's error
    // on to its caller.
    EXPECT_THROW(SessionRecorder(temp.path() / "blocked" / "Session", *session), fs::filesystem_error);
}

// The input operations write one line per outer call; checkpoints carry t and digest
// only; every line is what jq -S -c and Python's json.dumps(sort_keys) print.
TEST(SessionRecorder, LinesAreCanonicalJSON) {
    test::SyntheticGame game;
    const test::TempDir temp;
    const auto session = GameSession::newGame(game.resources());
    World& world = *session->world;
    auto recorder = std::make_shared<SessionRecorder>(temp.path() / "Session", *session);
    world.recorder = recorder;
    world.keyEvent(30, 0);  // presses and releases the key inside: one line
    // This moves the frame from 0 to 1, which is why the first event below has t 0 and the later
    // ones t 1.
    session->tick();
    // A missing second argument is left out of the list, giving [72] and not a null or a zero.
    world.keyUp(72, std::nullopt);
    world.keyDown(72, 2);
    // Arguments are written as integers, so true and false become 1 and 0.
    world.setPlayerInput(1, -1, true, false);
    // The text mixes characters that need escaping (tab, quotes, 0x7f and 0x01) with a slash and
    // an accented letter that must be written unchanged.
    world.monitorKey("tab\t\"q\"\x7f\x01/é");
    recorder->checkpoint(world);
    // A line is written as it is given: t stays 5 although the world is at frame 1, and the fields
    // without a value do not appear.
    recorder->write(Line{5, std::nullopt});
    recorder->close();
    // Writing after close is ignored without an error, so this line must not show up in the file.
    recorder->write(Line{6, "lost"});

    const fs::path file = temp.path() / "Session/session.jsonl";
    const std::vector<std::string> lines = fileLines(file);
    // One header, five input events, one checkpoint and the bare line make 8.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], R"({"a":[30,0],"e":"keyEvent","t":0})");
    EXPECT_EQ(lines[2], R"({"a":[72],"e":"keyUp","t":1})");
    EXPECT_EQ(lines[3], R"({"a":[72,2],"e":"keyDown","t":1})");
    EXPECT_EQ(lines[4], R"({"a":[1,-1,1,0],"e":"setPlayerInput","t":1})");
    EXPECT_EQ(lines[5], "{\"e\":\"monitorKey\",\"s\":\"tab\\t\\\"q\\\"\\u007f\\u0001/é\",\"t\":1}");
    // The digest can be computed afterwards because nothing changed the world since the
    // checkpoint.
    EXPECT_EQ(lines[6], "{\"digest\":\"" + world.replay.stateDigest() + "\",\"t\":1}");
    EXPECT_EQ(lines[7], R"({"t":5})");

    EXPECT_EQ(test::runCommand("jq -S -c . '" + file.string() + "'"), recordingText(file));
    EXPECT_EQ(test::runPython("import json, sys\n"
                              "for line in sys.stdin.read().splitlines():\n"
                              "    print(json.dumps(json.loads(line), sort_keys=True, separators=(',', ':'),"
                              " ensure_ascii=False).replace('\\x7f', '\\\\u007f'))\n",
                              test::readFile(file)),
              recordingText(file));
}

// The bug report's checkpoint reaches the recording as a line of t and digest only;
// a world without a recorder writes nothing.
TEST(SessionRecorder, TheBugReportCheckpoint) {
    test::SyntheticGame game;
    const auto session = GameSession::newGame(game.resources());
    World& world = *session->world;
    WorldSaving saving(world, {});
    saving.writeCheckpoint();
    // This recorder is given no session, and the test reads what it was handed from its list of
    // lines.
    auto recorder = std::make_shared<SessionRecorder>("unused");
    world.recorder = recorder;
    session->tick();
    saving.writeCheckpoint();
    // A single line is expected: the checkpoint before the recorder was attached left nothing
    // behind.
    EXPECT_EQ(recorder->lines,
              std::vector<Line>{Line(1, std::nullopt, std::nullopt, std::nullopt, world.replay.stateDigest())});
}

TEST(SessionRecorder, DecodingLines) {
    struct Case {
        const char* text;
        std::optional<Line> line;
    };
    // Keys may come in any order, unknown keys are ignored and a missing t is allowed. A known key
    // with the wrong type spoils the whole line: t must be an integer that fits 64 bits, so 3 as a
    // string, 1.5 and a number of twenty nines are refused, and one string among the arguments is
    // enough to refuse them all.
    for (const Case& c : {
             Case{R"({"t":3,"e":"keyUp","a":[72]})", Line{3, "keyUp", Ints{72}}},
             Case{R"({"t":3,"digest":"ab","extra":[1]})", Line{3, std::nullopt, std::nullopt, std::nullopt, "ab"}},
             Case{R"({"e":"releaseKeys"})", Line{std::nullopt, "releaseKeys"}},
             Case{R"({"t":"3"})", std::nullopt},
             Case{R"({"t":1.5})", std::nullopt},
             Case{R"({"t":99999999999999999999})", std::nullopt},
             Case{R"({"t":1,"a":[1,"2"]})", std::nullopt},
             Case{R"({"t":1,"a":7})", std::nullopt},
             Case{R"({"t":1,"s":5})", std::nullopt},
             Case{R"([1,2])", std::nullopt},
             Case{R"({"t":1)", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(SessionRecorder::decodeLine(c.text), c.line) << c.text;
    }
}

TEST(SessionRecorder, HeadersRoundTripAndBrokenOnesDoNotDecode) {
    SessionRecorder::Header header;
    header.rng = PyRandom(7).state();
    header.language = "G";
    header.sound = 40;
    EXPECT_EQ(SessionRecorder::decodeHeader(SessionRecorder::encode(header)), header);
    // An unset language leaves its key out altogether and is read back as unset.
    header.language.reset();
    const std::string text = SessionRecorder::encode(header);
    EXPECT_EQ(text.find("language"), std::string::npos);
    EXPECT_EQ(SessionRecorder::decodeHeader(text), header);
    // A recording made before recordings named their game has no "game"; one that names
    // it keeps the id and the name.
    EXPECT_FALSE(SessionRecorder::decodeHeader(text)->game);
    header.game = GameIdentity{"0123456789abcdef", "Demo \"1\""};
    const std::string named = SessionRecorder::encode(header);
    // Keys are written in sorted order, which puts "game" between "autoDifficulty" and "gamma";
    // the quotes in the name must come out escaped.
    EXPECT_NE(named.find(R"("autoDifficulty":true,"game":{"id":"0123456789abcdef","name":"Demo \"1\""},"gamma":)"),
              std::string::npos)
        << named;
    ASSERT_TRUE(SessionRecorder::decodeHeader(named));
    EXPECT_EQ(SessionRecorder::decodeHeader(named)->game->name, "Demo \"1\"");
    // Swaps the value of "game" for another text. The 7 is the length of "game": with its quotes
    // and colon, and the value ends where the "gamma" key begins, so this relies on the sorted
    // order checked above.
    const auto withGame = [&](const std::string& game) {
        std::string t = named;
        const size_t at = t.find("\"game\":") + 7;
        return t.replace(at, t.find(",\"gamma\"") - at, game);
    };

    // The index and start cases stay well-formed JSON, so it is the value that gets refused: the
    // old index is moved to an unknown key "x" and 9999 takes its place. The id in capitals shows
    // that only lowercase digits are accepted, and the text without its closing brace fails as
    // JSON.
    for (const std::string& broken : {
             withGame("\"0123456789abcdef\""),
             withGame(R"({"id":"0123456789abcdef"})"),
             withGame(R"({"id":"0123456789ABCDEF","name":"Demo"})"),
             withGame(R"({"id":7,"name":"Demo"})"),
             std::string(R"({"version":1})"),
             text.substr(0, text.size() - 1),
             [&] { std::string t = text; return t.replace(t.find("\"index\":"), 8, "\"index\":9999,\"x\":"); }(),
             [&] { std::string t = text; return t.replace(t.find("\"start\":\"new\""), 13, "\"start\":1"); }(),
         }) {
        EXPECT_FALSE(SessionRecorder::decodeHeader(broken)) << broken.substr(0, 80);
    }
}

}  // namespace
}  // namespace quorvane
