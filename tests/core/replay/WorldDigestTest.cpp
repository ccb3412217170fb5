// The state text of a world and its digest: the forms of numbers, positions, strings
// and script values, golden texts of small worlds, and what changes the digest.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/replay/Sha256.h"
#include "core/replay/StateText.h"
#include "core/world/World.h"
#include "support/Python.h"
#include "support/SyntheticGame.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

// The cases mark both ends of the plain form. 0.0001 stays plain while 0.00009999 takes an
// exponent, and 9007199254740992 (2 to the 53rd) stays plain while the next double, two higher,
// takes one. Whole numbers keep their ".0", and exponents have a sign and at least two digits.
TEST(StateText, NumbersAreTheShortestDecimalThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {
             Case{90.0, "90.0"}, Case{-12.5, "-12.5"}, Case{0.0001, "0.0001"}, Case{0.0, "0.0"}, Case{-0.0, "-0.0"},
             Case{0.1, "0.1"}, Case{1.0 / 3, "0.3333333333333333"}, Case{123456789.0, "123456789.0"},
             Case{9007199254740992.0, "9007199254740992.0"}, Case{9007199254740994.0, "9.007199254740994e+15"},
             Case{1e-05, "1e-05"}, Case{0.00009999, "9.999e-05"}, Case{1.5e16, "1.5e+16"}, Case{1e100, "1e+100"},
             Case{-2.5e-300, "-2.5e-300"}, Case{5e-324, "5e-324"}, Case{inf, "inf"}, Case{-inf, "-inf"},
             Case{std::nan(""), "nan"},
         }) {
        // Comparing texts rather than doubles matters here: -0.0 == 0.0 holds and nan equals
        // nothing, so a numeric comparison could check neither case.
        EXPECT_EQ(StateText::number(c.value), c.text) << c.text;
    }
    // The integers 1200 and 0 become doubles in the position and so print with ".0".
    EXPECT_EQ(StateText::position({1200, -40.25, 0}), "SIMD3<Double>(1200.0, -40.25, 0.0)");
}

// The outermost value prints in the short form, such as int(7), while a value inside a list
// carries the full type prefix at each depth. In strings both kinds of quote and the backslash are
// escaped, control characters without a short escape print as uppercase hex in braces, and the two
// UTF-8 bytes of an accented letter pass through unchanged. The 13 given with the long string is
// needed because a NUL sits in its middle.
TEST(StateText, ScriptValuesInTheirPlainAndLongForms) {
    using L = ScriptValue::List;
    struct Case {
        ScriptValue value;
        const char* plain;
    };
    for (const Case& c : {
             Case{ScriptValue(7), "int(7)"},
             Case{ScriptValue(-3), "int(-3)"},
             Case{ScriptValue("say \"hi\""), "str(\"say \\\"hi\\\"\")"},
             Case{ScriptValue(std::string("a'b\\c\0\t\n\r\x01\x7f\xc3\xa9", 13)),
                  "str(\"a\\'b\\\\c\\0\\t\\n\\r\\u{01}\\u{7F}\xc3\xa9\")"},
             Case{ScriptValue(L{ScriptValue(1), ScriptValue(2)}),
                  "list([QuorvaneCore.ScriptValue.int(1), QuorvaneCore.ScriptValue.int(2)])"},
             Case{ScriptValue(L{}), "list([])"},
             Case{ScriptValue(L{ScriptValue("x"), ScriptValue(L{ScriptValue(0)})}),
                  "list([QuorvaneCore.ScriptValue.str(\"x\"), "
                  "QuorvaneCore.ScriptValue.list([QuorvaneCore.ScriptValue.int(0)])])"},
         }) {
        EXPECT_EQ(StateText::plain(c.value), c.plain) << c.plain;
    }
}

// A world with a simple generator state, so that its line can be written out here.
struct DigestWorld {
    // Must stay above `world`: members are built in order of declaration, and makeWorld takes the
    // game.
    test::SyntheticGame game;
    std::shared_ptr<World> world = test::makeWorld(game);

    // Brings the world to a state whose whole text the tests can spell out: a known generator, no
    // figures, no items and no camera.
    DigestWorld() {
        PyRandom::State state;
        // 624 words, 0, 3, 6 and so on up to 623 * 3 = 1869. mtList must use the same rule, or
        // each expected world line goes wrong.
        for (uint32_t i = 0; i < 624; ++i) state.mt.push_back(i * 3);
        state.index = 5;
        world->rng.setState(state);
        // The keys are copied into a vector first, so the loop does not walk the container that
        // remove is changing.
        for (const std::string& key : std::vector<std::string>(world->figures.keys())) world->figures.remove(key);
        for (const std::string& key : std::vector<std::string>(world->items.keys())) world->items.remove(key);
        world->camera = std::nullopt;
    }

