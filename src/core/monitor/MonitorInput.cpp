// MonitorScreen: the pointer side of a screen. The pointer moves and highlights the
// button under it; a press plays the pointer's press animation (frames 1 up to the
// last, then a short hold) and only then presses the button, with input refused in the
// meantime; a release plays the animation back and lets the button go. A glide carries
// the pointer to a point with the game's own accelerate-and-brake steps in 16-bit
// arithmetic, so that keyboard moves look like mouse moves. Everything the scripts
// should know goes into a small queue that MON_JUMP reads one event at a time.
//
// Time is the pointer clock, two units a tick. A key that pressed a button (Return,
// Space, Escape) lets it go at the first input call that finds the key up: pollHeld.
#include <algorithm>

#include "core/monitor/MonitorScreen.h"

namespace quorvane {

namespace {

ScreenPoint clampedPointer(int64_t x, int64_t y) { return {std::clamp<int64_t>(x, 0, 319), std::clamp<int64_t>(y, 14, 199)}; }

// The glide works in the game's 16-bit registers.
int64_t wrap16(int64_t v) { return int64_t(int16_t(uint16_t(uint64_t(v) & 0xFFFF))); }

// The rounded-up square root of a positive value: the count of odd numbers taken away
// until nothing is left; 0 for 0 and below.
int64_t oddRoot(int64_t v) {
    int64_t count = 0;
    for (int64_t odd = 1; v > 0; odd += 2) {
        v -= odd;
        ++count;
    }
    return count;
}

ScreenPoint centre(const MonitorScreen::Element& e) { return {e.x + e.width / 2, e.y + e.height / 2}; }

}  // namespace

int64_t MonitorScreen::interval(int64_t total) const {
    const int64_t n = int64_t(pointerFrames.size());
    return n > 0 ? (total + n / 2) / n : 0;
}

void MonitorScreen::setState(Element& of, State to) {
    of.state = to;
    if (const std::shared_ptr<Element> named = label(of); named && named->active) named->state = to;
}

bool MonitorScreen::pressActionRun() { return pressAction ? pressAction() : pressButton(); }

void MonitorScreen::releaseActionRun() {
    if (releaseAction) {
        (void)releaseAction();
    } else {
        (void)releaseButton();
    }
}

void MonitorScreen::pollHeld() {
    if (heldKey == 0 || keysDown.contains(heldKey)) return;
    if (heldKey == 28) {
        // Return and Space let go only once the press has shown on the pointer.
        if (pointerFrame > 1) {
            heldKey = 0;
            mouseUp();
        }
        return;
    }
    released = "ESCAPE";
    heldKey = 0;
}

void MonitorScreen::pointerMove(int64_t px, int64_t py) {
    pollHeld();
    if (!inputEnabled) return;
    glide.reset();
    if (pointerState != 0) return;
    pointer = clampedPointer(px, py);
    updateHover();
}

void MonitorScreen::updateHover() {
    if (hoverOverride) {
        hoverOverride();
        return;
    }
    const std::shared_ptr<Element> under = selectableButton(pointer.x, pointer.y);
    const std::optional<std::string> now = under ? std::optional<std::string>(under->name) : std::nullopt;
    if (now == hovered) return;
    if (hovered) {
        if (const std::shared_ptr<Element> left = element(*hovered)) {
            State to = left->state;
            if (to == State::highlight) to = State::normal;
            if (to == State::selectedHighlight) to = State::selected;
            setState(*left, to);
        }
    }
    hovered = now;
    if (!under) return;
    focus = under->name;
    highlightPending = under->name;
    State to = under->state;
    if (to == State::normal) to = State::highlight;
    if (to == State::selected) to = State::selectedHighlight;
    setState(*under, to);
}

bool MonitorScreen::mouseDown() {
    pollHeld();
    return inputEnabled ? pointerDown() : false;
}

bool MonitorScreen::pointerDown() {
    const int64_t n = int64_t(pointerFrames.size());
    if (n > 1) {
        if (pointerFrame < 1 || pointerState != 0) return false;
        if (pointerFrame != n - 1) {
            pointerFrame = 1;
            pointerState = 1;
            pointerStart = pointerClock;
            pointerInterval = interval(pointerPressTime.press);
            inputEnabled = false;
            return selectableButton(pointer.x, pointer.y) != nullptr;
        }
    }
    return pressActionRun();
}

bool MonitorScreen::pressButton() {
    if (const std::shared_ptr<Element> rows = list(pointer.x, pointer.y); rows && rows->style) {
        if (const CaptionFont* shown = font(rows->style->font)) {
            const int64_t rowHeight = std::max<int64_t>(int64_t(shown->height) + 1, 1);
            const int64_t row = rows->top + (pointer.y - rows->y) / rowHeight;
            if (row >= 0 && row < int64_t(rows->entries.size()) && row != rows->selected) {
                rows->selected = row;
                highlightPending = rows->entries[size_t(row)].key;
            }
            return false;
        }
    }
    const std::shared_ptr<Element> button = selectableButton(pointer.x, pointer.y);
    if (!button) return false;
    captured = button->name;
    press(button->name);
    return true;
}

void MonitorScreen::press(std::string_view named) {
    const std::shared_ptr<Element> e = element(named);
    if (!e || e->kind != 'B' || !e->active) return;
    const bool lit = e->state == State::highlight || e->state == State::selectedHighlight;
    // Unhovered, so that the next hover update highlights it again.
    if (lit) hovered.reset();
    const bool on = e->state == State::selected || e->state == State::selectedHighlight;
    setState(*e, e->mode != 0 && on ? State::normal : State::selected);
    pressed = e->name;
    repeatState = 0;
}

void MonitorScreen::mouseUp() {
    pollHeld();
    if (pointerFrames.size() <= 1) {
        releaseActionRun();
        return;
    }
    if (pointerFrame <= 0) return;
    if (pointerState != 0) {
        releasePending = true;
        return;
    }
    startRelease();
}

void MonitorScreen::startRelease() {
    inputEnabled = true;
    mouseWarp = pointer;
    releaseActionRun();
    releasePending = false;
    pointerState = -1;
    pointerStart = pointerClock;
    pointerInterval = interval(pointerPressTime.release);
}

bool MonitorScreen::releaseButton() {
    if (!captured) return false;
    const std::shared_ptr<Element> e = element(*captured);
    captured.reset();
    if (!e) return false;
    if (e->mode == 0 && (e->state == State::selected || e->state == State::selectedHighlight)) {
        setState(*e, State::normal);
    } else {
        setState(*e, e->state);
    }
    released = e->name;
    // A click released before the scripts saw its press still reports the press.
    if (!pressed.empty() && repeatState == 0) clickPending = true;
    return true;
}

void MonitorScreen::rightClick() {
    pollHeld();
    if (!inputEnabled) return;
    pressed = "ESCAPE";
    repeatState = 0;
}

void MonitorScreen::key(std::string_view named) {
    if (!inputEnabled) return;
    pressed = pyUpper(named);
    repeatState = 0;
}

void MonitorScreen::keyRelease(int64_t scan) {
    keysDown.erase(scan);
    pollHeld();
}

void MonitorScreen::update() {
    pointerClock += 2;
    gliding = glide && pointer != glide->target;
    if (gliding) glideStep(4);

    const int64_t n = int64_t(pointerFrames.size());
    const int64_t c = pointerClock;
    int64_t d = 0;
    if (pointerState == 1) {
        if (pointerFrame == n - 1) {
            // The press waits while the pointer is still gliding.
            if (!gliding) (void)pressActionRun();
            pointerState = 2;
            pointerStart = c;
            pointerInterval = interval(pointerPressTime.hold);
        } else if (c - pointerStart >= pointerInterval) {
            pointerStart = c;
            d = 1;
        }
    }
    if (pointerState == 2 && c - pointerStart >= pointerInterval) {
        pointerState = 0;
        if (releasePending) {
            startRelease();
            d = -1;
        }
    }
    if (pointerState == -1) {
        if (pointerFrame == 1) {
            pointerState = 0;
            d = 0;
        } else if (c - pointerStart >= pointerInterval) {
            pointerStart = c;
            d = -1;
        }
    }
    pointerFrame += d;
}

void MonitorScreen::glideTo(int64_t px, int64_t py) {
    const ScreenPoint target = clampedPointer(px, py);
    const ScreenPoint start = pointer;
    const int64_t dx = target.x - start.x, dy = target.y - start.y;
    int64_t dist = 0;
    if (dx == 0) {
        dist = std::abs(dy);
    } else if (dy == 0) {
        dist = std::abs(dx);
    } else {
        // Long diagonals overflow the 16-bit product and land at once.
        dist = oddRoot(wrap16(std::abs(dx) * std::abs(dy)));
    }
    Glide g;
    g.start = start;
    g.target = target;
    g.delta = {dx, dy};
    g.rounding = {dx < 0 ? -50 : 50, dy < 0 ? -50 : 50};
    g.dist = dist;
    g.half = dist / 2;
    g.t = 0;
    g.s = 0;
    g.a = 2;
    g.p = 2;
    glide = g;
}

void MonitorScreen::glideStep(int64_t k) {
    if (!glide) return;
    Glide& g = *glide;
    int64_t acceleration = 0;
    if (g.p == 0) {
        acceleration = -g.a;
    } else if (g.p < 0) {
        acceleration = g.p;
    } else {
        acceleration = g.t < g.half ? g.p : 0;
    }
    g.s += acceleration * k;
    const uint32_t q = uint32_t(uint64_t(k * g.s + 30)) / 60;
    g.t = wrap16(g.t + int64_t(q));
    if (g.t >= g.dist || (g.s <= 0 && acceleration < 0) || g.dist <= 0) {
        pointer = g.target;
    } else {
        const int64_t f = g.t * 100 / g.dist;
        pointer = clampedPointer(g.start.x + (g.delta.x * f + g.rounding.x) / 100,
                                 g.start.y + (g.delta.y * f + g.rounding.y) / 100);
    }
    g.p = acceleration;
    arrived();
}

void MonitorScreen::arrived() {
    updateHover();
    if (!shortcut || focus != shortcut) return;
    const std::optional<ScreenPoint> at = buttonCenter(*shortcut);
    if (!at || *at != pointer) return;
    shortcut.reset();
    (void)pointerDown();
    mouseUp();
}

std::optional<ScreenPoint> MonitorScreen::buttonCenter(std::string_view named) const {
    const std::shared_ptr<Element> e = element(named);
    if (!e || e->kind != 'B' || !e->active) return std::nullopt;
    return centre(*e);
}

MonitorScreen::Event MonitorScreen::poll() {
    if (!highlightPending.empty()) {
        Event event{highlightPending + "_HIGHLIGHT", 0};
        highlightPending.clear();
        return event;
    }
    if (clickPending) {
        clickPending = false;
        repeatState = 1;
        return {pressed + "_BUTTON", 1};
    }
    if (!released.empty()) {
        Event event{released + "_RELEASED", 0};
        released.clear();
        pressed.clear();
        repeatState = 0;
        return event;
    }
    if (repeatState <= 0) {
        if (pressed.empty()) return {std::nullopt, 0};
        repeatState = 1;
        return {pressed + "_BUTTON", 1};
    }
    if (repeatState == 1) {
        repeatState = 2;
        return {std::nullopt, 10};
    }
    return {pressed + "_REPEAT", 1};
}

}  // namespace quorvane
