// Movie shows on FLC files made by the test writer: loading, armed, timed and
// variable-driven playback, the loop mark, the frame limit, RUNFLIC's ways of waiting,
// the drawn frame; the script freeze and its frozen-free time; the install options the
// scripts read.
#include "core/world/World.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/formats/Flic.h"
#include "core/picture/Framebuffer.h"
#include "support/FLCWriter.h"
#include "support/InstallOptWriter.h"
#include "support/ScriptedWorld.h"

namespace quorvane {
namespace {

namespace FLC = test::FLCWriter;
using test::ScriptedWorld;
using Strings = std::vector<std::string>;
using Args = std::vector<ScriptValue>;

ScriptValue I(int64_t v) { return ScriptValue(v); }
ScriptValue S(const char* v) { return ScriptValue(std::string(v)); }

// A movie whose frame i is filled with colour i + 1 (and a 7-pixel stripe of colour 0
// on its first row), with a palette whose colour c is (4c, 2c, c) from the first frame.
Bytes numberedMovie(int frames, int width = 8, int height = 6) {
    std::vector<Bytes> chunks;
    FLC::PalettePacket packet;
    for (int c = 0; c < 256; ++c) {
        packet.rgb.push_back(uint8_t(4 * c));
        packet.rgb.push_back(uint8_t(2 * c));
        packet.rgb.push_back(uint8_t(c));
    }
    for (int i = 0; i < frames; ++i) {
        Bytes picture(size_t(width * height), uint8_t(i + 1));
        std::fill_n(picture.begin(), std::min(7, width), uint8_t(0));
        std::vector<Bytes> subs;
        if (i == 0) subs.push_back(FLC::chunk(FLC::Type::color256, FLC::palette({packet})));
        subs.push_back(FLC::chunk(FLC::Type::byteRun, FLC::encodeByteRun(picture, width, height)));
        chunks.push_back(FLC::frame(subs));
    }
    return FLC::movie({frames, width, height}, chunks);
}

// A world whose game holds SHOW/INTRO.SHO with that many frames, a movie the decoder
// refuses (SHOW/BROKEN.SHO), and a scene block.
struct ShowWorld : ScriptedWorld {
    explicit ShowWorld(int frames = 50, int width = 8, int height = 6)
        : ScriptedWorld([=](test::SyntheticGame& game) {
              game.builder.file("SHOW/INTRO.SHO", numberedMovie(frames, width, height));
              game.builder.file("SHOW/BROKEN.SHO", Bytes(20, 1));
          }) {
        load("{ SCENE\nWAIT 1000\n}\n");
    }
};

// Whether the list holds the process once.
bool marked(const std::vector<ScriptProcessPtr>& marks, const ScriptProcessPtr& p) {
    return std::count(marks.begin(), marks.end(), p) == 1;
}

// One whole tick: the scripts, then the world.
void tick(ScriptedWorld& s, int n = 1) {
    for (int i = 0; i < n; ++i) {
        s.vm->tickOnce();
        s.world->step();
    }
}

// The number of the frame the show shows (its colour minus 1), or -1 before any.
int shownFrame(const ScriptedWorld& s) {
    const FlicPlayer& flic = *s.world->picture.show.flic;
    return flic.frame ? int(flic.frame->pixels.back()) - 1 : -1;
}

int64_t runFlic(ScriptedWorld& s, const Args& args) {
    const ScriptProcessPtr caller = s.run("WAIT 1000\n");
    return s.world->picture.cmdRunFlic(*caller, args);
}

TEST(WorldShow, LoadingAShow) {
    ShowWorld s;
    s.run("STARTFLIC \"intro\"\n");
    ASSERT_TRUE(s.world->picture.show.flic);
    const FlicPlayer& flic = *s.world->picture.show.flic;
    EXPECT_EQ(flic.name, "INTRO");
    EXPECT_TRUE(flic.running);
    EXPECT_FALSE(flic.armed);
    EXPECT_TRUE(s.world->flicOpen());
    // Loaded but not armed: no advance, a black screen with a black palette.
    tick(s, 3);
    EXPECT_EQ(s.world->picture.show.clock, 6);
    EXPECT_EQ(flic.index, 0);
    Framebuffer frame;
    frame.pixels.fill(9);
    frame.palette.fill(9);
    s.world->picture.renderFlic(flic, frame);
    EXPECT_EQ(frame, Framebuffer{});

    // A name without a file drops the loaded show and warns, as does a refused movie, with
    // the reason.
    s.run("STARTFLIC \"outro\"\nSTARTFLIC \"intro\"\nSTARTFLIC \"broken\"\n");
    EXPECT_FALSE(s.world->picture.show.flic);
    EXPECT_EQ(s.world->warnings, (Strings{"STARTFLIC outro: cannot open SHOW/OUTRO.SHO: not found",
                                          "STARTFLIC broken: cannot open SHOW/BROKEN.SHO: FLC header is truncated"}));
    s.run("STARTFLIC \"intro\"\nSTOPFLIC\n");
    EXPECT_FALSE(s.world->picture.show.flic);
}

TEST(WorldShow, TimedPlaybackFollowsTheRate) {
    const struct Case {
        std::optional<int64_t> rate;
        std::vector<int> frames;  // the frame shown after each tick
    } cases[] = {
        {std::nullopt, {0, 1, 2, 3, 4, 5}},
        {4, {0, 0, 1, 1, 2, 2}},
        {0, {0, 1, 2, 3, 4, 5}},
        {1, {0, 1, 2, 3, 4, 5}},
        {65542, {0, 0, 0, 1, 1, 1}},  // the low 16 bits: 6 units, one frame every third tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate ? *c.rate : -1);
        ShowWorld s;
        s.run("STARTFLIC \"intro\"\n");
        if (c.rate) s.run("SETFLICRATE " + std::to_string(*c.rate) + "\n");
        runFlic(s, {S("nothing")});
        std::vector<int> frames;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            tick(s);
            frames.push_back(shownFrame(s));
        }
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(WorldShow, LimitAndEndStopTheShowAndItsScene) {
    ShowWorld s(50);
    s.run("STARTFLIC \"intro\"\n");
    const int64_t handle = runFlic(s, {S("scene"), I(10)});
    ASSERT_TRUE(s.vm->process(handle));
    EXPECT_TRUE(s.vm->process(handle)->scene);
    tick(s, 10);
    EXPECT_EQ(shownFrame(s), 9);
    EXPECT_TRUE(s.world->picture.show.flic->running);
    tick(s);  // the eleventh frame falls due: the show stops on frame 9
    EXPECT_FALSE(s.world->picture.show.flic->running);
    EXPECT_EQ(shownFrame(s), 9);
    EXPECT_FALSE(s.world->sceneAlive());
    tick(s);
    EXPECT_FALSE(s.vm->process(handle));

    // Without a limit the movie's end stops it; RUNFLIC re-arms an ended show.
    ShowWorld t(3);
    t.run("STARTFLIC \"intro\"\n");
    runFlic(t, {S("nothing")});
    tick(t, 4);
    EXPECT_FALSE(t.world->picture.show.flic->running);
    EXPECT_EQ(shownFrame(t), 2);
    runFlic(t, {S("nothing")});
    EXPECT_TRUE(t.world->picture.show.flic->running);
    EXPECT_FALSE(t.world->picture.show.flic->last);
}

TEST(WorldShow, VariableDrivenPlayback) {
    ShowWorld s(50);
    s.run("STARTFLIC \"intro\"\n");
    runFlic(s, {S("nothing"), I(0), I(0), S("FrameNo")});
    EXPECT_EQ(s.world->picture.show.flic->variable, std::optional<std::string>("frameno"));
    tick(s);
    EXPECT_EQ(shownFrame(s), 0);  // no such variable: frame 0
    s.vm->globals["frameno"] = I(3);
    tick(s);
    EXPECT_EQ(shownFrame(s), 3);
    s.vm->globals["frameno"] = I(20);
    tick(s);
    EXPECT_EQ(shownFrame(s), 20);
    EXPECT_EQ(s.world->picture.show.flic->index, 21);
    s.vm->globals["frameno"] = I(5);  // going back keeps the frame
    tick(s);
    EXPECT_EQ(shownFrame(s), 20);
    s.vm->globals["frameno"] = S("ten");
    tick(s);
    EXPECT_EQ(shownFrame(s), 20);
    // Past the last frame it stays on it and keeps running; only a limit stops it.
    s.vm->globals["frameno"] = I(500);
    tick(s);
    EXPECT_EQ(shownFrame(s), 49);
    EXPECT_TRUE(s.world->picture.show.flic->running);

    ShowWorld t(50);
    t.run("STARTFLIC \"intro\"\n");
    runFlic(t, {S("nothing"), I(8), I(0), S("frameno")});
    t.vm->globals["frameno"] = I(30);
    tick(t);
    EXPECT_EQ(shownFrame(t), 7);
    EXPECT_FALSE(t.world->picture.show.flic->running);
}

TEST(WorldShow, LoopMarkDecodesAgainFromTheStart) {
    ShowWorld s(50);
    s.run("STARTFLIC \"intro\"\nFLICLOOP\n");  // no mark: nothing
    runFlic(s, {S("nothing")});
    tick(s, 12);
    EXPECT_EQ(shownFrame(s), 11);
    s.run("FLICLOOP \"mark\"\n");  // not exactly MARK: counts as no word
    EXPECT_FALSE(s.world->picture.show.flic->mark);
    s.run("FLICLOOP \"MARK\"\n");
    EXPECT_EQ(s.world->picture.show.flic->mark, 12);
    tick(s, 5);
    EXPECT_EQ(shownFrame(s), 16);
    s.run("FLICLOOP\n");
    EXPECT_EQ(s.world->picture.show.flic->index, 12);
    EXPECT_EQ(shownFrame(s), 11);
    tick(s);
    EXPECT_EQ(shownFrame(s), 12);
}

TEST(WorldShow, RunFlicWaysOfWaiting) {
    // A block: its handle, run at once while a show is loaded.
    ShowWorld s;
    s.load("{ MARKER\n~0 = 5\nWAIT 1000\n}\n");
    s.run("STARTFLIC \"intro\"\n");
    const int64_t withShow = runFlic(s, {S("marker")});
    ASSERT_TRUE(s.vm->process(withShow));
    EXPECT_EQ(s.vm->process(withShow)->locals[0], I(5));
    // Without a show the block is spawned but not run yet.
    s.run("STOPFLIC\n");
    const int64_t withoutShow = runFlic(s, {S("marker")});
    ASSERT_TRUE(s.vm->process(withoutShow));
    EXPECT_EQ(s.vm->process(withoutShow)->locals[0], I(0));
    // No such block: a pseudo-process of one tick.
    const int64_t none = runFlic(s, {S("nothing")});
    ASSERT_TRUE(s.vm->process(none));
    s.vm->tickOnce();
    s.vm->tickOnce();
    EXPECT_FALSE(s.vm->process(none));
    // Without the machine: 0.
    const ScriptProcessPtr caller = s.run("WAIT 1000\n");
    s.vm.reset();
    EXPECT_EQ(s.world->picture.cmdRunFlic(*caller, {S("marker")}), 0);
}

TEST(WorldShow, RenderedFrameIsTheDecodersFrame) {
    // A 330 x 210 movie of every chunk type, cut to the screen's corner.
    const Bytes movie = FLC::everyChunkMovie(330, 210, 4, 7);
    ScriptedWorld s([&](test::SyntheticGame& game) { game.builder.file("SHOW/BIG.SHO", movie); });
    s.run("STARTFLIC \"big\"\n");
    runFlic(s, {S("nothing")});
    FlicDecoder decoder(movie);
    for (int i = 0; i < 4; ++i) {
        tick(s);
        ASSERT_TRUE(decoder.advance());
        Framebuffer frame;
        s.world->picture.renderFlic(*s.world->picture.show.flic, frame);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                ASSERT_EQ(frame.pixels[size_t(x + 320 * y)], decoder.pixels()[size_t(x + 330 * y)]) << x << "," << y;
            }
        }
        for (size_t k = 0; k < 768; ++k) ASSERT_EQ(frame.palette[k], decoder.palette()[k] / 4 * 255 / 63) << k;
    }
    // A small movie fills the top-left corner; the rest is colour 0.
    ShowWorld t(2, 8, 6);
    t.run("STARTFLIC \"intro\"\n");
    runFlic(t, {S("nothing")});
    tick(t);
    Framebuffer frame;
    frame.pixels.fill(9);
    t.world->picture.renderFlic(*t.world->picture.show.flic, frame);
    EXPECT_EQ(frame.pixels[7], 1);
    EXPECT_EQ(frame.pixels[8], 0);
    EXPECT_EQ(frame.pixels[320 * 5 + 7], 1);
    EXPECT_EQ(frame.pixels[320 * 6], 0);
    EXPECT_EQ(frame.palette[3 * 10], 40 / 4 * 255 / 63);
}

TEST(WorldShow, FreezeAndThaw) {
    ScriptedWorld s;
    const ScriptProcessPtr waiting = s.run("WAIT 10\n");
    const ScriptProcessPtr suspended = s.run("WAIT 1000\n");
    suspended->suspended = true;
    const int64_t fade = s.value("FADE(\"down\", 100)").asInt();
    tick(s, 2);
    const int64_t wake = waiting->wake;
    const int64_t before = s.world->logTime();
    const ScriptProcessPtr caller = s.run("FREEZE\n");
    EXPECT_TRUE(s.world->picture.isFrozen());
    EXPECT_TRUE(waiting->suspended);
    EXPECT_TRUE(marked(s.world->picture.show.freezeMarks, waiting));
    EXPECT_FALSE(marked(s.world->picture.show.freezeMarks, suspended));
    EXPECT_FALSE(s.vm->process(fade)->suspended);  // generators keep running
    tick(s, 30);
    EXPECT_EQ(s.world->logTime(), before);  // frozen-free time stands still
    s.run("THAW\n");
    EXPECT_FALSE(s.world->picture.isFrozen());
    EXPECT_FALSE(waiting->suspended);
    EXPECT_TRUE(suspended->suspended);  // suspended before the freeze: left alone
    EXPECT_EQ(waiting->wake, wake + 30);
    EXPECT_EQ(s.world->picture.show.frozenTicks, 30);
    tick(s, 4);
    EXPECT_EQ(s.world->logTime(), before + 4);
    (void)caller;
}

TEST(WorldShow, SecondFreezeKeepsTheFirstMarks) {
    ScriptedWorld s;
    const ScriptProcessPtr first = s.run("WAIT 100\n");
    const int64_t firstWake = first->wake;
    s.run("FREEZE\n");
    tick(s, 5);
    const ScriptProcessPtr second = s.run("WAIT 100\n");
    const int64_t secondWake = second->wake;
    s.run("FREEZE\n");
    EXPECT_TRUE(marked(s.world->picture.show.freezeMarks, first));
    EXPECT_TRUE(marked(s.world->picture.show.freezeMarks, second));
    tick(s, 10);
    s.run("THAW\n");
    // Both resume, each with the time it had left when it was frozen.
    EXPECT_FALSE(first->suspended);
    EXPECT_FALSE(second->suspended);
    EXPECT_EQ(first->wake, firstWake + 15);
    EXPECT_EQ(second->wake, secondWake + 10);
    EXPECT_EQ(s.world->picture.show.frozenTicks, 15);
    EXPECT_TRUE(s.world->picture.show.freezeMarks.empty());
}

TEST(WorldShow, ShowFunctions) {
    const struct Case {
        const char* expression;
        int64_t expected;
    } cases[] = {
        {"WASALTPRESSED(64)", 1}, {"WASALTPRESSED(128)", 1}, {"WASALTPRESSED(192)", 1},
        {"WASALTPRESSED(48)", 0}, {"WASALTPRESSED()", 0},    {"PLAYFLIC(\"intro\")", 0},
    };
    for (const Case& c : cases) {
        ScriptedWorld s;
        EXPECT_EQ(s.value(c.expression), I(c.expected)) << c.expression;
    }
}

TEST(WorldShow, InstallOptionsForScripts) {
    test::InstallOptWriter opt;
    opt.option("MusicCardID", "3")
        .option("mode", "\"ON\"")
        .option("path", "C:\\GAMES")
        .option("pair", "100,50")
        .option("spaced", "100 50")
        .option("mixed", "12abc")
        .option("empty", "")
        .option("huge", "99999999999999999999")
        .option("language", "F")
        .option("accent", "\xc3\xa9t\xc3\xa9");
    const struct Case {
        const char* key;
        int64_t expected;
    } cases[] = {
        {"musiccardid", 3}, {"MUSICCARDID", 3}, {"mode", 79},   {"path", 67},  {"pair", 100},
        {"spaced", 100},    {"mixed", 12},      {"empty", 0},   {"absent", 0}, {"huge", 0},
        {"language", 71},   {"accent", 0xE9},   {"", 0},
    };
    ScriptedWorld s([&](test::SyntheticGame& game) { game.builder.file("INSTALL.OPT", opt.build()); });
    s.world->settings->language = "G";
    for (const Case& c : cases) {
        const ScriptValue value = s.value(std::string("GETOPTDATA(\"") + c.key + "\")");
        EXPECT_EQ(value, I(c.expected)) << c.key;
    }
    // Read once: a later change of the file is not seen.
    s.game.builder.file("INSTALL.OPT", std::string("musiccardid=9\n"));
    EXPECT_EQ(s.value("GETOPTDATA(\"musiccardid\")"), I(3));

    // Without the file every key but the language gives 0.
    ScriptedWorld t;
    EXPECT_EQ(t.value("GETOPTDATA(\"musiccardid\")"), I(0));
    EXPECT_EQ(t.value("GETOPTDATA(\"language\")"), I(69));
}

}  // namespace
}  // namespace quorvane
