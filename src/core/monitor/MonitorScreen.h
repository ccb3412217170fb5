// MonitorScreen: one of the game's in-world computer screens, built from the CAM file
// MONITORS/<NAME>.CAM. The file's entry named like the screen is the background; every
// other image entry is an element, whose fourth letter says what it is (B button,
// L label, T text list, S scale, V viewport, anything else a picture) and whose first
// usable frame gives its box and, for labels and lists, its text style.
//
// Lifecycle: the world makes a screen at MON_START and holds it as its running screen
// until MON_STOP or the next MON_START; the options dialog makes and owns its own
// screen "OPTS". The scripts change only the elements' fields (elements are made once,
// at construction). Texts of lists come from the screen language's text archive
// (MONITORS/TEXT.FLX, GTEXT.FLX, FTEXT.FLX), read on first use and dropped when the
// language changes; fonts (DATA/<n>.FNT) are taken on first use from the font source
// (the game's resources, which every screen and the captions share) and kept. A missing
// archive, record or font is never an error: the lists and texts it would fill stay
// empty; a missing or damaged archive or font is told through takeProblems. Only
// construction fails, with the CAM reader's FormatError.
//
// Texts are UTF-8; archive records are Latin-1 and become text through latin1String.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/CAMImage.h"
#include "core/formats/CaptionFont.h"
#include "core/formats/Flex.h"
#include "core/formats/GameFolder.h"
#include "core/text/Text.h"

namespace quorvane {

struct Framebuffer;  // the 320 x 200 picture
struct HiResFrame;
class HiResPack;

struct ScreenPoint {
    int64_t x = 0;
    int64_t y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

class MonitorScreen final {
public:
    enum class State { invisible = 0, normal = 1, highlight = 2, selected = 3, selectedHighlight = 4, disabled = 5 };

    // The state of an integer value; none outside 0...5.
    static std::optional<State> state(int64_t value);
    // The state a script number stands for: 0 normal, any other n the state of value
    // n - 1, held within invisible ... disabled.
    static State scriptState(int64_t number);

    // One section of a text record: a list line and the key it is shown by.
    struct Entry {
        std::string key;
        std::string text;

        bool operator==(const Entry&) const = default;
    };

    struct TextStyle {
        std::vector<uint8_t> colours;  // five: normal, highlight, selected, selectedHighlight, disabled
        int64_t font = 0;

        bool operator==(const TextStyle&) const = default;
    };

    // One named image entry of the screen's CAM file.
    class Element final {
    public:
        // The name upper-cased, its kind and its box and style from the frames.
        Element(std::string_view name, SharedFrames frames);

        // Whether a frame from index 1 on, at least 2 pixels wide, has (x, y) in its
        // rectangle (right and bottom edges excluded).
        bool hit(int64_t px, int64_t py) const;
        // The box contains (x, y), right and bottom edges excluded.
        bool contains(int64_t px, int64_t py) const;
        // The style colour of a state: the first for invisible and normal.
        uint8_t colour(State of) const;

        const std::string name;              // upper-cased
        const SharedFrames frames;           // frame 0 is never drawn nor hit
        const char kind;                     // fourth letter of the name, '?' for shorter names
        bool active = false;
        State state = State::normal;
        int64_t frame = 0;
        bool gauge = false;
        int64_t mode = 0;
        std::string text;
        std::optional<std::string> raw;
        std::optional<std::string> sourceName;
        std::vector<Entry> source;
        std::vector<Entry> entries;
        std::vector<std::optional<int64_t>> entryTimes;
        std::vector<std::string> items;
        std::map<int64_t, int64_t> scale;
        int64_t selected = 0;
        int64_t top = 0;
        bool selectable = false;
        std::optional<char> shortcut;
        int64_t x = 0;
        int64_t y = 0;
        int64_t width = 0;
        int64_t height = 0;
        std::optional<TextStyle> style;
    };

    // A pointer glide in progress.
    struct Glide {
        ScreenPoint start;
        ScreenPoint target;
        ScreenPoint delta;
        ScreenPoint rounding;
        int64_t dist = 0;
        int64_t half = 0;
        int64_t t = 0;
        int64_t s = 0;
        int64_t a = 0;
        int64_t p = 0;

