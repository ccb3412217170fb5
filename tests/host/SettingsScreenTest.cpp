// The settings screen: navigation, main-page values, key and button capture (tables
// of action sequences), and its drawing checked at chosen pixels on a synthetic font.
#include "host/SettingsScreen.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "support/FNTWriter.h"

namespace quorvane {
namespace {

using Action = SettingsScreen::Action;
using Page = SettingsScreen::Page;
using Capture = SettingsScreen::Capture;

// The 27 controls of the key-bindings table, with the default keys of a few.
SettingsScreen::Tables tables() {
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"forward", "Walk Forward / Attack 8"}, {"back", "Walk Back / Attack 2"},
        {"turnLeft", "Turn Left / Attack 4"}, {"turnRight", "Turn Right / Attack 6"},
        {"forwardLeft", "Walk Forward (Home) / Attack 7"}, {"forwardRight", "Walk Forward (Page Up) / Attack 9"},
        {"sidestepLeft", "Sidestep Left / Attack 1"}, {"sidestepRight", "Sidestep Right / Attack 3"},
        {"run", "Run (Shift)"}, {"combat", "Combat Mode On/Off"}, {"kick", "Kicks: Hold with a Direction (Ctrl)"},
        {"punch", "Punches: Hold with a Direction (Alt)"}, {"shoot", "Shoot (Keypad 5)"}, {"use", "Use"},
        {"pickup", "Pick Up / Put Down"}, {"pimm", "Personal Monitor"}, {"inventory", "Inventory"},
        {"diagnostics", "Diagnostics"}, {"journal", "Journal"}, {"options", "Options"}, {"save", "Save"},
        {"load", "Load"}, {"credits", "Credits"}, {"exit", "Exit (with Alt)"}, {"version", "Version (with Alt)"},
        {"gammaDown", "Darker (with Shift or Alt)"}, {"gammaUp", "Brighter (with Shift or Alt)"}};
    SettingsScreen::Tables t;
    for (const auto& [id, title] : rows) t.controls.push_back({id, title});
    t.directions = {"forward", "forwardRight", "turnRight", "sidestepRight",
                    "back",    "sidestepLeft", "turnLeft",  "forwardLeft"};
    t.reserved = {41, 57, 227, 231};
    return t;
}

using Slots = std::array<std::optional<uint16_t>, 2>;

// A front end holding its settings and bindings in plain maps, with the bindings'
// rules: a key or button belongs to one control only.
struct FakeHost final : SettingsScreenHost {
    bool full = false, aspect = true, mute = false, readable = false;
    std::optional<MusicArrangement> music = MusicArrangement::generalMIDI;
    std::optional<std::string> note;
    std::string lang = "E";
    std::map<std::string, Slots> keys = defaultKeys();
    std::map<std::string, std::string> buttons = defaultButtons();
    int padWrites = 0;
    std::map<uint16_t, std::string> names;

    static std::map<std::string, Slots> defaultKeys() {
        std::map<std::string, Slots> k;
        for (const SettingsScreen::Control& c : tables().controls) k[c.id] = Slots{};
        k["forward"] = {82, 96};
        k["kick"] = {4, 224};
        k["use"] = {44, std::nullopt};
        return k;
    }
    static std::map<std::string, std::string> defaultButtons() {
        return {{"use", "a"},         {"pickup", "b"},    {"shoot", "x"},       {"combat", "y"},
                {"kick", "leftShoulder"}, {"punch", "rightShoulder"}, {"run", "rightTrigger"},
                {"options", "menu"},  {"pimm", "options"}, {"inventory", "leftStick"}, {"diagnostics", "rightStick"}};
    }

    bool fullScreen() const override { return full; }
    void setFullScreen(bool v) override { full = v; }
    bool correctAspect() const override { return aspect; }
    void setCorrectAspect(bool v) override { aspect = v; }
    std::optional<MusicArrangement> musicDevice() const override { return music; }
    void setMusicDevice(std::optional<MusicArrangement> v) override { music = v; }
    std::optional<std::string> musicNote() const override { return note; }
    bool muted() const override { return mute; }
    void setMuted(bool v) override { mute = v; }
    std::string language() const override { return lang; }
    void setLanguage(const std::string& v) override { lang = v; }
    bool readableText() const override { return readable; }
    void setReadableText(bool v) override { readable = v; }

