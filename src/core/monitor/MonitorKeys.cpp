// MonitorScreen: the keyboard. DOS scan codes become monitor key codes; Return and
// Space press the focused button through the pointer's own press, Escape presses the
// pseudo-button "ESCAPE", Tab and Shift-Tab step through the buttons in drawing order,
// the arrow and keypad keys move the focus to the closest button in a direction, and a
// letter or digit picks the button whose shortcut it is. Every focus move glides the
// pointer to the button, so that the hover highlight follows as if the mouse had moved.
#include <algorithm>

#include "core/monitor/MonitorScreen.h"

namespace quorvane {

namespace {

ScreenPoint centre(const MonitorScreen::Element& e) { return {e.x + e.width / 2, e.y + e.height / 2}; }

// The keyboard's rows: scan codes run along them from the first code.
std::map<int64_t, char> asciiTable() {
    std::map<int64_t, char> table;
    const auto row = [&](int64_t first, std::string_view keys) {
        for (size_t i = 0; i < keys.size(); ++i) table[first + int64_t(i)] = keys[i];
    };
    row(2, "1234567890");
    row(16, "qwertyuiop");
    row(30, "asdfghjkl");
    row(44, "zxcvbnm");
    return table;
}

}  // namespace

const std::map<int64_t, char> MonitorScreen::ascii = asciiTable();

const std::map<int64_t, MonitorScreen::KeyTry> MonitorScreen::keyTries = {
    {199, {{7, 3, 0}, false}},  // Home
    {200, {{0, 7, 4}, false}},  // Up
    {201, {{4, 2, 0}, true}},   // Page Up
    {203, {{3, 6, 7}, false}},  // Left
    {204, {{8}, false}},        // keypad centre
    {205, {{2, 5, 4}, true}},   // Right
    {207, {{6, 3, 1}, false}},  // End
    {208, {{1, 6, 5}, true}},   // Down
    {209, {{5, 2, 1}, true}},   // Page Down
};

std::optional<int64_t> MonitorScreen::keyCode(int64_t scan, bool shift) {
    if (scan == 1) return keyEscape;
    if (scan == 15) return shift ? keyBackTab : keyTab;
    if (scan == 28) return keyReturn;
    if (scan == 57) return keySpace;
    if (const auto found = ascii.find(scan); found != ascii.end()) return int64_t(found->second);
    if (scan >= 0 && scan <= 255 && keyTries.contains(scan | 128)) return scan | 128;
    return std::nullopt;
}

bool MonitorScreen::keyEvent(int64_t code, std::optional<int64_t> scan, bool force) {
    pollHeld();
    if (scan) keysDown.insert(*scan);
    if (!force && !inputEnabled) return false;
    if (code == keyReturn || code == keySpace) {
        // Space stands for Return: its release is looked for under Return's scan code.
        heldKey = 28;
        (void)pointerDown();
        return true;
    }
    if (code == keyEscape) {
        heldKey = 1;
        pressed = "ESCAPE";
        repeatState = 0;
        return false;
    }
    const std::vector<std::string> buttons = focusButtons();
    if (code == keyTab || code == keyBackTab) {
        if (!buttons.empty()) focusTo(step(buttons, code == keyTab ? 1 : -1));
        return true;
    }
    std::vector<int> dirs;
    int64_t fallback = -1;
    if (const auto row = keyTries.find(code); row != keyTries.end()) {
        dirs = row->second.dirs;
        fallback = row->second.next ? 1 : -1;
    } else if (code > 127) {
        return false;
    } else if (code == 'L' || code == 'l') {
        dirs = {8};
    } else {
        return code >= 0 && letterKey(char32_t(code));
    }
    if (buttons.empty()) return true;
    std::optional<std::string> chosen;
    for (const int d : dirs) {
        std::string answer = direction(d, buttons);
        if (!focus || answer != *focus) {
            chosen = std::move(answer);
            break;
        }
    }
    focusTo(chosen ? *chosen : step(buttons, fallback));
    return true;
}

std::vector<std::string> MonitorScreen::focusables() const {
    if (buttonsProvider) return buttonsProvider();
    std::vector<std::string> names;
    for (const std::string& named : order) {
        const std::shared_ptr<Element> e = element(named);
        if (e && e->kind == 'B' && e->active && e->state != State::disabled) names.push_back(e->name);
    }
    return names;
}

std::vector<std::string> MonitorScreen::focusButtons() {
    std::vector<std::string> list = focusables();
    if (list.empty()) return list;
    const auto listed = [&](const std::string& named) { return std::find(list.begin(), list.end(), named) != list.end(); };
    if (focus && listed(*focus)) return list;
    if (!focus && !buttonsProvider) {
        for (const std::string& named : order) {
            const std::shared_ptr<Element> e = element(named);
            if (!e || e->kind != 'B') continue;
            if (listed(e->name)) {
                focus = e->name;
                return list;
            }
            break;
        }
    }
    focus = list.front();
    return list;
}

std::string MonitorScreen::step(const std::vector<std::string>& list, int64_t delta) const {
    if (list.empty()) return {};
    const int64_t count = int64_t(list.size());
    int64_t i = 0;
    if (focus) {
        const auto at = std::find(list.begin(), list.end(), *focus);
        if (at != list.end()) i = int64_t(at - list.begin());
    }
    return list[size_t(((i + delta) % count + count) % count)];
}

void MonitorScreen::focusTo(const std::string& named) {
    focus = named;
    mouseMoved = false;
    const std::shared_ptr<Element> e = element(named);
    const ScreenPoint to = e ? centre(*e) : ScreenPoint{0, 0};
    glideTo(to.x, to.y);
}

std::string MonitorScreen::direction(int code, const std::vector<std::string>& buttons) const {
    if (!focus) return {};
    const std::shared_ptr<Element> from = element(*focus);
    const ScreenPoint f = from ? centre(*from) : ScreenPoint{0, 0};
    std::string best = *focus;
    int64_t bestScore = 32767;
    for (const std::string& named : buttons) {
        if (named == *focus) continue;
        const std::shared_ptr<Element> e = element(named);
        if (!e) continue;
        const ScreenPoint c = centre(*e);
        const bool across = e->x < f.x && f.x < e->x + e->width;
        const bool level = e->y < f.y && f.y < e->y + e->height;
        const bool neither = !across && !level;
        const int64_t distance = std::abs(c.x - f.x) + std::abs(c.y - f.y);
        std::optional<int64_t> score;
        switch (code) {
            case 0: if (across) score = f.y - c.y; break;
            case 1: if (across) score = c.y - f.y; break;
            case 2: if (level) score = c.x - f.x; break;
            case 3: if (level) score = f.x - c.x; break;
            case 4: if (neither && c.x > f.x && c.y <= f.y) score = distance; break;
            case 5: if (neither && c.x > f.x && c.y > f.y) score = distance; break;
            case 6: if (neither && c.x <= f.x && c.y > f.y) score = distance; break;
            case 7: if (neither && c.x <= f.x && c.y <= f.y) score = distance; break;
            case 8: if (neither) score = distance; break;
            default: break;
        }
        // Of equal scores the earlier button stays.
        if (score && *score > 0 && *score < bestScore) {
            best = named;
            bestScore = *score;
        }
    }
    return best;
}

bool MonitorScreen::letterKey(char32_t character) {
    if (focusButtons().empty()) return false;
    if (character < U'0' || character > U'z') return false;
    char letter = char(character);
    if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
    std::optional<std::string> chosen;
    for (const std::string& named : focusables()) {
        const std::shared_ptr<Element> e = element(named);
        if (e && e->shortcut == letter) {
            chosen = named;
            break;
        }
    }
    if (!chosen) {
        shortcut.reset();
        return false;
    }
    shortcut = chosen;
    const std::shared_ptr<Element> e = element(*chosen);
    const ScreenPoint c = centre(*e);
    if (focus == chosen && c == pointer) {
        shortcut.reset();
        (void)pointerDown();
        mouseUp();
        return true;
    }
    // The glide's arrival presses it, once the hover has made it the focus.
    glideTo(c.x, c.y);
    return true;
}

}  // namespace quorvane