        bool operator==(const Glide&) const = default;
    };

    struct PressTime {
        int64_t press = 14;
        int64_t hold = 5;
        int64_t release = 14;

        bool operator==(const PressTime&) const = default;
    };

    struct Movement {
        int64_t maxPixelsPerSecond = 320;
        int64_t acceleration = 2;

        bool operator==(const Movement&) const = default;
    };

    struct Viewport {
        std::string element;
        std::string camera;  // upper-cased

        bool operator==(const Viewport&) const = default;
    };

    struct InventoryItem {
        std::string name;
        std::string type;
        std::string key;

        bool operator==(const InventoryItem&) const = default;
    };

    // The screen of MONITORS/<NAME>.CAM: its palette, the first frame of the first entry
    // named like the screen (any case) as background, every other image entry an
    // element, the grey ramp, then the default pointer. Throws FormatError
    // "MONITORS/<NAME>.CAM not found in <folder>", or the CAM reader's failure.
    static std::shared_ptr<MonitorScreen> open(std::string_view name, GameFolder game);

    // A screen of that name (upper-cased) that reads nothing: no palette, background,
    // elements or pointer; a stand-in where only the screen's fields matter.
    MonitorScreen(std::string_view name, GameFolder game) : name(pyUpper(name)), game(std::move(game)) {}
    MonitorScreen(const MonitorScreen&) = delete;
    MonitorScreen& operator=(const MonitorScreen&) = delete;

    // --- The screen's fields, in their order. ---
    const std::string name;
    Bytes palette;
    std::optional<CAMFrame> background;
    std::map<std::string, std::shared_ptr<Element>> elements;
    std::vector<std::string> order;  // the CAM file's order; drawing forward, hit tests backward
    const GameFolder game;
    std::map<int64_t, std::shared_ptr<const CaptionFont>> fonts;
    // Where the fonts come from (the world sets the game's resources, so that every
    // screen shares one decoded copy of each); unset, the screen reads them itself.
    FontSource fontSource;
    SharedFrames pointerFrames;  // the list every screen showing that pointer shares
    std::string pointerEntry;
    std::string pointerCAM = "POINTER";
    ScreenPoint pointer{160, 100};
    int64_t pointerFrame = 1;
    int64_t pointerState = 0;
    int64_t pointerStart = 0;
    int64_t pointerInterval = 0;
    int64_t pointerClock = 0;
    bool releasePending = false;
    std::function<bool()> pressAction;
    std::function<bool()> releaseAction;
    PressTime pointerPressTime;
    Movement pointerMovement;
    bool inputEnabled = true;
    std::optional<ScreenPoint> mouseWarp;
    std::optional<std::string> hovered;
    std::optional<Glide> glide;
    bool gliding = false;
    std::optional<std::string> focus;
    bool mouseMoved = false;
    std::optional<std::string> shortcut;
    std::set<int64_t> keysDown;
    int64_t heldKey = 0;
    std::function<std::vector<std::string>()> buttonsProvider;
    std::function<void()> hoverOverride;
    std::optional<std::string> captured;
    std::string pressed;
    std::string released;
    int64_t repeatState = 0;
    bool clickPending = false;
    std::string highlightPending;
    std::optional<std::map<std::string, std::string>> texts;  // by upper-cased record name
    // language: see language() and setLanguage()
    std::function<std::optional<std::string>(const std::string&)> resolveVariable;
    std::function<std::string(int64_t)> formatTime;
    std::function<std::string()> currentTime;
    std::optional<Viewport> viewport;
    std::function<std::shared_ptr<Framebuffer>(const std::string&)> viewportFrame;
    std::set<char> translucentKinds;
    Bytes greyRamp;  // grey shades of the palette, computed at construction
    bool readableText = false;
    // shadowColour: see shadowColour()
    std::map<uint8_t, uint8_t> brighterColours;

    // --- Lookups. ---

    // The element of that name (compared upper-cased), or null.
    std::shared_ptr<Element> element(std::string_view named) const;
    // The label of an element: the element named by its first three letters and "L".
    std::shared_ptr<Element> label(const Element& of) const;
    // The top-most active, not disabled button that `hit` finds at (x, y), or null.
    std::shared_ptr<Element> selectableButton(int64_t x, int64_t y) const;
    // The top-most active, selectable text list whose box holds (x, y), or null.
    std::shared_ptr<Element> list(int64_t x, int64_t y) const;

