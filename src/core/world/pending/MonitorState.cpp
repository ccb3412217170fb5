// Waiting for the monitor screens: the least of a screen's operations, enough for the
// world's monitor statements to drive it. The screen's CAM file is read into its
// background and elements and the pointer image is loaded; elements are shown, hidden
// and filled, but texts are kept as given (no language variants, no text archive),
// lists show the keys they are given, and keys only press the focused button or
// "ESCAPE". Fonts, pointer input, glides, focus movement and drawing come with the
// monitor code.
#include <algorithm>

#include "core/world/pending/MonitorState.h"

namespace quorvane {

namespace {

// The state a script number stands for: 0 normal, n the state of value n - 1, held
// within invisible ... disabled.
MonitorScreen::State scriptState(int64_t number) {
    if (number == 0) return MonitorScreen::State::normal;
    return MonitorScreen::State(std::clamp<int64_t>(number - 1, 0, 5));
}

}  // namespace

std::shared_ptr<MonitorScreen> MonitorScreen::open(std::string_view name, GameFolder game) {
    auto screen = std::make_shared<MonitorScreen>(name, game);
    const CAMFile file(game.read("MONITORS/" + screen->name + ".CAM"));
    screen->palette = file.palette;
    // An entry listed many times is decoded once; the copies the elements keep are
    // held to the same bound as the distinct images.
    const auto decoded = file.allFrames();
    int64_t kept = 0;
    for (size_t i = 0; i < file.images.size(); ++i) {
        const FlexEntry& entry = file.images[i];
        for (const CAMFrame& frame : *decoded[i]) kept += int64_t(frame.width) * frame.height;
        if (kept > CAMImage::maxFilePixels) {
            throw FormatError("CAM file has more than " + std::to_string(CAMImage::maxFilePixels) + " pixels");
        }
        std::vector<CAMFrame> frames = *decoded[i];
        if (!screen->background && caseInsensitiveEqual(entry.name, screen->name)) {
            if (!frames.empty()) screen->background = frames.front();
            continue;
        }
        auto element = std::make_shared<Element>();
        element->name = pyUpper(entry.name);
        element->kind = element->name.size() >= 4 ? element->name[3] : '?';
        element->frames = std::move(frames);
        screen->order.push_back(element->name);
        screen->elements[element->name] = element;
    }
    screen->setPointer("");
    return screen;
}

std::shared_ptr<MonitorScreen::Element> MonitorScreen::element(std::string_view name) const {
    const auto found = elements.find(pyUpper(name));
    return found == elements.end() ? nullptr : found->second;
}

void MonitorScreen::hideAll() {
    for (const auto& [key, e] : elements) {
        e->active = false;
        e->frame = 0;
        e->text.clear();
        e->raw.reset();
        e->state = State::normal;
        e->entries.clear();
        e->entryTimes.clear();
        e->items.clear();
        e->scale.clear();
        e->selected = 0;
        e->top = 0;
        e->selectable = false;
    }
    hovered.reset();
    highlightPending.clear();
    viewport.reset();
}

void MonitorScreen::setPointer(std::string_view name) {
    std::string file = name.empty() ? std::string("POINTER") : pyUpper(name);
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".CAM") == 0) file.resize(file.size() - 4);
    pointerCAM = file;
    pointerFrames.clear();
    pointerEntry.clear();
    try {
        const CAMFile pointerFile(game.read("MONITORS/" + file + ".CAM"));
        if (pointerFile.images.empty()) return;
        pointerEntry = pyUpper(pointerFile.images.front().name);
        pointerFrames = pointerFile.frames(pointerFile.images.front());
    } catch (const std::exception&) {
        pointerFrames.clear();
    }
}

void MonitorScreen::defineText(std::string_view name, const std::string& text, int64_t state) {
    const std::shared_ptr<Element> e = element(name);
    if (!e) return;
    e->active = true;
    e->state = scriptState(state);
    e->text = text;
    e->raw = text;
}

void MonitorScreen::defineButton(std::string_view name, const std::string& text, int64_t state, int64_t mode) {
    const std::shared_ptr<Element> e = element(name);
    if (!e) return;
    e->active = true;
    e->state = scriptState(state);
    e->mode = mode;
    if (!text.empty()) {
        e->text = text;
        e->raw = text;
    }
}

