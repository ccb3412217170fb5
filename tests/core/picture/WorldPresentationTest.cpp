// The world's screen effects and captions on the real script machine: palette offsets
// over ticks, fades through their pseudo-process, the shake's offsets and random walk,
// the palette cut, and captions with their format, language, duration and PAUSE.
#include "core/world/World.h"

#include <gtest/gtest.h>

#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"
#include "core/picture/Presentation.h"
#include "support/ScriptedWorld.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Strings = std::vector<std::string>;
using Offsets = std::vector<int64_t>;

// One whole tick: the scripts, then the world.
void tick(ScriptedWorld& s, int n = 1) {
    for (int i = 0; i < n; ++i) {
        s.vm->tickOnce();
        s.world->step();
    }
}

// A frame whose colour i is the six-bit grey level i % 64 widened, and whose pixels
// are never colour 0.
Framebuffer greyFrame() {
    Framebuffer frame;
    for (size_t i = 0; i < 256; ++i) {
        const auto v = uint8_t((i % 64) * 255 / 63);
        frame.palette[3 * i] = frame.palette[3 * i + 1] = frame.palette[3 * i + 2] = v;
    }
    for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = uint8_t(i % 320 % 64 + 1);
    return frame;
}

TEST(WorldPresentation, ChangePaletteLastsItsTicks) {
    ScriptedWorld s;
    s.run("CHANGEPALETTE 10 0 65535 3\n");
    // Shown on the frames of this tick and the next two, gone on the third.
    for (int i = 0; i < 3; ++i) {
        s.world->step();
        EXPECT_EQ(s.world->picture.presentation.cp, (Offsets{10, 0, -1})) << i;
    }
    s.world->step();
    EXPECT_EQ(s.world->picture.presentation.cp, (Offsets{0, 0, 0}));
    EXPECT_FALSE(s.world->picture.presentation.cpAge);

    // Without a duration the offsets stay until replaced or the gamma changes.
    s.run("CHANGEPALETTE 4 5 6 0\n");
    s.world->step();
    s.world->step();
    EXPECT_EQ(s.world->picture.presentation.cp, (Offsets{4, 5, 6}));
    Framebuffer frame = greyFrame();
    s.world->picture.presentation.installed.reset();
    s.world->picture.applyPresentation(frame);
    EXPECT_EQ(frame.palette[3 * 10], (10 + 4) * 255 / 63);
    EXPECT_EQ(frame.palette[3 * 10 + 2], (10 + 6) * 255 / 63);
    s.world->monitors.adjustGamma(1);
    EXPECT_EQ(s.world->picture.presentation.cp, (Offsets{0, 0, 0}));
}

