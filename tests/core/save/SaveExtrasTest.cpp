// The engine's own member of a save, QUORVANE.DAT: written and read back, every damaged
// form refused with a FormatError naming the member, and a save whose member is damaged
// or belongs to another task kernel loaded from its DOS files alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/save/Im1.h"
#include "core/save/SaveExtras.h"
#include "core/world/GameSession.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

Bytes text(const std::string& value) { return Bytes(value.begin(), value.end()); }

TEST(SaveExtras, WrittenAndReadBack) {
    // The fields are given values of their own because a field that encode dropped would come back
    // at its default, and comparing it with a default would not show the loss.
    SaveExtras extras;
    extras.script = std::string(64, 'f');
    extras.nextHandle = 41;
    // The last name is UTF-8 for a capital E with an acute accent, then LAN: text outside ASCII
    // has to come through the JSON unchanged.
    extras.figureOrder = {"GUARD", "ALEX", "\xC3\x89LAN"};
    // The length matters: parse refuses a list that does not hold exactly 625 numbers, as a case
    // in the next test shows.
    extras.random = std::vector<uint32_t>(625, 3);
    // Kept as JSON text in the structure but stored as an object in the member, which is why a
    // plain number in its place is refused below.
    extras.figures["GUARD"] = R"({"heading":90.5,"idx":3})";
    extras.items["KEY#2"] = R"({"anim":{}})";
    extras.sounds.push_back(SaveExtras::Sound{9, 2, 1, 4, 200, 0, 180, 11025, std::nullopt, -3, 90, true, "GUARD", 180});
    extras.roomAmbient = 9;
    extras.world = R"({"keysHeld":[72,42]})";
    extras.values = R"({"globals":{"_a":{"text":"x"}}})";
    // 70000 does not fit in 16 bits; a narrowed field would bring it back as 4464 and fail the
    // comparison.
    extras.processes[7] = SaveExtras::Process{"GAME", 12, 70000, -40, {}, SaveExtras::Wait{"go", 0, "GUARD", 0, 11}};
    // Indexing creates process 9 here, so it has two loop records and defaults for the rest. It
    // covers a process that was given no block name and no wait.
    extras.processes[9].loops = {{3, 2}, {12, 7}};
    extras.tick = 5021;
    extras.parts["audio"] = R"({"music":[1,2]})";
    extras.parts["picture"] = "{}";
    EXPECT_EQ(SaveExtras::parse(extras.encode()), extras);
    EXPECT_EQ(SaveExtras::parse(SaveExtras{}.encode()), SaveExtras{});
}

