// MonitorScreen: what the scripts' monitor statements do to a screen's elements. Texts
// and buttons take a state and a text in the screen's language; lists are filled from
// the language's text archive, a Flex file of records made of "[KEY] text" sections,
// by key (or from the items the player carries); scales take points; one element
// shows a camera. Fonts for labels and lists are read from DATA/<n>.FNT on first use.
#include <algorithm>
#include <exception>

#include "core/formats/Flex.h"
#include "core/monitor/MonitorScreen.h"

namespace quorvane {

namespace {

// White space and line breaks as trimmed from keys and texts: ASCII's, the next-line
// and no-break characters of Latin-1, and the other Unicode spaces a text may hold.
bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Works on code points rather than bytes, so a space of several UTF-8 bytes, such as U+3000, goes
// as a whole. A text of nothing but spaces comes back empty.
std::string trimmed(std::string_view text) {
    const std::u32string points = codePoints(text);
    size_t begin = 0;
    size_t end = points.size();
    while (begin < end && isSpace(points[begin])) ++begin;
    while (end > begin && isSpace(points[end - 1])) --end;
    return fromCodePoints(std::u32string_view(points).substr(begin, end - begin));
}

// A script number for the entry lists' indexes, kept to what a list can hold.
int64_t lastIndex(const MonitorScreen::Element& e) { return int64_t(e.entries.size()) - 1; }

// Rows, their times and their items are matched by index, so they are cleared together with the
// selection and scroll position that count into them. The element's source stays, and rows can be
// added from it again.
void emptyList(MonitorScreen::Element& e) {
    e.entries.clear();
    e.entryTimes.clear();
    e.items.clear();
    e.selected = 0;
    e.top = 0;
}

}  // namespace

// English has no prefix: "E" gives MONITORS/TEXT.FLX, while "G" gives MONITORS/GTEXT.FLX.
std::string MonitorScreen::archiveName(std::string_view language) {
    return "MONITORS/" + (language == "E" ? std::string() : std::string(language)) + "TEXT.FLX";
}

std::map<std::string, std::string> MonitorScreen::textArchive(Bytes archive) {
    return textArchive(Flex(std::move(archive)));
}

std::map<std::string, std::string> MonitorScreen::textArchive(const Flex& flex) {
    std::map<std::string, std::string> records;
    // Two records whose names differ only in case: the first one counts.
    for (const FlexEntry& entry : flex.entries) records.emplace(pyUpper(entry.name), latin1String(flex.view(entry)));
    return records;
}

// The archive is loaded by the first call and kept in `texts` for later ones. Upper-casing here
// matches the keys made by textArchive, so a record is found in any case.
std::optional<std::string> MonitorScreen::textRecords(std::string_view record) {
    if (!texts) {
        // A missing or damaged archive leaves every record or some missing, and is said.
        const std::string path = archiveName(language_);
        // Set to an empty map before loading is tried: a failure then leaves something to search
        // below, and later calls neither load again nor note the same problem twice.
        texts.emplace();
        if (!game.resolve(path)) {
            noteProblem(path + " not found");
        } else {
            try {
                Flex flex(game.read(path));
                // This note and the next do not stop the load; the records that are listed are
                // still used.
                if (flex.entries.empty()) noteProblem(path + ": lists no records");
                if (const std::string cut = flex.cutShort(); !cut.empty()) noteProblem(path + ": " + cut);
                texts = textArchive(std::move(flex));
            } catch (const std::exception& failure) {
                noteProblem(path + ": " + failure.what());
            }
        }
    }
    const auto found = texts->find(pyUpper(record));
    if (found == texts->end()) return std::nullopt;
    return found->second;
}

// Searching for "\n[" rather than "[" lets a bracket inside a line stay in the text: "[a] x
// [y]\n[b] z" gives A with "x [y]" and B with "z". Anything before the first "[" is skipped.
std::vector<MonitorScreen::Entry> MonitorScreen::entries(std::string_view record) {
    std::vector<Entry> parsed;
    size_t open = record.find('[');
    while (open != std::string_view::npos) {
        const size_t close = record.find(']', open + 1);
        if (close == std::string_view::npos) break;  // an unfinished section is dropped
        // A section's text ends where a line begins with "[".
        const size_t end = record.find("\n[", close + 1);
        const std::string_view text =
            record.substr(close + 1, end == std::string_view::npos ? std::string_view::npos : end - close - 1);
        parsed.push_back(Entry{pyUpper(trimmed(record.substr(open + 1, close - open - 1))), trimmed(text)});
        // Steps over the line break, so that `open` stands on the next section's "[".
        open = end == std::string_view::npos ? end : end + 1;
    }
    return parsed;
}

// Numbers above 127 become 0 before the lookup, so 128 and 0 share one kept font. The pointer
// belongs to `fonts` and lasts as long as its entry there; it is null when the font cannot be had,
// which callers must test.
const CaptionFont* MonitorScreen::font(int64_t number) {
    const int64_t n = number > 127 ? 0 : number;
    const auto kept = fonts.find(n);
    if (kept != fonts.end()) return kept->second.get();
    const std::string path = "DATA/" + std::to_string(n) + ".FNT";
    try {
        std::shared_ptr<const CaptionFont> loaded =
            fontSource ? fontSource(path) : std::make_shared<const CaptionFont>(CaptionFont::load(game, path));
        if (!loaded) return nullptr;
        if (loaded->drawsNothing()) noteProblem(path + " has no visible glyphs: texts drawn with it show nothing");
        return fonts.emplace(n, std::move(loaded)).first->second.get();
    } catch (const std::exception& failure) {
        // Not kept: the next use tries again.
        const std::string what = failure.what();
        // A message that already starts with the path is not given it a second time.
        noteProblem(what.rfind(path, 0) == 0 ? what : path + ": " + what);
        return nullptr;
    }
}

// Elements stay in the map and keep their source; what goes is what they show. The hover, pending
// highlight and viewport go too, since they refer to elements that are now hidden.
void MonitorScreen::hideAll() {
    for (const auto& [key, e] : elements) {
        e->active = false;
        e->frame = 0;
        e->text.clear();
        e->raw.reset();
        e->state = State::normal;
        emptyList(*e);
        e->scale.clear();
        e->selectable = false;
    }
    hovered.reset();
    highlightPending.clear();
    viewport.reset();
}

// The frame is stored unchecked: render skips a number outside the element's frames, and frame 0
// draws nothing.
void MonitorScreen::setFrame(std::string_view named, int64_t frame) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    e->active = true;
    e->frame = frame;
}