TEST(WorldPresentation, FadesStepThroughTicks) {
    ScriptedWorld s;
    const ScriptValue handle = s.value("FADE(\"down\")");
    ASSERT_TRUE(handle.isInt() && handle.asInt() != 0);
    EXPECT_EQ(s.world->picture.presentation.palState, 1);
    EXPECT_EQ(s.value("FADE(\"down\")"), ScriptValue(int64_t(0)));  // already fading down
    s.vm->tickOnce();  // the tick the fade was started in: its first step is the next
    std::vector<int64_t> levels;
    for (int i = 0; i < 20; ++i) {
        s.vm->tickOnce();
        levels.push_back(s.world->picture.presentation.fade ? s.world->picture.presentation.fade->level : -1);
    }
    std::vector<int64_t> expected;
    for (int k = 1; k <= 20; ++k) expected.push_back((20 - k) * 256 / 20);
    EXPECT_EQ(levels, expected);
    EXPECT_EQ(levels.front(), 243);
    EXPECT_EQ(s.world->picture.presentation.palState, 2);
    EXPECT_FALSE(s.vm->process(handle.asInt()));

    // scale(0) under gamma 100 is a uniform grey of level 22; HIDE is black.
    s.world->gamma = 100;
    Framebuffer frame = greyFrame();
    s.world->picture.applyPresentation(frame);
    for (size_t i = 0; i < 768; ++i) ASSERT_EQ(frame.palette[i], 22 * 255 / 63) << i;
    EXPECT_EQ(s.value("FADE(\"hide\")"), ScriptValue(int64_t(0)));
    frame = greyFrame();
    s.world->picture.applyPresentation(frame);
    EXPECT_EQ(frame.palette, (std::array<uint8_t, 768>{}));

    // Up from hidden, four steps; a HIDE during it keeps the picture black until the
    // fade ends, which shows it at full brightness.
    EXPECT_NE(s.value("FADE(\"up\", 4)"), ScriptValue(int64_t(0)));
    EXPECT_EQ(s.world->picture.presentation.palState, 3);
    s.vm->tickOnce();
    s.vm->tickOnce();
    EXPECT_EQ(s.world->picture.presentation.fade, PaletteFade::scale(64));
    s.value("FADE(\"hide\")");
    s.vm->tickOnce();
    EXPECT_EQ(s.world->picture.presentation.fade, PaletteFade::black());
    s.vm->tickOnce();
    s.vm->tickOnce();
    EXPECT_FALSE(s.world->picture.presentation.fade);
    EXPECT_EQ(s.world->picture.presentation.palState, 0);
    EXPECT_EQ(s.value("FADE(\"up\")"), ScriptValue(int64_t(0)));  // already shown

    // SHOW during a fade down: the next step dims again, and the fade still ends hidden.
    s.value("FADE(\"down\", 3)");
    s.vm->tickOnce();
    s.vm->tickOnce();
    EXPECT_EQ(s.world->picture.presentation.fade, PaletteFade::scale(170));
    s.value("FADE(\"show\")");
    EXPECT_FALSE(s.world->picture.presentation.fade);
    s.vm->tickOnce();
    EXPECT_EQ(s.world->picture.presentation.fade, PaletteFade::scale(85));
    s.vm->tickOnce();
    EXPECT_EQ(s.world->picture.presentation.palState, 2);
    EXPECT_EQ(s.world->picture.presentation.fade, PaletteFade::scale(0));
}

TEST(WorldPresentation, RumbleStatements) {
    const struct Case {
        const char* statement;
        int64_t amp, x, y, xp, yp;
    } cases[] = {
        {"RUMBLE 5", 5, 7, 8, 9, 10},
        {"RUMBLE 200", -56, 7, 8, 9, 10},
        {"RUMBLE 256", 0, 7, 8, 9, 10},  // non-zero, but its low byte is 0
        {"RUMBLE 4294967296", 0, 0, 0, 9, 10},  // low 32 bits all 0: stops and centres
        {"RUMBLE", 0, 0, 0, 9, 10},
        {"RUMBLE \"move\" 3 0 253 0", -1, 3, 0, -3, 0},
        {"RUMBLE \"MOVE\" 0 0 0 0", 0, 7, 8, 9, 10},
        {"RUMBLE \"MOVE\" 256 512 0 0", 0, 7, 8, 9, 10},
    };
    for (const Case& c : cases) {
        ScriptedWorld s;
        PresentationState& p = s.world->picture.presentation;
        p.rumbleAmp = 2;
        p.rumbleX = 7, p.rumbleY = 8, p.rumbleXP = 9, p.rumbleYP = 10, p.rumbleVX = 1, p.rumbleVY = 1;
        s.run(std::string(c.statement) + "\n");
        EXPECT_EQ((std::vector<int64_t>{p.rumbleAmp, p.rumbleX, p.rumbleY, p.rumbleXP, p.rumbleYP}),
                  (std::vector<int64_t>{c.amp, c.x, c.y, c.xp, c.yp}))
            << c.statement;
    }
}