    // Writes the generator words as the world line shows them, "[0, 3, 6, ..., 1869]", with the
    // separator placed before each word but the first.
    static std::string mtList() {
        std::string out = "[";
        for (uint32_t i = 0; i < 624; ++i) out += (i ? ", " : "") + std::to_string(i * 3);
        return out + "]";
    }
};

TEST(WorldDigest, AnEmptyWorldPrintsOnlyItsWorldLine) {
    DigestWorld d;
    d.world->frames = 42;
    // The 5 after "rng" is the generator index, which comes before its words. Camera and player
    // print as "-" when there is none.
    const std::string line = "frames 42 tick 0 level " + d.world->level + " camera - player - rng 5 " + DigestWorld::mtList();
    EXPECT_EQ(d.world->replay.stateText(), line + "\n");
    // The digest is taken over the text with its final newline, and is checked here by an outside
    // program rather than by the project's own hash.
    EXPECT_EQ(d.world->replay.stateDigest(), test::runCommand("sha256sum", test::toBytes(line + "\n")).substr(0, 64));

    // God mode adds " god" at the end of the line and changes nothing else.
    d.world->camera = "HALL";
    d.world->setGodMode(true);
    EXPECT_EQ(d.world->replay.stateText(), "frames 42 tick 0 level " + d.world->level + " camera HALL player - rng 5 " +
                                        DigestWorld::mtList() + " god\n");
}