    std::optional<uint16_t> boundKey(const std::string& id, int slot) const override {
        const auto found = keys.find(id);
        return found == keys.end() ? std::nullopt : found->second[size_t(slot)];
    }
    void bindKey(std::optional<uint16_t> usage, const std::string& id, int slot) override {
        if (usage) {
            for (auto& [other, slots] : keys) {
                for (auto& s : slots) {
                    if (s == usage) s.reset();
                }
            }
        }
        keys[id][size_t(slot)] = usage;
    }
    void resetKeyBindings() override { keys = defaultKeys(); }
    std::optional<std::string> boundButton(const std::string& id) const override {
        const auto found = buttons.find(id);
        return found == buttons.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void bindButton(const std::optional<std::string>& button, const std::string& id) override {
        ++padWrites;
        if (tables().directions.contains(id)) return;
        if (button) std::erase_if(buttons, [&](const auto& entry) { return entry.second == *button; });
        if (button) {
            buttons[id] = *button;
        } else {
            buttons.erase(id);
        }
    }
    void resetPadBindings() override { buttons = defaultButtons(); }
    std::string keyName(uint16_t usage) const override {
        const auto found = names.find(usage);
        return found == names.end() ? "K" + std::to_string(usage) : found->second;
    }
    std::string buttonName(const std::string& button) const override { return "B:" + button; }
};

struct ScreenTest : ::testing::Test {
    FakeHost host;
    SettingsScreen screen{host, {58, 68}, tables()};  // F1 and F11 are the shell's
    void run(const std::vector<Action>& actions) {
        for (Action a : actions) screen.handle(a);
    }
};

TEST_F(ScreenTest, Navigation) {
    const Action U = Action::up, D = Action::down, A = Action::activate, B = Action::back, R = Action::right;
    struct Case {
        const char* name;
        std::vector<Action> actions;
        bool open;
        Page page;
        int cursor, top;
    };
    const std::vector<Case> cases = {
        {"up from the first row wraps to Done", {U}, true, Page::main, 8, 0},
        {"down from Done wraps to the first row", {U, D}, true, Page::main, 0, 0},
        {"Done closes", {U, A}, false, Page::main, 8, 0},
        {"back on the main page closes", {B}, false, Page::main, 0, 0},
        {"keyboard controls open the keys page", {D, D, D, D, D, D, A}, true, Page::keys, 0, 0},
        {"back from the keys page", {D, D, D, D, D, D, A, D, B}, true, Page::main, 6, 0},
        {"back from the controller page", {U, U, A, D, B}, true, Page::main, 7, 0},
        {"left and right do nothing on the page rows", {U, U, R, Action::left}, true, Page::main, 7, 0},
        {"the keys page scrolls", {D, D, D, D, D, D, A, D, D, D, D, D, D, D, D, D, D, D, D}, true, Page::keys, 12, 1},
        {"and wraps to its last row", {D, D, D, D, D, D, A, U}, true, Page::keys, 28, 17},
        {"Back row of the keys page", {D, D, D, D, D, D, A, U, A}, true, Page::main, 6, 0},
        {"Back row of the controller page", {U, U, A, U, A}, true, Page::main, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.open();
        run(c.actions);
        EXPECT_EQ(screen.isOpen(), c.open);
        EXPECT_EQ(screen.page(), c.page);
        EXPECT_EQ(screen.cursor(), c.cursor);
        EXPECT_EQ(screen.top(), c.top);
    }
    EXPECT_EQ(screen.rowCount(), 9);
    screen.close();
    screen.handle(Action::down);  // closed: ignored
    EXPECT_EQ(screen.cursor(), 7);
}

TEST_F(ScreenTest, PagesAndTheirControls) {
    screen.open();
    run({Action::up, Action::up, Action::activate});
    EXPECT_EQ(screen.rowCount(), 19 + 2);  // the controller page leaves out the 8 movement controls
    EXPECT_EQ(screen.control(0)->id, "run");
    EXPECT_EQ(screen.control(19), std::nullopt);
    EXPECT_EQ(screen.control(-1), std::nullopt);
}

TEST_F(ScreenTest, MainPageValues) {
    struct Case {
        const char* name;
        int row;
        Action action;
        std::function<void(FakeHost&)> before;
        std::function<bool(const FakeHost&)> after;
    };
    using MA = MusicArrangement;
    const std::vector<Case> cases = {
        {"full screen toggles", 0, Action::left, {}, [](const FakeHost& h) { return h.full; }},
        {"aspect toggles", 1, Action::activate, {}, [](const FakeHost& h) { return !h.aspect; }},
        {"music right from off", 2, Action::right, [](FakeHost& h) { h.music.reset(); },
         [](const FakeHost& h) { return h.music == MA::generalMIDI; }},
        {"music left from General MIDI", 2, Action::left, {}, [](const FakeHost& h) { return !h.music; }},
        {"music right from General MIDI", 2, Action::activate, {}, [](const FakeHost& h) { return h.music == MA::adlib; }},
        {"music left from AdLib", 2, Action::left, [](FakeHost& h) { h.music = MA::adlib; },
         [](const FakeHost& h) { return h.music == MA::generalMIDI; }},
        {"clear changes nothing", 2, Action::clear, {}, [](const FakeHost& h) { return h.music == MA::generalMIDI; }},
        {"mute toggles", 3, Action::right, {}, [](const FakeHost& h) { return h.mute; }},
        {"language right from an unknown letter", 4, Action::right, [](FakeHost& h) { h.lang = "X"; },
         [](const FakeHost& h) { return h.lang == "G"; }},
        {"language left from an unknown letter", 4, Action::left, [](FakeHost& h) { h.lang = "X"; },
         [](const FakeHost& h) { return h.lang == "F"; }},
        {"language right from F wraps", 4, Action::right, [](FakeHost& h) { h.lang = "F"; },
         [](const FakeHost& h) { return h.lang == "E"; }},
        {"readable text toggles", 5, Action::left, {}, [](const FakeHost& h) { return h.readable; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeHost();
        if (c.before) c.before(host);
        screen.open();
        for (int i = 0; i < c.row; ++i) screen.handle(Action::down);
        screen.handle(c.action);
        EXPECT_TRUE(c.after(host));
        EXPECT_EQ(screen.page(), Page::main);
    }
}

TEST_F(ScreenTest, KeyCapture) {
    screen.open();
    run({Action::down, Action::down, Action::down, Action::down, Action::down, Action::down, Action::activate});
    screen.handle(Action::left);
    EXPECT_EQ(screen.slot(), 0);
    run({Action::right, Action::right});
    EXPECT_EQ(screen.slot(), 1);
    screen.handle(Action::activate);
    ASSERT_EQ(screen.capturing(), Capture::key("forward", 1));

    const std::string refused = "That key can\u2019t be used.";
    struct Step {
        std::optional<uint16_t> key;  // a key press, else the action
        Action action;
        std::optional<Capture> capturing;
        std::optional<std::string> message;
    };
    const Capture waiting = Capture::key("forward", 1);
    const std::vector<Step> steps = {
        {57, {}, waiting, refused},                        // Caps Lock is reserved
        {std::nullopt, Action::up, waiting, std::nullopt},  // ignored; the notice goes
        {68, {}, waiting, refused},                        // a shell key
        {0, {}, waiting, refused},                         // no key
        {41, {}, std::nullopt, std::nullopt},              // Escape cancels
    };
    for (const Step& s : steps) {
        if (s.key) {
            screen.captureKey(*s.key);
        } else {
            screen.handle(s.action);
        }
        EXPECT_EQ(screen.capturing(), s.capturing);
        EXPECT_EQ(screen.message(), s.message);
    }
    screen.handle(Action::activate);
    screen.handle(Action::back);  // back cancels too, and stays on the page
    EXPECT_EQ(screen.capturing(), std::nullopt);
    EXPECT_EQ(screen.page(), Page::keys);

    // A key of another control moves: A leaves kick's first slot.
    screen.handle(Action::activate);
    screen.captureKey(4);
    EXPECT_EQ(screen.capturing(), std::nullopt);
    EXPECT_EQ(host.keys["forward"], (Slots{82, 4}));
    EXPECT_EQ(host.keys["kick"], (Slots{std::nullopt, 224}));
    screen.captureKey(5);  // no capture: nothing
    EXPECT_EQ(host.keys["forward"], (Slots{82, 4}));

    screen.handle(Action::clear);
    EXPECT_EQ(host.keys["forward"], (Slots{82, std::nullopt}));
    run({Action::up, Action::up, Action::activate});  // Reset to Defaults
    EXPECT_EQ(host.keys, FakeHost::defaultKeys());
}

TEST_F(ScreenTest, ButtonCapture) {
    screen.open();
    run({Action::up, Action::up, Action::activate});
    ASSERT_EQ(screen.control(0)->id, "run");
    screen.handle(Action::activate);
    for (Action ignored : {Action::activate, Action::clear}) {
        screen.handle(ignored);
        EXPECT_EQ(screen.capturing(), Capture::pad("run"));
    }
    for (Action cancels : {Action::up, Action::down, Action::left, Action::right, Action::back}) {
        screen.handle(Action::activate);
        screen.handle(cancels);
        EXPECT_EQ(screen.capturing(), std::nullopt);
        EXPECT_EQ(screen.page(), Page::pad);
        EXPECT_EQ(screen.cursor(), 0);
    }
    screen.handle(Action::activate);
    screen.capturePad("a");
    EXPECT_EQ(screen.capturing(), std::nullopt);
    EXPECT_EQ(host.buttons["run"], "a");
    EXPECT_FALSE(host.buttons.contains("use"));

    const int writes = host.padWrites;
    screen.handle(Action::right);  // nothing
    EXPECT_EQ(host.padWrites, writes);
    screen.handle(Action::left);  // removes
    EXPECT_FALSE(host.buttons.contains("run"));
    screen.handle(Action::clear);  // written back although nothing changes
    EXPECT_EQ(host.padWrites, writes + 2);

    run({Action::up, Action::up, Action::activate});  // Reset to Defaults
    EXPECT_EQ(host.buttons.size(), 11u);
    screen.close();
    screen.capturePad("b");  // no capture: nothing
    EXPECT_EQ(host.buttons, FakeHost::defaultButtons());
}

// ---- Drawing ----

constexpr size_t frameBytes = 320 * 200 * 4;

struct RGB {
    int r, g, b;
    bool operator==(const RGB&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RGB& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
const RGB white{255, 255, 255}, grey{176, 184, 200}, barColour{28, 48, 104}, boxColour{60, 92, 168};
const RGB dimmed{200 >> 2, 120 >> 2, 40 >> 2};

// A font 6 high: every glyph from 32 is a solid block 2 wide and 6 high standing on
// its baseline (glyph row 5), so a glyph at pen x on baseline b covers x..x+1 and
// b-5..b, and each code advances 3. Chosen codes differ: "S" is 10 wide and starts 20
// pixels left of the pen, "~" is 70 wide, and, when `withU` is set, code 129 is 4 wide.
CaptionFont testFont(int height = 6, bool withU = true) {
    test::FNTWriter w;
    w.height = height;
    w.maxWidth = 70;
    w.addBlank(32);
    const int last = withU ? 160 : 128;
    for (int code = 32; code < last; ++code) {
        const int wide = code == '~' ? 70 : code == 129 ? 4 : code == 'S' ? 10 : 2;
        const int origin = code == 'S' ? 20 : 0;
        w.add(std::vector<Bytes>(6, Bytes(size_t(wide), 7)), origin, 5);
    }
    return CaptionFont(w.build());
}

struct DrawingTest : ScreenTest {
    CaptionFont font = testFont();
    std::vector<uint8_t> pixels = picture();

    static std::vector<uint8_t> picture() {
        std::vector<uint8_t> p(frameBytes);
        for (size_t i = 0; i < p.size(); i += 4) {
            p[i] = 200, p[i + 1] = 120, p[i + 2] = 40, p[i + 3] = 99;
        }
        return p;
    }
    RGB at(int x, int y) const {
        const size_t i = (size_t(y) * 320 + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    void render() {
        pixels = picture();
        screen.render(pixels, font);
    }
};

TEST_F(DrawingTest, OtherBufferSizesAreLeftAlone) {
    screen.open();
    std::vector<uint8_t> small(frameBytes - 4, 9);
    screen.render(small, font);
    EXPECT_EQ(small, std::vector<uint8_t>(frameBytes - 4, 9));
}

TEST_F(DrawingTest, MainPageLayout) {
    screen.open();
    render();
    EXPECT_EQ(screen.capacity(), 18);  // rows 9 apart from y = 18 down to 180
    // Alpha stays, the picture is dimmed to a quarter.
    EXPECT_EQ(pixels[3], 99);
    EXPECT_EQ(at(319, 100), dimmed);
    // Title "Settings" on the baseline 10: "S" covers x -8 to 1, clipped at the left
    // edge without wrapping onto the row above; "e" follows at 12 + 11.
    EXPECT_EQ(at(0, 5), white);
    EXPECT_EQ(at(1, 10), white);
    EXPECT_EQ(at(312, 4), dimmed);
    EXPECT_EQ(at(319, 5), dimmed);
    EXPECT_EQ(at(23, 5), white);
    EXPECT_EQ(at(23, 4), dimmed);
    EXPECT_EQ(at(25, 5), dimmed);  // the gap after a glyph
    // The selected first row: bar from x 8 to 311 over rows 18 to 26.
    EXPECT_EQ(at(8, 18), barColour);
    EXPECT_EQ(at(311, 26), barColour);
    EXPECT_EQ(at(7, 18), dimmed);
    EXPECT_EQ(at(312, 18), dimmed);
    // Its label at x 24 on the baseline 22 (glyph rows 17 to 22), white.
    EXPECT_EQ(at(24, 17), white);
    EXPECT_EQ(at(18, 20), barColour);  // the "S" of "Screen" reaches back to 19
    // Its value "Off" ends at 296: glyphs at 287, 290 and 293.
    EXPECT_EQ(at(287, 20), white);
    EXPECT_EQ(at(294, 20), white);
    EXPECT_EQ(at(295, 20), barColour);
    EXPECT_EQ(at(286, 20), barColour);
    // The second row (y 27) is grey on the dimmed picture: "Aspect Ratio" and "4:3".
    EXPECT_EQ(at(24, 31), grey);
    EXPECT_EQ(at(293, 31), grey);
    EXPECT_EQ(at(24, 32), dimmed);
    // The hint line on the baseline 197, grey; no notice.
    EXPECT_EQ(at(12, 192), grey);
    EXPECT_EQ(at(12, 188), dimmed);
}

TEST_F(DrawingTest, NoticeLines) {
    host.note = "note";
    screen.open();
    run({Action::down, Action::down});
    render();
    EXPECT_EQ(at(12, 188), grey);  // the music note on the baseline 193
    screen.handle(Action::down);
    render();
    EXPECT_EQ(at(12, 188), dimmed);

    run({Action::down, Action::down, Action::down, Action::activate, Action::activate});
    render();
    EXPECT_EQ(at(12, 188), white);  // "Press a key for ..."
    screen.captureKey(57);
    render();
    EXPECT_EQ(at(12, 188), white);  // the refusal
}

TEST_F(DrawingTest, KeyboardPageSlotsAndNames) {
    host.names = {{82, "\u00fc"}, {96, "abcdefghijklmnopqrstuvwxyz"}, {4, "~"}, {224, "\u2026"}};
    screen.open();
    run({Action::down, Action::down, Action::down, Action::down, Action::down, Action::down, Action::activate});
    screen.handle(Action::right);
    render();
    // The selected slot's box from 244 to 311; the other slot lies on the bar.
    EXPECT_EQ(at(244, 18), boxColour);
    EXPECT_EQ(at(311, 26), boxColour);
    EXPECT_EQ(at(243, 18), barColour);
    EXPECT_EQ(at(174, 18), barColour);
    // Slot 0 holds "ü" as code 129 (4 wide, advance 5), right-aligned at 240.
    EXPECT_EQ(at(235, 20), white);
    EXPECT_EQ(at(238, 20), white);
    EXPECT_EQ(at(234, 20), barColour);
    // Slot 1's name is cut to 21 letters (63 pixels), ending at 310.
    EXPECT_EQ(at(247, 20), white);
    EXPECT_EQ(at(246, 20), boxColour);

    // Without a glyph 129, "ü" is drawn as "u": 2 wide, at 237.
    font = testFont(6, false);
    render();
    EXPECT_EQ(at(235, 20), barColour);
    EXPECT_EQ(at(237, 20), white);

    // kick (row 10): "~" never fits and is left out; "…" is three full stops at 231.
    font = testFont();
    for (int i = 0; i < 10; ++i) screen.handle(Action::down);
    render();
    const int y = 18 + 10 * 9 + 2;
    EXPECT_EQ(at(239, y), barColour);
    EXPECT_EQ(at(176, y), barColour);
    EXPECT_EQ(at(301, y), white);
    EXPECT_EQ(at(300, y), boxColour);
    EXPECT_EQ(at(307, y), white);
    // A capture shows "..." in its slot.
    screen.handle(Action::activate);
    host.names[224] = "X";
    render();
    EXPECT_EQ(at(301, y), white);
    EXPECT_EQ(at(298, y), boxColour);
}

TEST_F(DrawingTest, ControllerPageAndScrolling) {
    screen.lastInputWasPad = true;
    screen.open();
    run({Action::up, Action::up, Action::activate, Action::activate});
    render();
    // run's button is being captured: "..." ends at 308.
    EXPECT_EQ(at(299, 20), white);
    EXPECT_EQ(at(298, 20), barColour);
    // The third row's (kick) button name "B:leftShoulder" (50 pixels) ends at 308, grey.
    EXPECT_EQ(at(305, 40), grey);
    EXPECT_EQ(at(258, 40), grey);
    EXPECT_EQ(at(255, 40), dimmed);
    EXPECT_EQ(at(307, 40), dimmed);

    // A large font: one row fits, and the list follows the cursor.
    font = testFont(60);
    render();
    EXPECT_EQ(screen.capacity(), 1);
    screen.handle(Action::back);  // ends the capture
    run({Action::down, Action::down});
    render();
    EXPECT_EQ(screen.top(), 2);
}

}  // namespace
}  // namespace quorvane