TEST(WorldPresentation, RumbleWalkFollowsItsGenerator) {
    ScriptedWorld s;
    s.run("RUMBLE 5\n");
    const PresentationState& p = s.world->picture.presentation;
    // Seed, offsets and velocities after each step, from seed 0.
    const std::vector<std::array<int64_t, 5>> expected{
        {65540, -1, 1, -1, 1},         {2228264, -1, 1, 0, 0},     {35848556, -2, 2, -1, 1},
        {465833168, -1, 1, 1, -1},     {1187345236, -1, 1, 0, 0},  {820645368, -2, 0, -1, -1},
    };
    for (const auto& step : expected) {
        const int64_t x = p.rumbleX, y = p.rumbleY;
        s.world->picture.rumbleStep();
        EXPECT_EQ((std::array<int64_t, 5>{p.rumbleSeed, p.rumbleX, p.rumbleY, p.rumbleVX, p.rumbleVY}), step);
        EXPECT_EQ(p.rumbleXP, x);
        EXPECT_EQ(p.rumbleYP, y);
    }
    // Amplitudes outside 1 to 127 do not walk; the velocity is held to the amplitude.
    s.world->picture.presentation.rumbleAmp = -56;
    s.world->picture.rumbleStep();
    EXPECT_EQ(p.rumbleSeed, 820645368);
    s.world->picture.presentation.rumbleAmp = 1;
    s.world->picture.presentation.rumbleVX = 50;
    s.world->picture.presentation.rumbleX = 0;
    s.world->picture.rumbleStep();
    EXPECT_EQ(p.rumbleVX, 1);
}

TEST(WorldPresentation, ShakeFillsWithTheDarkestColourAndAdvancesPerFrame) {
    ScriptedWorld s;
    s.run("RUMBLE \"MOVE\" 0 2 0 0\n");
    Framebuffer frame = greyFrame();
    // The black colours 0, 64, 128 and 192 lightened a little, colour 200 made black:
    // the uncovered rows take colour 200.
    for (size_t i : {0u, 64u, 128u, 192u}) frame.palette[3 * i] = frame.palette[3 * i + 1] = frame.palette[3 * i + 2] = 1;
    frame.palette[600] = frame.palette[601] = frame.palette[602] = 0;
    s.world->picture.presentation.installed.reset();
    Framebuffer shaken = frame;
    s.world->picture.applyPresentation(shaken);
    for (size_t i = 0; i < 2 * 320; ++i) ASSERT_EQ(shaken.pixels[i], 200) << i;
    EXPECT_EQ(shaken.pixels[2 * 320 + 5], frame.pixels[5]);
    // Fixed offsets do not walk.
    EXPECT_EQ(s.world->picture.presentation.rumbleY, 2);

    // Not shaken while frozen or while the options dialog shows.
    s.world->picture.show.frozen = true;
    Framebuffer still = frame;
    s.world->picture.applyPresentation(still);
    EXPECT_EQ(still.pixels, frame.pixels);
    s.world->picture.show.frozen = false;

    // The walk advances once per shaken frame.
    s.run("RUMBLE 5\n");
    s.world->picture.applyPresentation(shaken);
    s.world->picture.applyPresentation(shaken);
    EXPECT_EQ(s.world->picture.presentation.rumbleSeed, 2228264);
}

TEST(WorldPresentation, TheHighResolutionTwinShakesWithTheFrame) {
    ScriptedWorld s;
    s.run("RUMBLE \"MOVE\" 3 2 0 0\n");
    const Framebuffer frame = greyFrame();
    s.world->picture.presentation.installed.reset();
    // The twin of a frame is that frame enlarged, shaken by the same offsets in game
    // pixels: still the shaken frame enlarged, uncovered rows and all.
    for (int scale : {2, 4}) {
        Framebuffer shaken = frame;
        HiResFrame twin(frame, scale);
        s.world->picture.applyPresentation(shaken, &twin);
        EXPECT_NE(shaken.pixels, frame.pixels);
        EXPECT_EQ(twin, HiResFrame(shaken, scale)) << scale;
    }
    // Without a shake the twin is left alone.
    s.run("RUMBLE 0\n");
    Framebuffer still = frame;
    HiResFrame twin(frame, 2);
    s.world->picture.applyPresentation(still, &twin);
    EXPECT_EQ(twin, HiResFrame(frame, 2));
}