TEST(SaveExtras, DamagedMembersAreRefusedByName) {
    // Stops right after the "processes" key, so each case can append its own list and the closing
    // brace. The process text below likewise stops after "loops", leaving the loops and the wait
    // to the case.
    const std::string head = R"({"format": 2, "script": "ab", "nextHandle": 3, "random": null, "figureOrder": ["A"],)"
                             R"( "figures": {}, "items": {}, "sounds": [], "values": {}, "world": {}, "roomAmbient": 0,)"
                             R"( "cameraAmbient": 0, "processes": )";
    const std::string process = R"({"handle": 2, "block": "GAME", "pc": 4, "wake": 1, "origin": null, "loops": )";
    const std::string good = head + "[" + process + R"([[1, 2]], "wait": null}]})";
    // The unbroken text must be accepted first. Otherwise the cases built from the same pieces
    // could be refused for a fault they all share instead of their own.
    ASSERT_NO_THROW(SaveExtras::parse(text(good)));
    struct Case {
        std::string bytes;
        const char* says;
    };
    // Many cases end right after the field they break. That works because parse reads fields in a
    // fixed order and stops at the first bad one: format 3 asks for "tick" after "script", before
    // it misses "nextHandle", while format 2 needs no tick. In the oversized case the text around
    // the spaces is 22 bytes, so 4194304 - 21 + 22 gives 4194305, one byte over the limit.
    const Case cases[] = {
        {"", "not JSON"},
        {good.substr(0, good.size() / 2), "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {R"({"format": 4})", "unknown format"},
        {R"({"format": 3, "script": "ab"})", "tick"},
        {R"({"format": 3, "script": "ab", "tick": -1})", "\"tick\" is out of range"},
        {R"({"format": 3, "script": "ab", "tick": 9223372036854775807})", "\"tick\" is out of range"},
        {R"({"format": 3, "script": "ab", "tick": 0, "parts": []})", "\"parts\" is not a JSON object"},
        {R"({"format": 3, "script": "ab", "tick": 0, "parts": {"audio": 1}})", "part audio is not a JSON object"},
        {R"({"format": 2})", "script"},
        {head + "{}}", "processes"},
        {head + "[" + process + R"([[1]], "wait": null}]})", "a loop is not a pair"},
        {head + "[" + process + R"([], "wait": null}, )" + process + R"([], "wait": null}]})", "listed twice"},
        {head + "[" + process + R"([], "wait": {"kind": "go"}}]})", "until"},
        {R"({"format": 2, "script": "ab", "nextHandle": 3, "random": [1, 2], "figureOrder": []})",
         "\"random\" does not hold 625 numbers"},
        {R"({"format": 2, "script": "ab", "nextHandle": "3"})", "type must be number"},
        {R"({"format": 2, "script": "ab", "nextHandle": 1e300})", "a number is out of range"},
        {"{\"format\": 2, \"x\": " + std::string(80, '[') + std::string(80, ']') + "}", "nested too deep"},
        {R"({"format": 2, "script": "ab", "nextHandle": 3, "random": null, "figureOrder": [], "figures": {"A": 1}})",
         "figure A is not a JSON object"},
        // Numbers read into narrower fields are checked before they are converted.
        {R"({"format": 2, "script": "ab", "nextHandle": 3, "random": [6e9]})", "\"random\" holds 6000000000.0, not"},
        {R"({"format": 2, "script": "ab", "nextHandle": 3, "random": [4294967296]})", "\"random\" holds 4294967296"},
        {R"({"format": 2, "script": "ab", "nextHandle": 3, "random": [-1]})", "\"random\" holds -1"},
        {R"({"format": 2, "script": "ab", "nextHandle": 3, "random": [7.5]})", "\"random\" holds 7.5"},
        {R"({"format": 2, "script": "ab", "nextHandle": 3, "random": 7})", "\"random\" is not a list"},
        {R"({"format": 2, "script": "ab", "nextHandle": 3, "random": null, "figureOrder": [],)"
         R"( "figures": {"A": {"inTrig": [1, 256]}}})",
         "figure A: \"inTrig\" holds 256, not a whole number from 0 to 255"},
        {R"({"format": 2, "script": "ab", "nextHandle": 3, "random": null, "figureOrder": [],)"
         R"( "figures": {"A": {"inTrig": [300.5]}}})",
         "figure A: \"inTrig\" holds 300.5"},
        {R"({"format": 2, "script": "ab", "nextHandle": 18446744073709551615})", "a number is out of range"},
        // Bounded before anything is built: the text, and the count of values.
        {"{\"format\": 2, \"x\": [" + std::string((size_t(4) << 20) - 21, ' ') + "]}",
         "member of 4194305 bytes, more than the 4194304"},
        {"{\"format\": 2, \"x\": [" + [] {
             // 100000 empty lists and one more pass the limit on values, yet the text is only
             // about 300000 bytes. The size limit therefore cannot be what refuses it.
             std::string many;
             for (int i = 0; i < 100'000; ++i) many += "[],";
             return many;
         }() + "[]]}",
         "holds more than 100000 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        try {
            // Only a FormatError is caught below. Another exception type, such as one from the
            // JSON library, would leave the loop and fail the test.
            SaveExtras::parse(text(c.bytes));
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            const std::string message = error.what();
            // rfind with position 0 matches only at the start, so this demands the member's name
            // as a prefix, while the case's own words may stand anywhere after it.
            EXPECT_EQ(message.rfind("QUORVANE.DAT: ", 0), 0u) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
}

// A save of a running game, unpacked with its member changed: the game loads from the
// DOS files, with one line saying what it could not restore when the member is
// damaged, missing (a DOS game's save) or belongs to another task kernel.
TEST(SaveExtras, ASaveLoadsFromItsDosFilesWhenItsMemberIsDamagedOrNotItsOwn) {
    test::SyntheticGame game;
    game.scripts.variable("_counter", "0");
    game.writeLists();
    // Nine passes of seven ticks take about 63 ticks, so a save after 20 ticks falls inside the
    // counted loop, with its record still held by the process.
    game.script("START.SCP", "{ GAME\n: TOP\n  _counter += 1\n  WAIT 7\n  LOOP TOP 9\n}\n");
    game.startingSaves();
    const test::TempDir dir;
    const std::shared_ptr<GameSession> running = GameSession::newGame(game.resources());
    // Set before saving, because the test reads GAME1.IM1 back from this folder.
    running->world->saving.savesDir = dir.path();
    for (int i = 0; i < 20; ++i) running->tick();
    ASSERT_TRUE(running->world->saving.saveNative(1));
    // Read once and unpacked afresh for each case into a folder of its own, so a member changed
    // for one case cannot reach the next.
    const Bytes im1 = readWholeFile(dir.path() / "GAME1.IM1");

    struct Case {
        const char* name;
        std::optional<std::string> member;  // none: as saved; empty: removed
        const char* says;                   // what the one warning of the load says
    };
    // The oversized member is all spaces, which is not JSON either; its expected message shows
    // that the size is checked before the text is parsed. The last member is well formed and is
    // turned down only because its script value does not match, so its warning names SCRIPT.DAT
    // and not damage.
    const Case cases[] = {
        {"as saved", std::nullopt, nullptr},
        {"damaged", "{\"format\": 1", "load: QUORVANE.DAT: not JSON"},
        {"too large", std::string((size_t(4) << 20) + 1, ' '),
         "load: QUORVANE.DAT: member of 4194305 bytes, more than the 4194304 a member may hold"},
        {"missing", "", "load: the save has no QUORVANE.DAT (a DOS game's save): the music"},
        {"of another kernel",
         R"({"format": 2, "script": "00", "nextHandle": 1, "random": null, "figureOrder": [], "figures": {},)"
         R"( "items": {}, "sounds": [], "values": {}, "world": {}, "roomAmbient": 0, "cameraAmbient": 0,)"
         R"( "processes": []})",
         "load: QUORVANE.DAT was written for another SCRIPT.DAT: the music"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.path() / c.name;
        Im1::unpack(im1, folder);
        // An empty string has to be tested first: the branch below would write a member of zero
        // bytes, which is a damaged member and not a missing one.
        if (c.member && c.member->empty()) {
            fs::remove(folder / SaveExtras::member);
        } else if (c.member) {
            // The stream is a temporary that closes at the end of this statement, so the bytes are
            // on disk before the folder is loaded.
            std::ofstream(folder / SaveExtras::member, std::ios::binary | std::ios::trunc) << *c.member;
        }
        const std::shared_ptr<GameSession> loaded = GameSession::fromNativeState(game.resources(), folder);
        // Holds for every case: a bad member costs some state and a warning, never the load
        // itself.
        ASSERT_TRUE(loaded);
        std::vector<std::string> loads;
        // Other warnings of the session are let through; only those that mention the load are
        // counted.
        for (const std::string& warning : loaded->world->warnings) {
            if (warning.find("load") != std::string::npos) loads.push_back(warning);
        }
        if (c.says) {
            ASSERT_EQ(loads.size(), 1u) << ::testing::PrintToString(loads);
            // Only the start is compared, so the list of what could not be restored may change
            // after "the music" without breaking the test.
            EXPECT_EQ(loads[0].rfind(c.says, 0), 0u) << loads[0];
        } else {
            EXPECT_TRUE(loads.empty()) << ::testing::PrintToString(loads);
        }
        // The loop's passes come back only with the member.
        size_t passes = 0;
        for (const ScriptProcessPtr& p : loaded->vm->processes()) passes += p->loops.size();
        // One process is inside one counted LOOP, which makes one record when the member is intact
        // and none in the four other cases.
        EXPECT_EQ(passes, c.member ? 0u : 1u);
    }
}

// A member written before the motion and combat parts kept their own state held the keys
// the player holds, the combo clock and the flying fragments among the world's fields:
// they still load, as those parts' pieces.
TEST(SaveExtras, TheWorldFieldsOfAnOlderMemberLoadAsThePartsPieces) {
    test::SyntheticGame game;
    game.writeLists();
    game.script("START.SCP", "{ GAME\n  WAIT 100\n}\n");
    game.startingSaves();
    const test::TempDir dir;
    const std::shared_ptr<GameSession> running = GameSession::newGame(game.resources());
    running->world->saving.savesDir = dir.path();
    for (int i = 0; i < 5; ++i) running->tick();
    // Set after the last tick and just before the save, so that no tick can change the values
    // compared at the end.
    running->world->motion.keysHeld = {72, 42};
    running->world->motion.keyMods = 3;
    running->world->motion.comboTimer = 17;
    ASSERT_TRUE(running->world->saving.saveNative(1));
    const fs::path folder = dir.path() / "older";
    Im1::unpack(readWholeFile(dir.path() / "GAME1.IM1"), folder);

    using nlohmann::json;
    json member = json::parse(readWholeFile(folder / SaveExtras::member));
    // This reference stays valid through the loop: adding keys to "world" does not move the object
    // under "parts".
    json& motion = member["parts"]["motion"];
    // Each field is copied and then erased, so it exists only in its older place and a reader that
    // looked under "parts" alone would lose it. The at call throws if a name is gone, so a renamed
    // field stops the test instead of passing a null along.
    for (const char* name : {"keysHeld", "keyMods", "inputWasActive", "playerInput", "comboTimer"}) {
        member["world"][name] = motion.at(name);
        motion.erase(name);
    }
    member["world"]["fragments"] = member["parts"]["combat"].at("fragments");
    member["parts"]["combat"].erase("fragments");
    // Only the place of these fields is made older; the format number and everything else stay as
    // the save wrote them.
    std::ofstream(folder / SaveExtras::member, std::ios::binary | std::ios::trunc) << member.dump();

    const std::shared_ptr<GameSession> loaded = GameSession::fromNativeState(game.resources(), folder);
    ASSERT_TRUE(loaded);
    // The whole list is compared here, not just the lines about loading: reading the older layout
    // must not warn at all.
    EXPECT_EQ(loaded->world->warnings, std::vector<std::string>{});
    EXPECT_EQ(loaded->world->motion.keysHeld, (std::vector<int64_t>{72, 42}));
    EXPECT_EQ(loaded->world->motion.keyMods, 3);
    EXPECT_EQ(loaded->world->motion.comboTimer, 17);
}

// The game clock carries on over a save and a load: a diary entry made after the load
// is stamped as the game that never saved stamps it, not counted from the load.
TEST(SaveExtras, TheGameClockCarriesOnOverALoad) {
    test::SyntheticGame game;
    game.writeLists();
    // The wait outlasts the 20 ticks before the save and ends within the 40 after it, so both
    // sessions make the entry after the load. A clock restarted at zero would stamp it about 20
    // ticks too low.
    game.script("START.SCP", "{ GAME\n  WAIT 40\n  ADDLOGENTRY \"notes\" \"late\"\n}\n");
    game.startingSaves();
    const test::TempDir dir;
    const std::shared_ptr<GameSession> running = GameSession::newGame(game.resources());
    running->world->saving.savesDir = dir.path();
    for (int i = 0; i < 20; ++i) running->tick();
    ASSERT_TRUE(running->world->saving.saveNative(1));
    // Loading gives a second session and leaves the first usable, so the two can be ticked side by
    // side.
    const std::shared_ptr<GameSession> loaded = running->world->saving.loadNative(1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->vm->tick, running->vm->tick);
    for (int i = 0; i < 40; ++i) {
        running->tick();
        loaded->tick();
    }
    // The script writes "notes" but the entry is kept under capitals. Both counts are asserted
    // first because the at calls below throw on a missing key.
    ASSERT_EQ(running->world->logEntryTimes.count("NOTES"), 1u);
    ASSERT_EQ(loaded->world->logEntryTimes.count("NOTES"), 1u);
    EXPECT_EQ(loaded->world->logEntryTimes.at("NOTES"), running->world->logEntryTimes.at("NOTES"));
}

}  // namespace
}  // namespace quorvane
