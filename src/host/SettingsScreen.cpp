// SettingsScreen: pages, navigation and the capture of keys and buttons. Every change
// goes straight to the host; the screen holds only where the user is.
#include "host/SettingsScreen.h"

#include <algorithm>

namespace quorvane {

namespace {

// Drives the settings pages as a small state machine of page, cursor, key slot and pending
// capture. handle() takes the actions: a pending capture gets them first, then cursor movement and
// going back, and what remains goes to the current page's own method. Activating a control row
// only starts a capture; captureKey() or capturePad() completes it later with the key or button
// pressed. Row numbers tie the methods together, so rowCount(), mainAction(), mainValue() and the
// rows that back returns to must change together.
constexpr uint16_t escapeUsage = 41;

// The music device one step forwards (General MIDI, AdLib, off) or backwards.
std::optional<MusicArrangement> stepMusic(std::optional<MusicArrangement> device, bool forwards) {
    const std::optional<MusicArrangement> cycle[] = {MusicArrangement::generalMIDI, MusicArrangement::adlib,
                                                     std::nullopt};
    // The search stops at 2 even without a match, so a device not listed counts as off.
    int at = 0;
    while (at < 2 && cycle[at] != device) ++at;
    // Adding 2 steps back by one modulo 3 without a negative remainder: General MIDI at 0 goes
    // back to (0 + 2) % 3 = 2, off, and off goes forwards to (2 + 1) % 3 = 0.
    return cycle[(at + (forwards ? 1 : 2)) % 3];
}

}  // namespace

// The order here is the order in which the language row steps.
const std::vector<std::string>& SettingsScreen::languages() {
    static const std::vector<std::string> letters = {"E", "G", "F"};
    return letters;
}

std::optional<std::string> SettingsScreen::languageName(const std::string& letter) {
    if (letter == "E") return "English";
    if (letter == "G") return "Deutsch";
    if (letter == "F") return "Fran\u00e7ais";
    return std::nullopt;
}

SettingsScreen::SettingsScreen(SettingsScreenHost& host, std::set<uint16_t> shellKeys, Tables tables)
    : host_(host), shellKeys_(std::move(shellKeys)), tables_(std::move(tables)) {
    // Reads the member, since the parameter has been moved from. Controls listed as directions get
    // no row on the pad page, so its rows index `padControls_`, not the full table.
    for (const Control& c : tables_.controls) {
        if (!tables_.directions.contains(c.id)) padControls_.push_back(c);
    }
}

int SettingsScreen::rowCount() const {
    switch (page_) {
        case Page::main: return mainRows;
        // The two extra rows are reset and back. With 10 controls, rows 0 to 9 are controls, 10
        // resets and 11 goes back.
        case Page::keys: return int(tables_.controls.size()) + 2;
        case Page::pad: return int(padControls_.size()) + 2;
    }
    return mainRows;
}

std::optional<SettingsScreen::Control> SettingsScreen::control(int row) const {
    const std::vector<Control>* list = page_ == Page::keys  ? &tables_.controls
                                       : page_ == Page::pad ? &padControls_
                                                            : nullptr;
    // The reset and back rows lie past the list's end and so yield none, as does the whole main
    // page.
    if (list == nullptr || row < 0 || row >= int(list->size())) return std::nullopt;
    return (*list)[size_t(row)];
}

std::string SettingsScreen::titleOf(const std::string& id) const {
    for (const Control& c : tables_.controls) {
        if (c.id == id) return c.title;
    }
    return id;
}

void SettingsScreen::open() {
    isOpen_ = true;
    go(Page::main, 0);
    capturing_.reset();
}

void SettingsScreen::close() {
    isOpen_ = false;
    capturing_.reset();
    message_.reset();
}

void SettingsScreen::go(Page page, int cursor) {
    page_ = page;
    cursor_ = cursor;
    top_ = 0;
    slot_ = 0;
    message_.reset();
    // Must follow the new page and cursor, as it works from both.
    ensureVisible();
}

void SettingsScreen::ensureVisible() {
    const int rows = rowCount();
    if (cursor_ < top_) top_ = cursor_;
    // Scrolls just far enough to make the cursor's row the last visible one: with a capacity of 8
    // and the cursor at 10, the top becomes 3 and rows 3 to 10 show.
    if (cursor_ >= top_ + capacity_) top_ = cursor_ - capacity_ + 1;
    // Leaves no blank rows below the list: 12 rows and a capacity of 8 allow a top of at most 4. A
    // list shorter than the capacity stays at 0.
    top_ = std::clamp(top_, 0, std::max(0, rows - capacity_));
}

void SettingsScreen::handle(Action action) {
    if (!isOpen_) return;
    message_.reset();
    // While a capture waits, the action is used up here and neither moves the cursor nor reaches a
    // page. A pad capture ignores activate and clear and is cancelled by the others; a key capture
    // is cancelled by back alone.
    if (capturing_) {
        if (capturing_->kind == Capture::Kind::pad) {
            if (action != Action::activate && action != Action::clear) capturing_.reset();
        } else if (action == Action::back) {
            capturing_.reset();
        }
        return;
    }
    const int rows = rowCount();
    switch (action) {
        case Action::up:
            // Adding the row count first avoids a negative remainder: from row 0 of 12, (0 + 11) %
            // 12 is 11, the last row.
            cursor_ = (cursor_ + rows - 1) % rows;
            ensureVisible();
            return;
        case Action::down:
            cursor_ = (cursor_ + 1) % rows;
            ensureVisible();
            return;
        case Action::back:
            if (page_ == Page::keys) {
                // Main rows 6 and 7 are the ones that open the key and pad pages, so the cursor
                // returns to where the user left.
                go(Page::main, 6);
            } else if (page_ == Page::pad) {
                go(Page::main, 7);
            } else {
                close();
            }
            return;
        default:
            break;
    }
    switch (page_) {
        case Page::main: mainAction(action); break;
        case Page::keys: keysAction(action); break;
        case Page::pad: padAction(action); break;
    }
}

void SettingsScreen::mainAction(Action action) {
    if (action == Action::clear) return;
    // Activate counts as forwards. For the on/off rows the direction makes no difference.
    const bool forwards = action != Action::left;
    switch (cursor_) {
        case 0: host_.setFullScreen(!host_.fullScreen()); break;
        case 1: host_.setCorrectAspect(!host_.correctAspect()); break;
        case 2: host_.setMusicDevice(stepMusic(host_.musicDevice(), forwards)); break;
        case 3: host_.setMuted(!host_.muted()); break;
        case 4: {
            const std::vector<std::string>& letters = languages();
            const auto found = std::find(letters.begin(), letters.end(), host_.language());
            // A language outside the list is treated as the first, so stepping forwards from it
            // gives "G".
            const int at = found == letters.end() ? 0 : int(found - letters.begin());
            const int n = int(letters.size());
            // Backwards adds n - 1: from "E" at 0, (0 + 2) % 3 is 2, "F".
            host_.setLanguage(letters[size_t((at + (forwards ? 1 : n - 1)) % n)]);
            break;
        }
        case 5: host_.setReadableText(!host_.readableText()); break;
        case 6:
            if (action == Action::activate) go(Page::keys, 0);
            break;
        case 7:
            if (action == Action::activate) go(Page::pad, 0);
            break;
        case 8:
            if (action == Action::activate) close();
            break;
        default: break;
    }
}

void SettingsScreen::keysAction(Action action) {
    const int controls = int(tables_.controls.size());
    // Past the controls come reset and then back; both answer to activate only.
    if (cursor_ >= controls) {
        if (action != Action::activate) return;
        if (cursor_ == controls) {
            host_.resetKeyBindings();
        } else {
            go(Page::main, 6);
        }
        return;
    }
    const std::string& id = tables_.controls[size_t(cursor_)].id;
    switch (action) {
        // The two key slots, 0 and 1, do not wrap around. Up and down leave the slot as it is.
        case Action::left: slot_ = std::max(slot_ - 1, 0); break;
        case Action::right: slot_ = std::min(slot_ + 1, 1); break;
        case Action::activate: capturing_ = Capture::key(id, slot_); break;
        // Binding no key empties the slot.
        case Action::clear: host_.bindKey(std::nullopt, id, slot_); break;
        default: break;
    }
}

void SettingsScreen::padAction(Action action) {
    const int controls = int(padControls_.size());
    if (cursor_ >= controls) {
        if (action != Action::activate) return;
        if (cursor_ == controls) {
            host_.resetPadBindings();
        } else {
            go(Page::main, 7);
        }
        return;
    }
    const std::string& id = padControls_[size_t(cursor_)].id;
    switch (action) {
        case Action::left:
        // A control has a single button here, with no slots to move between, so left clears it too
        // and right does nothing.
        case Action::clear: host_.bindButton(std::nullopt, id); break;
        case Action::activate: capturing_ = Capture::pad(id); break;
        default: break;
    }
}

void SettingsScreen::captureKey(uint16_t usage) {
    // A key that arrives with no key capture pending is ignored. close() drops the capture, so
    // this covers a closed screen as well.
    if (!capturing_ || capturing_->kind != Capture::Kind::key) return;
    // Escape is tested first: it cancels rather than being refused.
    if (usage == escapeUsage) {
        capturing_.reset();
        message_.reset();
        return;
    }
    if (usage == 0 || tables_.reserved.contains(usage) || shellKeys_.contains(usage)) {
        // The capture stays pending, so the user can press another key straight away.
        message_ = "That key can\u2019t be used.";
        return;
    }
    // The binding comes before the reset, which destroys the id and slot it reads.
    host_.bindKey(usage, capturing_->id, capturing_->slot);
    capturing_.reset();
    message_.reset();
}

void SettingsScreen::capturePad(const std::string& button) {
    if (!capturing_ || capturing_->kind != Capture::Kind::pad) return;
    // Bound before the reset for the same reason as in captureKey; the button's name is passed on
    // unchecked.
    host_.bindButton(button, capturing_->id);
    capturing_.reset();
    message_.reset();
}

std::optional<std::string> SettingsScreen::mainValue(int row) const {
    auto onOff = [](bool v) { return std::string(v ? "On" : "Off"); };
    switch (row) {
        case 0: return onOff(host_.fullScreen());
        case 1: return std::string(host_.correctAspect() ? "4:3" : "Square Pixels");
        case 2: {
            const std::optional<MusicArrangement> device = host_.musicDevice();
            if (!device) return std::string("Off");
            return std::string(*device == MusicArrangement::adlib ? "AdLib" : "General MIDI");
        }
        case 3: return onOff(host_.muted());
        case 4: {
            const std::string letter = host_.language();
            // A letter without a known name is shown as it is.
            return languageName(letter).value_or(letter);
        }
        case 5: return onOff(host_.readableText());
        // The rows that open a page or close the screen have no value.
        default: return std::nullopt;
    }
}

}  // namespace quorvane