    // The pointer image: the first image of MONITORS/<name>.CAM ("POINTER" for the
    // empty name, a ".CAM" suffix dropped). A file that is missing or broken gives no
    // pointer frames and a problem (see takeProblems). A pointer file is decoded once for
    // the whole process and its frames shared by every screen (a cache of the files' bytes).
    void setPointer(std::string_view named);

    // The damaged or missing files the screen met since the last call, each naming its
    // file ("MONITORS/POINTER.CAM: ...", a text archive that does not read, a font
    // DATA/<n>.FNT), each once in the screen's life; the screen goes on without them.
    std::vector<std::string> takeProblems();

    // --- Language. ---

    const std::string& language() const { return language_; }
    // A different letter drops the text records and shows every text and list again in
    // the new language; the same letter changes nothing.
    void setLanguage(std::string_view letter);
    // The variant of a text for a language: the piece after the first "/<letter>"
    // (else after "/E"), up to the next "/", empty pieces skipped.
    static std::string variant(std::string_view text, std::string_view language);
    // The text archive of a language: "MONITORS/TEXT.FLX", "MONITORS/GTEXT.FLX", ...
    static std::string archiveName(std::string_view language);
    // The records of a text archive by upper-cased name (the first of names equal but
    // for case), each entry's bytes as Latin-1 text. Throws the Flex reader's FormatError.
    static std::map<std::string, std::string> textArchive(Bytes archive);
    static std::map<std::string, std::string> textArchive(const Flex& flex);
    // The record of that name in the screen's language, reading the archive on first
    // use; none when the archive or the record is missing. An archive that is missing,
    // lists no records, is cut short or does not read is a problem naming its path.
    std::optional<std::string> textRecords(std::string_view record);
    // The sections of a record, each "[KEY] text", in record order.
    static std::vector<Entry> entries(std::string_view record);

    // The font of a number (above 127: font 0) from DATA/<n>.FNT, taken once from the
    // font source and kept; null when it cannot be read (tried again on the next call).
    const CaptionFont* font(int64_t number);

    // --- What the scripts' monitor statements do. ---

    // Every element hidden and emptied; no hover, pending highlight or viewport.
    void hideAll();
    void setFrame(std::string_view named, int64_t frame);
    void setGauge(std::string_view named, int64_t frame);
    // A text shown in the state of a script number, in the screen's language.
    void defineText(std::string_view named, const std::string& text, int64_t stateNumber);
    // A button's state and mode, its text unless the text is empty, and its label.
    void defineButton(std::string_view named, const std::string& text, int64_t stateNumber, int64_t mode);
    // A list of the record's key-less entries, then the entries of each key ("*KEY"
    // for every entry of KEY, else the first), the i-th key's entries with times[i].
    void defineList(std::string_view named, const std::string& record, const std::vector<std::string>& keys = {},
                    const std::vector<int64_t>& times = {});
    // A selectable list of the carried items that the list's record has an entry for.
    void makeInventory(std::string_view named, const std::vector<InventoryItem>& carried);
    // The record's first entry of the key shown once more.
    void addEntry(std::string_view named, const std::string& key);
    // "*" empties the list, "**KEY" empties it and shows KEY; a key removes its entries
    // (with their items, on an inventory list).
    void removeEntry(std::string_view named, const std::string& key);
    // "+" and "-" move the selection; Up, Down, Page Up and Page Down (200, 208, 201,
    // 209) move the first line shown.
    void scrollList(std::string_view named, int64_t code);
    void setScale(std::string_view named, int64_t value, int64_t position);
    void defineViewport(std::string_view named, const std::string& camera);
    // The frame and the state of a value (normal outside 0...5), shared with an active label.
    void setControlState(std::string_view named, int64_t value);
    // The item key behind the selected line of a list; none when nothing is selected.
    std::optional<std::string> selectedItem(std::string_view named) const;
    int64_t selectedIndex(std::string_view named) const;
    void renameItemKey(const std::string& from, const std::string& to);
    void setVariableResolver(std::function<std::optional<std::string>(const std::string&)> resolver,
                             std::function<std::string(int64_t)> formatter, std::function<std::string()> now);

