// Subtitles without speech: the text chosen for the language, colour and duration, and
// a new subtitle replacing the one that shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text/Text.h"
#include "core/world/World.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::SyntheticGame;

ScriptValue I(int64_t v) { return ScriptValue(v); }
ScriptValue S(const char* v) { return ScriptValue(v); }

TEST(WorldSubtitles, TextColourAndDuration) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    EXPECT_EQ(w->audio.subtitle({I(-1), I(5), S("hello")}, false, std::nullopt), 0);  // no machine
    const auto machine = test::attachMachine(w);
    const struct {
        std::vector<ScriptValue> args;
        const char* language;
        int64_t colour;
        std::string text;
    } cases[] = {
        {{I(-1), I(5), S("/Ehello/Ghallo")}, "G", 5, "hallo"},
        {{I(-1), I(5), S("/Ehello/Ghallo")}, "F", 5, "hello"},
        {{I(-1), I(0), S("/Xbonjour")}, "E", 117, "bonjour"},
        {{I(-1), I(0), S("plain/rest")}, "E", 117, "plain"},
        {{S("voice"), S("voice"), S("ab"), S("cd"), S("abc")}, "E", 117, "abc"},  // the longest, not the sound
        {{I(-1)}, "E", 117, ""},
    };
    for (const auto& c : cases) {
        w->settings->language = c.language;
        const int64_t handle = w->audio.subtitle(c.args, false, std::nullopt);
        const SubtitleEvent& shown = w->audio.subtitleLog.back();
        EXPECT_EQ(shown.handle, handle);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.colour, c.colour);
        EXPECT_EQ(shown.end, int64_t(std::max<size_t>(codePointLength(c.text), 1)));
    }
    // Each new subtitle ended the one before it.
    for (size_t i = 0; i + 1 < w->audio.subtitleLog.size(); ++i) {
        EXPECT_EQ(w->audio.subtitleLog[i].end, 0);
        EXPECT_FALSE(machine->process(w->audio.subtitleLog[i].handle));
    }
    const int64_t last = w->audio.subtitleLog.back().handle;
    EXPECT_EQ(w->audio.subtitle({I(-1), I(1), S("x")}, true, 30), 0);  // minor: not over a live one
    machine->runTicks(2);  // a subtitle without text lasts a tick: over in tick 1's walk
    EXPECT_FALSE(machine->process(last));
    EXPECT_NE(w->audio.subtitle({I(-1), I(1), S("x")}, true, 30), 0);
    EXPECT_EQ(w->audio.subtitleLog.back().end, 2 + 30);
}

}  // namespace
}  // namespace quorvane