// For a gauge the frame is the last of a row: with 3, render draws frames 1, 2 and 3.
void MonitorScreen::setGauge(std::string_view named, int64_t frame) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    setFrame(named, frame);
    e->gauge = true;
}

void MonitorScreen::defineText(std::string_view named, const std::string& text, int64_t stateNumber) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    e->active = true;
    e->state = scriptState(stateNumber);
    e->text = variant(text, language_);
    e->raw = text;
}

void MonitorScreen::defineButton(std::string_view named, const std::string& text, int64_t stateNumber, int64_t mode) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    e->active = true;
    e->state = scriptState(stateNumber);
    e->mode = mode;
    // An empty text keeps the earlier one, so a script can change a button's state alone.
    if (!text.empty()) {
        e->text = variant(text, language_);
        e->raw = text;
    }
    // The button's label element follows it in state and text, and is switched off while the
    // button is invisible.
    if (const std::shared_ptr<Element> shown = label(*e)) {
        shown->active = e->state != State::invisible;
        shown->state = e->state;
        shown->text = e->text;
    }
}

// Rows come in two groups: first the record's sections without a key, then those asked for, in the
// order of `keys`. An unknown record gives an empty source and so no rows.
void MonitorScreen::defineList(std::string_view named, const std::string& record, const std::vector<std::string>& keys,
                               const std::vector<int64_t>& times) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    e->active = true;
    e->sourceName = record;
    e->source = entries(textRecords(record).value_or(std::string()));
    emptyList(*e);
    e->selectable = false;
    for (const Entry& entry : e->source) {
        if (!entry.key.empty()) continue;
        e->entries.push_back(entry);
        e->entryTimes.push_back(std::nullopt);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        // "*A" takes every section keyed A, plain "A" only the first.
        const bool every = !keys[i].empty() && keys[i].front() == '*';
        const std::string key = pyUpper(every ? std::string_view(keys[i]).substr(1) : std::string_view(keys[i]));
        // Keys beyond the end of `times` get no time, but still an element in entryTimes, which
        // keeps the pairs in step.
        const std::optional<int64_t> time = i < times.size() ? std::optional<int64_t>(times[i]) : std::nullopt;
        for (const Entry& entry : e->source) {
            if (entry.key != key) continue;
            e->entries.push_back(entry);
            e->entryTimes.push_back(time);
            if (!every) break;
        }
    }
}