    // --- Text layout and colours. ---

    // One glyph to draw: its top-left in 320 x 200 units and its colour.
    struct GlyphPlacement {
        const CaptionFont::Glyph* glyph = nullptr;
        int64_t x = 0;
        int64_t y = 0;
        uint8_t colour = 0;
    };
    using PutGlyph = std::function<void(const CaptionFont::Glyph&, int64_t x, int64_t y, uint8_t colour)>;
    // One line of a list and the state that colours it.
    struct Row {
        std::string text;
        State state = State::normal;

        bool operator==(const Row&) const = default;
    };

    // A label: one line centred in the element's box, in its state's colour.
    void draw(const std::string& text, const Element& in, const PutGlyph& put);
    // A text list: its wrapped rows from `top` on, left-aligned, one font height + 1 apart.
    void drawList(const Element& list, const PutGlyph& put);
    // Every shown label, then every shown list, in the screen's order.
    void drawTexts(const PutGlyph& put);
    std::vector<Row> wrappedRows(const Element& list, const CaptionFont& font, int64_t spacing) const;
    static std::vector<std::string> wrap(std::string_view text, const CaptionFont& font, int64_t width,
                                         int64_t spacing);
    static int64_t width(std::string_view text, const CaptionFont& font, int64_t spacing);
    // %name% as the script variable, %time% as the stamp (or the current time), %% as %.
    std::string expand(std::string_view text, std::optional<int64_t> stamp) const;
    // Draws the placements, with readable text first their shadow then brighter colours.
    void emit(const std::vector<GlyphPlacement>& placements, const PutGlyph& put);

    // The darkest colour of the palette, computed once.
    uint8_t shadowColour();
    uint8_t greyIndex(const Framebuffer& picture, uint8_t index) const;
    static Bytes computeGreyRamp(ByteView palette);
    static uint8_t darkestIndex(ByteView palette);
    static uint8_t brighterIndex(uint8_t index, ByteView palette);

    // --- Pointer input and the scripts' events (MonitorInput.cpp). ---

    // The next event for the scripts: a label (element name and "_HIGHLIGHT",
    // "_BUTTON", "_RELEASED" or "_REPEAT") and the ticks to wait.
    struct Event {
        std::optional<std::string> label;
        int64_t wait = 0;

        bool operator==(const Event&) const = default;
    };
    // Once per game tick: the pointer clock, the glide and the press animation.
    void update();
    // The next event, taken from the queue.
    Event poll();
    // The pointer moved: ignored while input is disabled or the pointer animates; ends
    // any glide; keeps x in 0...319 and y in 14...199.
    void pointerMove(int64_t px, int64_t py);
    // A pointer press while input is enabled; whether it hit a selectable button (or
    // what the press hook returned).
    bool mouseDown();
    // A pointer release: at once when idle, else when the press animation's hold ends.
    void mouseUp();
    // Presses the pseudo-button "ESCAPE" (never released) while input is enabled.
    void rightClick();
    // Presses a named key button while input is enabled. The keyboard reaches a screen
    // through keyEvent; only tests press a button by its name.
    void key(std::string_view named);
    // A key went up (the world's key-up on a screen).
    void keyRelease(int64_t scan);
    // Lets go of a button that a key holds once that key is up.
    void pollHeld();
    // The press itself: starts the press animation, or acts at once for a pointer of
    // fewer than three frames or one resting on its last frame. Whether a button is
    // (or, for an animation, will be) hit; false while the pointer is hidden or busy.
    bool pointerDown();
    // Sets up a glide of the pointer to (x, y), clamped as a pointer move.
    void glideTo(int64_t px, int64_t py);
    // The glide's step of length k; nothing without a glide.
    void glideStep(int64_t k);
    // The centre of an active button of that name; none for any other name.
    std::optional<ScreenPoint> buttonCenter(std::string_view named) const;
    // Highlights the button under the pointer (or runs the hover hook).
    void updateHover();
    // The default press action: picks a list row or presses the button under the pointer.
    bool pressButton();
    // Presses a named button: selected (a selected toggle button normal) and reported.
    void press(std::string_view named);
    // The default release action: lets go of the captured button.
    bool releaseButton();