TEST(WorldPresentation, PaletteCutGivesOneBlackFrame) {
    const struct Case {
        size_t colour;
        int steps;
        bool cut;
    } cases[] = {{5, 13, true}, {5, 12, false}, {255, 40, false}, {0, 13, true}};
    for (const Case& c : cases) {
        ScriptedWorld s;
        Framebuffer frame = greyFrame();
        s.world->picture.applyPresentation(frame);  // the first comparison only keeps the palette
        EXPECT_NE(frame.palette, (std::array<uint8_t, 768>{}));
        Framebuffer next = greyFrame();
        const int level = int(c.colour % 64);
        const auto red = uint8_t((level + c.steps > 63 ? level - c.steps : level + c.steps) * 255 / 63);
        next.palette[3 * c.colour] = red;
        s.world->picture.applyPresentation(next);
        EXPECT_EQ(next.palette == (std::array<uint8_t, 768>{}), c.cut) << c.colour << " by " << c.steps;
        // The frame after a cut shows the new palette.
        Framebuffer again = greyFrame();
        again.palette[3 * c.colour] = red;
        s.world->picture.applyPresentation(again);
        EXPECT_NE(again.palette, (std::array<uint8_t, 768>{}));
    }
    // Not while a fade runs or the picture is hidden.
    ScriptedWorld s;
    s.world->picture.presentation.palState = 2;
    EXPECT_FALSE(s.world->picture.paletteCut(std::vector<uint8_t>(768, 0)));
    EXPECT_FALSE(s.world->picture.presentation.installed);
}

TEST(WorldPresentation, CaptionsFormatAndLast) {
    const std::string longest(350, 'a');
    const struct Case {
        std::string statement;
        std::string language;
        std::optional<std::string> text;  // none: nothing shown
        int64_t ticks;
        Strings warnings;
    } cases[] = {
        {"CAPTION \"Score %ld of %ld\" 5 7", "E", "Score 5 of 7", 42, {}},
        {"CAPTION \"/EHello/GHallo\"", "G", "Hallo", 18, {}},
        {"CAPTION \"/EHello/GHallo\"", "F", "Hello", 18, {}},
        {"CAPTION \"" + longest + "\"", "E", longest, 1225, {}},
        {"CAPTION \"" + longest + "b\"", "E", std::nullopt, 0, {}},
        {"CAPTION \"%1000000000000d\" 7", "E", std::nullopt, 0, {}},
        {"CAPTION \"Hi\" \"later\"", "E", "Hi", 7, {"CAPTION: unexpected word later (error 0x127)"}},
        {"CAPTION \"\"", "E", std::nullopt, 0, {"CAPTION: needs a string (error 0x2e)"}},
        {"CAPTION 5", "E", std::nullopt, 0, {"CAPTION: needs a string (error 0x2e)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ScriptedWorld s;
        s.world->settings->language = c.language;
        s.run(c.statement + "\n");
        EXPECT_EQ(s.world->warnings, c.warnings);
        if (!c.text) {
            EXPECT_TRUE(s.world->audio.subtitleLog.empty());
            continue;
        }
        ASSERT_EQ(s.world->audio.subtitleLog.size(), 1u);
        const SubtitleEvent& shown = s.world->audio.subtitleLog[0];
        EXPECT_EQ(shown.text, *c.text);
        EXPECT_EQ(shown.colour, 117);
        EXPECT_EQ(shown.end - shown.tick, c.ticks);
        EXPECT_EQ(s.world->audio.captionHandles, std::set<int64_t>{shown.handle});
    }
}

TEST(WorldPresentation, CaptionPauseHoldsTheScript) {
    ScriptedWorld s;
    const ScriptProcessPtr process = s.run("CAPTION \"Hi\" \"pause\"\n~1 = 1\n");
    ASSERT_TRUE(process);
    ASSERT_EQ(s.world->audio.subtitleLog.size(), 1u);
    const SubtitleEvent caption = s.world->audio.subtitleLog[0];
    EXPECT_EQ(caption.end - caption.tick, 7);  // two characters
    // The script waits while the caption shows and goes on in the tick that finds it gone.
    int ticks = 0;
    while (s.vm->process(caption.handle) && ticks < 20) {
        EXPECT_EQ(process->locals[1], ScriptValue(int64_t(0))) << ticks;
        tick(s);
        ++ticks;
    }
    EXPECT_GE(ticks, 7);
    tick(s);
    EXPECT_EQ(process->locals[1], ScriptValue(int64_t(1)));
}

}  // namespace
}  // namespace quorvane