// Rows are picked from the source an earlier defineList left, so that call must come first;
// without it nothing matches and the list stays empty.
void MonitorScreen::makeInventory(std::string_view named, const std::vector<InventoryItem>& carried) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    emptyList(*e);
    e->selectable = true;
    const auto first = [&](const std::string& key) -> const Entry* {
        for (const Entry& entry : e->source) {
            if (entry.key == key) return &entry;
        }
        return nullptr;
    };
    for (const InventoryItem& item : carried) {
        // A section for the item's name wins over one for its type. An item with neither gets no
        // row and no place in `items`, so both lists keep the same indexes.
        const Entry* match = first(pyUpper(item.name));
        if (!match) match = first(pyUpper(item.type));
        if (!match) continue;
        e->entries.push_back(*match);
        e->entryTimes.push_back(std::nullopt);
        e->items.push_back(item.key);
    }
    if (!e->entries.empty() && !e->entries.front().key.empty()) highlightPending = e->entries.front().key;
}

// Takes the first section with that key from the source, even if it is already a row; an unknown
// key changes nothing.
void MonitorScreen::addEntry(std::string_view named, const std::string& key) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    const std::string upper = pyUpper(key);
    for (const Entry& entry : e->source) {
        if (entry.key != upper) continue;
        e->entries.push_back(entry);
        e->entryTimes.push_back(std::nullopt);
        return;
    }
}

void MonitorScreen::removeEntry(std::string_view named, const std::string& key) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    const std::string upper = pyUpper(key);
    // "*" empties the list, and "**KEY" empties it and then adds KEY as its only row.
    if (!upper.empty() && upper.front() == '*') {
        emptyList(*e);
        if (upper.size() >= 2 && upper[1] == '*') addEntry(named, upper.substr(2));
        return;
    }
    // Entries and times go pairwise as far as both lists reach. On an inventory list a
    // row's item goes with it, so that the selection, an index into the rows, never
    // names the item of a row that is gone (rows added later have no item).
    std::vector<Entry> entries;
    std::vector<std::optional<int64_t>> times;
    std::vector<std::string> items;
    const size_t pairs = std::min(e->entries.size(), e->entryTimes.size());
    for (size_t i = 0; i < pairs; ++i) {
        if (e->entries[i].key == upper) continue;
        entries.push_back(e->entries[i]);
        times.push_back(e->entryTimes[i]);
        if (i < e->items.size()) items.push_back(e->items[i]);
    }
    e->entries = std::move(entries);
    e->entryTimes = std::move(times);
    e->items = std::move(items);
    // An emptied list has a last index of -1, so the limit of 0 must be applied last. With row 2
    // of three selected, removing one row selects row 1.
    e->selected = std::max<int64_t>(0, std::min(e->selected, lastIndex(*e)));
}