    // --- Keyboard focus and navigation (MonitorKeys.cpp). ---

    static constexpr int64_t keyTab = 9;
    static constexpr int64_t keyBackTab = 143;
    static constexpr int64_t keyReturn = 13;
    static constexpr int64_t keyEscape = 27;
    static constexpr int64_t keySpace = 32;
    // DOS scan code to the lower-case letter or digit of its key.
    static const std::map<int64_t, char> ascii;
    // A navigation key's directions, tried in order (0 up, 1 down, 2 right, 3 left,
    // 4 up-right, 5 down-right, 6 down-left, 7 up-left, 8 nearest), and whether it falls
    // back to the next button (else the previous one).
    struct KeyTry {
        std::vector<int> dirs;
        bool next = false;

        bool operator==(const KeyTry&) const = default;
    };
    static const std::map<int64_t, KeyTry> keyTries;

    // The monitor key code of a DOS scan code; none for keys a screen does not use.
    static std::optional<int64_t> keyCode(int64_t scan, bool shift);
    // A key press (scan code when it names a held key); with `force` even while input is
    // disabled. Whether the key was used.
    bool keyEvent(int64_t code, std::optional<int64_t> scan, bool force);
    // The button whose shortcut is the character: glided to, and pressed on arrival.
    bool letterKey(char32_t character);
    // The buttons the keyboard can focus, back to front.
    std::vector<std::string> focusables() const;
    // The focusable buttons, with the focus repaired to be one of them.
    std::vector<std::string> focusButtons();
    // The button `delta` places after the focus in the list, wrapping around.
    std::string step(const std::vector<std::string>& list, int64_t delta) const;
    // Focuses a button and glides the pointer to its centre.
    void focusTo(const std::string& named);
    // The closest button in a direction from the focus; the focus itself when none.
    std::string direction(int code, const std::vector<std::string>& buttons) const;

    // --- Drawing (MonitorDrawing.cpp). ---

    // The screen on its palette into the 320 x 200 picture; over the underlay's grey
    // shades when one is given.
    void render(Framebuffer& into, const Framebuffer* underlay);
    // The same at the frame's scale, with the pack's art for the background and the
    // pointer where it is exactly that scale; the high-resolution underlay is used when
    // it has the frame's scale.
    void render(HiResFrame& into, HiResPack& pack, const Framebuffer* underlay, const HiResFrame* underlayHi);
    // The pack key of a frame of this screen's art: "monitors/<NAME>/<entry>.<number>".
    std::string path(std::string_view entry, int64_t number) const;
    // The dim grey (128...145) that an underlay colour becomes.
    static uint8_t underlayGrey(const uint8_t* rgb);

private:
    // Adds a problem for takeProblems unless it was noted before.
    void noteProblem(std::string problem);
    // Reads the screen's file into its palette, background, elements and pointer; a
    // failure of its bytes is thrown with the file's path before it.
    void load();
    void load(Bytes bytes);
    // The press and release actions: the hooks when installed, else the defaults.
    bool pressActionRun();
    void releaseActionRun();
    // Starts the release animation and lets go of the button.
    void startRelease();
    // The glide's end: the hover follows the pointer; an arrived shortcut is pressed.
    void arrived();
    // A button's state; its active label takes the same.
    void setState(Element& of, State to);
    // Clock units per frame step of an animation lasting `total` units.
    int64_t interval(int64_t total) const;
    // The camera's picture shrunk into the viewport element's box in grey shades.
    bool drawViewport(const std::string& camera, const Element& in, Framebuffer& into);
    // Every text and list shown again in the current language.
    void relocalize();
    // The glyph placements of one line from the pen position, by the pen-advance rule.
    static void layOut(std::string_view text, const CaptionFont& font, int64_t penX, int64_t baseline,
                       int64_t spacing, uint8_t colour, std::vector<GlyphPlacement>& into);

    std::string language_ = "E";
    std::optional<uint8_t> shadowColour_;
    std::set<std::string> noted_;         // every problem ever noted
    std::vector<std::string> problems_;  // those not yet taken
};

}  // namespace quorvane