void MonitorScreen::defineList(std::string_view name, const std::string& record, const std::vector<std::string>& keys,
                               const std::vector<int64_t>& times) {
    const std::shared_ptr<Element> e = element(name);
    if (!e) return;
    e->active = true;
    e->sourceName = record;
    e->source.clear();
    e->entries.clear();
    e->entryTimes.clear();
    e->items.clear();
    e->selected = 0;
    e->top = 0;
    e->selectable = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        e->source.push_back(Entry{pyUpper(keys[i]), keys[i]});
        e->entries.push_back(e->source.back());
        e->entryTimes.push_back(i < times.size() ? std::optional<int64_t>(times[i]) : std::nullopt);
    }
}

void MonitorScreen::makeInventory(std::string_view name, const std::vector<InventoryItem>& carried) {
    const std::shared_ptr<Element> e = element(name);
    if (!e) return;
    e->entries.clear();
    e->entryTimes.clear();
    e->items.clear();
    e->selected = 0;
    e->top = 0;
    e->selectable = true;
    for (const InventoryItem& item : carried) {
        e->entries.push_back(Entry{pyUpper(item.name), item.name});
        e->entryTimes.push_back(std::nullopt);
        e->items.push_back(item.key);
    }
    if (!e->entries.empty()) highlightPending = e->entries.front().key;
}

void MonitorScreen::addEntry(std::string_view name, const std::string& key) {
    const std::shared_ptr<Element> e = element(name);
    if (!e) return;
    const std::string upper = pyUpper(key);
    const bool shown =
        std::any_of(e->entries.begin(), e->entries.end(), [&](const Entry& entry) { return entry.key == upper; });
    if (shown) return;
    e->entries.push_back(Entry{upper, key});
    e->entryTimes.push_back(std::nullopt);
}

void MonitorScreen::removeEntry(std::string_view name, const std::string& key) {
    const std::shared_ptr<Element> e = element(name);
    if (!e) return;
    const std::string upper = pyUpper(key);
    std::vector<Entry> entries;
    std::vector<std::optional<int64_t>> times;
    for (size_t i = 0; i < e->entries.size(); ++i) {
        if (e->entries[i].key == upper) continue;
        entries.push_back(e->entries[i]);
        times.push_back(i < e->entryTimes.size() ? e->entryTimes[i] : std::nullopt);
    }
    e->entries = std::move(entries);
    e->entryTimes = std::move(times);
    e->selected = std::clamp<int64_t>(e->selected, 0, std::max<int64_t>(0, int64_t(e->entries.size()) - 1));
}

void MonitorScreen::scrollList(std::string_view name, int64_t lines) {
    const std::shared_ptr<Element> e = element(name);
    if (!e || e->entries.empty()) return;
    const int64_t last = int64_t(e->entries.size()) - 1;
    // Saturating: a script number may be anything.
    const int64_t moved = lines > last ? last : lines < -last ? -last : lines;
    e->top = std::clamp<int64_t>(e->top + moved, 0, last);
}

void MonitorScreen::setScale(std::string_view name, int64_t value, int64_t key) {
    const std::shared_ptr<Element> e = element(name);
    if (!e) return;
    e->active = true;
    e->scale[key] = std::clamp<int64_t>(value, 0, 100);
}

void MonitorScreen::defineViewport(std::string_view name, const std::string& camera) {
    const std::shared_ptr<Element> e = element(name);
    if (!e) return;
    e->active = true;
    viewport = Viewport{e->name, pyUpper(camera)};
}

std::optional<std::string> MonitorScreen::selectedItem(std::string_view name) const {
    const std::shared_ptr<Element> e = element(name);
    if (!e || e->selected < 0 || e->selected >= int64_t(e->items.size())) return std::nullopt;
    return e->items[size_t(e->selected)];
}

void MonitorScreen::setVariableResolver(std::function<std::optional<std::string>(const std::string&)> resolver,
                                        std::function<std::string(int64_t)> formatter,
                                        std::function<std::string()> now) {
    resolveVariable = std::move(resolver);
    formatTime = std::move(formatter);
    currentTime = std::move(now);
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

bool MonitorScreen::keyEvent(int64_t code, std::optional<int64_t> scan, bool force) {
    if (scan) keysDown.insert(*scan);
    if (!force && !inputEnabled) return false;
    if (code == 13 || code == 32) {
        heldKey = 28;
        const std::shared_ptr<Element> button = focus ? element(*focus) : nullptr;
        if (button && button->kind == 'B' && button->active) {
            pressed = button->name;
            repeatState = 0;
            clickPending = true;
        }
        return true;
    }
    if (code == 27) {
        heldKey = 1;
        pressed = "ESCAPE";
        repeatState = 0;
        return false;
    }
    return false;
}

}  // namespace quorvane