// '+' and '-' move the selection, while 200 and 208 scroll the view up and down by one step and
// 201 and 209 by a page, leaving the selection alone.
void MonitorScreen::scrollList(std::string_view named, int64_t code) {
    const std::shared_ptr<Element> e = element(named);
    if (!e || e->entries.empty()) return;
    if (code == '+' || code == '-') {
        const int64_t moved = e->selected + (code == '+' ? 1 : -1);
        if (moved < 0) return;
        const int64_t index = std::min(moved, lastIndex(*e));
        // At the last row nothing changes, so no new highlight is made pending.
        if (index == e->selected) return;
        e->selected = index;
        highlightPending = e->entries[size_t(index)].key;
        return;
    }
    const bool down = code == 208 || code == 209;
    const bool page = code == 201 || code == 209;
    if (!down && code != 200 && code != 201) return;
    if (!e->style) return;
    const CaptionFont* shown = font(e->style->font);
    if (!shown) return;
    int64_t step = 1;
    if (page) {
        // Heights below 2 count as 1, which keeps the division below from dividing by zero.
        const int64_t lineHeight = shown->height < 2 ? 1 : shown->height;
        // One line less than fits: a height of 100 with 10-pixel lines gives 9.
        const int64_t lines = e->height / lineHeight - 1;
        step = lines < 2 ? 1 : lines;
    }
    e->top = down ? e->top + step : std::max<int64_t>(0, e->top - step);
}

void MonitorScreen::setScale(std::string_view named, int64_t value, int64_t position) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    e->active = true;
    // `position` is the index of a frame and the value the percentage of its width that render
    // draws: 50 on a frame 40 wide shows 20 columns. A second call for the same position replaces
    // the first.
    e->scale[position] = std::clamp<int64_t>(value, 0, 100);
}

void MonitorScreen::defineViewport(std::string_view named, const std::string& camera) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    e->active = true;
    // A screen has one viewport, so this replaces any earlier one. The element's own name is
    // stored because render compares it with that.
    viewport = Viewport{e->name, pyUpper(camera)};
}

// The value serves as both frame and state, and one that is no state counts as normal. Unlike
// defineButton, this shows neither a hidden element nor its label.
void MonitorScreen::setControlState(std::string_view named, int64_t value) {
    const std::shared_ptr<Element> e = element(named);
    if (!e) return;
    e->frame = value;
    e->state = state(value).value_or(State::normal);
    const std::shared_ptr<Element> shown = label(*e);
    if (shown && shown->active) shown->state = e->state;
}

std::optional<std::string> MonitorScreen::selectedItem(std::string_view named) const {
    const std::shared_ptr<Element> e = element(named);
    // Tested against `items`, not the rows: ordinary lists have no items, and rows from addEntry
    // lie beyond their end.
    if (!e || e->selected < 0 || e->selected >= int64_t(e->items.size())) return std::nullopt;
    return e->items[size_t(e->selected)];
}

// An unknown element gives 0, the same as a selected first row.
int64_t MonitorScreen::selectedIndex(std::string_view named) const {
    const std::shared_ptr<Element> e = element(named);
    return e ? e->selected : 0;
}

// Goes through all elements, hence an item listed on several is renamed on each.
void MonitorScreen::renameItemKey(const std::string& from, const std::string& to) {
    for (const auto& [key, e] : elements) std::replace(e->items.begin(), e->items.end(), from, to);
}

// All three are replaced together, so passing an empty function clears the earlier one.
void MonitorScreen::setVariableResolver(std::function<std::optional<std::string>(const std::string&)> resolver,
                                        std::function<std::string(int64_t)> formatter,
                                        std::function<std::string()> now) {
    resolveVariable = std::move(resolver);
    formatTime = std::move(formatter);
    currentTime = std::move(now);
}

}  // namespace quorvane