TEST(WorldDigest, FigureItemAndScriptLines) {
    // Builds the expected text by hand, first without a script machine and then with one, so that
    // a changed field order, separator or sort order shows up as a difference in the text.
    DigestWorld d;
    World& w = *d.world;
    // The position, the angle 90.0 and the fields set below appear in the guard's line. The 512
    // and 200 do not, so a change to them alone would not show there.
    auto guard = std::make_shared<Figure>("GUARD", "DUMMY", w.asset("DUMMY"), Vec3{1200, -40.5, 0}, 90.0, 512, 200,
                                          std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
    guard->motion = "STAND";
    guard->idx = 3;
    guard->step = {1, -2, 3};
    guard->enemy = "PLAYER";
    guard->vz = -7;
    // The counterpart with its optional parts left out: position, motion and enemy each print as
    // "-", which keeps the number of fields the same. The angle -0.0 keeps its sign in the text.
    auto ghost = std::make_shared<Figure>("GHOST", "DUMMY", w.asset("DUMMY"), std::nullopt, -0.0, 512, 200,
                                          std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
    ghost->motion = std::nullopt;
    w.figures.set("GUARD", guard);
    w.figures.set("GHOST", ghost);
    // The torch has a holder and a slot but no position, the stone a position but neither of the
    // others, so between them each optional field is seen both set and as "-".
    auto torch = std::make_shared<Item>("TORCH", "TORCH", "GUARD");
    torch->slot = "hand";
    torch->vel = {0, 5, -1};
    w.items.set("TORCH", torch);
    auto stone = std::make_shared<Item>("STONE", "ROCK", std::nullopt);
    stone->pos = Vec3{1e-05, 2, 3};
    w.items.set("STONE", stone);

    const std::string head = "frames 0 tick 0 level " + w.level + " camera - player - rng 5 " + DigestWorld::mtList() + "\n";
    // Figures come before items, and both keep the order in which they were added. GUARD before
    // GHOST and TORCH before STONE would each come out the other way round if the names were
    // sorted.
    const std::string figuresAndItems =
        "F GUARD DUMMY SIMD3<Double>(1200.0, -40.5, 0.0) 90.0 STAND 3 0 true false false false false true false false "
        "false false 0 0 0 -7 [1, -2, 3] PLAYER\n"
        "F GHOST DUMMY - -0.0 - 0 0 true false false false false true false false false false 0 0 0 0 [0, 0, 0] -\n"
        "I TORCH TORCH GUARD hand - false [0, 5, -1]\n"
        "I STONE ROCK - - SIMD3<Double>(1e-05, 2.0, 3.0) false [0, 0, 0]\n";
    EXPECT_EQ(w.replay.stateText(), head + figuresAndItems);

    // With a machine: globals and object records sorted by name, processes in creation order.
    const std::shared_ptr<ScriptVM> machine = test::attachMachine(d.world);
    // Globals or object records that came with the machine would add G and O lines to the text, so
    // both tables start empty.
    machine->globals.clear();
    machine->objects.clear();
    // Added as b, a, _q but printed as _q, a, b, because the underscore (0x5F) sorts before
    // lower-case letters (from 0x61).
    machine->globals["b"] = ScriptValue(7);
    machine->globals["a"] = ScriptValue(ScriptValue::List{ScriptValue(1), ScriptValue(2)});
    machine->globals["_q"] = ScriptValue("x\"y");
    machine->objects["ZED"][1] = ScriptValue(4);
    machine->objects["ABLE"] = ScriptRecord{};
    test::addBlock(*machine, "WAITER");
    test::addBlock(*machine, "ALPHA");
    // The variable names give the alphabetical place, not the order of creation. WAITER is spawned
    // first and must be printed first, although ALPHA sorts before it.
    const ScriptProcessPtr second = machine->spawn("WAITER", {});
    const ScriptProcessPtr first = machine->spawn("ALPHA", {});
    ASSERT_TRUE(first && second);
    // Index 9 is the last of the ten slots, so this also shows that the list is printed to its
    // end.
    second->locals[9] = ScriptValue("s");
    // The tick in the world line is the machine's. It read 0 above, where no machine was attached.
    machine->tick = 12;
    // Ten slots in list form, all int(0) but slot `at`.
    auto record = [](size_t at = 10, const std::string& value = "") {
        std::string out = "[";
        for (size_t i = 0; i < 10; ++i) {
            out += i ? ", " : "";
            out += i == at ? value : "QuorvaneCore.ScriptValue.int(0)";
        }
        return out + "]";
    };
    // Handle, pc and wake are taken from the processes themselves, as the machine assigns them.
    // The test fixes where they stand in the line, not their values.
    const std::string expected =
        "frames 0 tick 12 level " + w.level + " camera - player - rng 5 " + DigestWorld::mtList() + "\n" +
        figuresAndItems + "G _q str(\"x\\\"y\")\n" +
        "G a list([QuorvaneCore.ScriptValue.int(1), QuorvaneCore.ScriptValue.int(2)])\n" + "G b int(7)\n" +
        "O ABLE " + record() + "\n" + "O ZED " + record(1, "QuorvaneCore.ScriptValue.int(4)") + "\n" + "P " + std::to_string(second->handle) +
        " WAITER " + std::to_string(second->pc) + " " + std::to_string(second->wake) + " " +
        record(9, "QuorvaneCore.ScriptValue.str(\"s\")") + "\n" + "P " + std::to_string(first->handle) + " ALPHA " +
        std::to_string(first->pc) + " " + std::to_string(first->wake) + " " + record() + "\n";
    EXPECT_EQ(w.replay.stateText(), expected);
    EXPECT_EQ(w.replay.stateDigest(), Sha256::hex(expected));
}

// The order in which figures were added shows in the text; the order of globals does not.
TEST(WorldDigest, FigureOrderCountsGlobalOrderDoesNot) {
    // Builds a world with figures A and B and globals x and y, both pairs added in reverse when
    // `swapped` is true.
    auto twoFigures = [](bool swapped) {
        auto d = std::make_unique<DigestWorld>();
        World& w = *d->world;
        for (const char* name : swapped ? std::vector{"B", "A"} : std::vector{"A", "B"}) {
            w.figures.set(name, std::make_shared<Figure>(name, "DUMMY", w.asset("DUMMY"), std::nullopt, 0.0, 512, 200,
                                                         std::nullopt, std::nullopt,
                                                         std::map<std::string, TextureAnim>{}));
        }
        const auto machine = test::attachMachine(d->world);
        for (const char* name : swapped ? std::vector{"y", "x"} : std::vector{"x", "y"}) {
            machine->globals[name] = ScriptValue(1);
        }
        // std::move is only a cast, and the pair takes over `d` after both arguments have been
        // evaluated, so the digest is still computed from a live world.
        return std::pair(d->world->replay.stateDigest(), std::move(d));
    };
    // Both orders were swapped, but the second half of the test shows that globals do not count,
    // which leaves the figures as the cause of the difference.
    EXPECT_NE(twoFigures(false).first, twoFigures(true).first);

    DigestWorld a, b;
    auto ma = test::attachMachine(a.world), mb = test::attachMachine(b.world);
    // x and y hold different values, so a value printed under the wrong name would also break the
    // equality below.
    ma->globals["x"] = ScriptValue(1);
    ma->globals["y"] = ScriptValue(2);
    mb->globals["y"] = ScriptValue(2);
    mb->globals["x"] = ScriptValue(1);
    EXPECT_EQ(a.world->replay.stateDigest(), b.world->replay.stateDigest());
}

}  // namespace
}  // namespace quorvane
