// MonitorScreen: construction from the screen's CAM file, the elements' boxes and
// styles, the lookups by name and by point, the pointer image, and the language of the
// screen's texts (the choice of a text's variant and the re-localisation of every text
// and list when the language changes).
#include "core/monitor/MonitorScreen.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include "core/formats/LRUCache.h"

namespace quorvane {

namespace {

// The frames that count for a box and a hit: from index 1 on, wider than 1 pixel.
bool usable(const CAMFrame& frame) { return frame.width > 1; }

// The element kind of an upper-cased name: its fourth character; '?' for shorter
// names, and for a fourth character outside ASCII, which names no kind either.
char kindOf(std::string_view name) {
    const std::u32string points = codePoints(name);
    if (points.size() < 4 || points[3] >= 0x80) return '?';
    return char(points[3]);
}

// The first non-empty run of characters between slashes: a variant ends at the next
// "/", and empty pieces are passed over.
std::string firstPiece(std::string_view rest) {
    const size_t start = rest.find_first_not_of('/');
    if (start == std::string_view::npos) return {};
    const size_t end = rest.find('/', start);
    return std::string(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// A pointer file's first image: its name upper-cased (empty when the file has no
// image) and its frames (empty when it has none or they do not decode).
struct DecodedPointer {
    std::string entry;
    SharedFrames frames;
    std::optional<std::string> problem;  // what is wrong with the file, when something is
};

// Every screen sets a pointer, most of them the same POINTER.CAM: the decoded pointers
// are kept for the whole process under the files' bytes (so a file of other content at
// the same path is its own entry), within a budget far above any pointer's few frames
// of a few hundred pixels. A file that is not a CAM file has no image.
DecodedPointer decodedPointer(const Bytes& data) {
    static std::mutex lock;
    static LRUCache<Bytes, DecodedPointer> cache(int64_t(4) << 20);
    const std::lock_guard<std::mutex> guard(lock);
    if (const DecodedPointer* found = cache.find(data)) return *found;
    DecodedPointer made;
    try {
        const CAMFile file(data);
        if (file.images.empty()) made.problem = "no images";
        if (!file.images.empty()) {
            made.entry = pyUpper(file.images.front().name);
            try {
                made.frames = file.frames(file.images.front());
            } catch (const std::exception& failure) {
                made.frames.clear();
                made.problem = failure.what();
            }
        }
    } catch (const std::exception& failure) {
        made = DecodedPointer{};
        made.problem = failure.what();
    }
    const int64_t bytes = 2 * int64_t(data.size()) + (made.frames.list() ? CAMImage::decodedBytes(*made.frames.list()) : 0);
    cache.insert(data, made, bytes + 256);
    return made;
}

}  // namespace

std::optional<MonitorScreen::State> MonitorScreen::state(int64_t value) {
    if (value < 0 || value > 5) return std::nullopt;
    return State(value);
}

MonitorScreen::State MonitorScreen::scriptState(int64_t number) {
    if (number == 0) return State::normal;
    // number - 1 would overflow for the smallest number; anything below 1 is invisible.
    if (number < 1) return State::invisible;
    return State(std::min<int64_t>(number - 1, 5));
}

MonitorScreen::Element::Element(std::string_view named, SharedFrames images)
    : name(pyUpper(named)), frames(std::move(images)), kind(kindOf(name)) {
    const CAMFrame* first = nullptr;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (!usable(frames[i])) continue;
        if (!first) {
            first = &frames[i];
            x = -int64_t(first->hotX);
            y = -int64_t(first->hotY);
        }
        width = std::max<int64_t>(width, frames[i].width);
        height = std::max<int64_t>(height, frames[i].height);
    }
    // A style needs the five colours and the font number: at least 7 pixels.
    if (first && (kind == 'L' || kind == 'T') && int64_t(first->width) * first->height >= 7 &&
        first->pixels.size() >= 6) {
        style = TextStyle{std::vector<uint8_t>(first->pixels.begin(), first->pixels.begin() + 5), first->pixels[5]};
    }
}

bool MonitorScreen::Element::hit(int64_t px, int64_t py) const {
    for (size_t i = 1; i < frames.size(); ++i) {
        const CAMFrame& f = frames[i];
        if (!usable(f)) continue;
        const int64_t left = -int64_t(f.hotX);
        const int64_t top = -int64_t(f.hotY);
        if (px >= left && px < left + f.width && py >= top && py < top + f.height) return true;
    }
    return false;
}

bool MonitorScreen::Element::contains(int64_t px, int64_t py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
}

uint8_t MonitorScreen::Element::colour(State of) const {
    if (!style || style->colours.size() < 5) return 0;
    const int64_t value = int64_t(of);
    return style->colours[size_t(value <= 1 ? 0 : value - 1)];
}

std::shared_ptr<MonitorScreen> MonitorScreen::open(std::string_view named, GameFolder folder) {
    auto screen = std::make_shared<MonitorScreen>(named, std::move(folder));
    screen->load();
    return screen;
}

void MonitorScreen::load() {
    const std::string path = "MONITORS/" + name + ".CAM";
    Bytes bytes = game.read(path);  // its failure names the file
    try {
        load(std::move(bytes));
    } catch (const FormatError& failure) {
        throw FormatError(path + ": " + failure.what());
    }
}

void MonitorScreen::load(Bytes bytes) {
    const CAMFile file(std::move(bytes));
    palette = file.palette;
    // An entry listed many times is decoded once, and the elements share the decoded
    // lists: the screen holds no more than the file's own limit.
    const auto decoded = file.allFrames();
    for (size_t i = 0; i < file.images.size(); ++i) {
        const FlexEntry& entry = file.images[i];
        // An entry of the screen's name without frames leaves the background to a later one.
        if (!background && caseInsensitiveEqual(entry.name, name)) {
            if (!decoded[i]->empty()) background = decoded[i]->front();
            continue;
        }
        auto made = std::make_shared<Element>(entry.name, SharedFrames(decoded[i]));
        order.push_back(made->name);
        elements[made->name] = std::move(made);
    }
    greyRamp = computeGreyRamp(palette);
    setPointer("");
}

std::shared_ptr<MonitorScreen::Element> MonitorScreen::element(std::string_view named) const {
    const auto found = elements.find(pyUpper(named));
    return found == elements.end() ? nullptr : found->second;
}

std::shared_ptr<MonitorScreen::Element> MonitorScreen::label(const Element& of) const {
    const std::u32string points = codePoints(of.name);
    return element(fromCodePoints(std::u32string_view(points).substr(0, 3)) + "L");
}

std::shared_ptr<MonitorScreen::Element> MonitorScreen::selectableButton(int64_t px, int64_t py) const {
    for (auto named = order.rbegin(); named != order.rend(); ++named) {
        const std::shared_ptr<Element> e = element(*named);
        if (e && e->kind == 'B' && e->active && e->state != State::disabled && e->hit(px, py)) return e;
    }
    return nullptr;
}

std::shared_ptr<MonitorScreen::Element> MonitorScreen::list(int64_t px, int64_t py) const {
    for (auto named = order.rbegin(); named != order.rend(); ++named) {
        const std::shared_ptr<Element> e = element(*named);
        if (e && e->kind == 'T' && e->active && e->selectable && e->contains(px, py)) return e;
    }
    return nullptr;
}

void MonitorScreen::setPointer(std::string_view named) {
    std::string file = named.empty() ? std::string("POINTER") : pyUpper(named);
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".CAM") == 0) file.resize(file.size() - 4);
    pointerCAM = file;
    pointerFrames.clear();
    pointerEntry.clear();
    const std::string path = "MONITORS/" + file + ".CAM";
    // No pointer, or a damaged one: the screen works without one, and says which file.
    const auto withPath = [&](const std::string& what) { return what.rfind(path, 0) == 0 ? what : path + ": " + what; };
    Bytes data;
    try {
        data = game.read(path);
    } catch (const std::exception& failure) {
        noteProblem(withPath(failure.what()));
        return;
    }
    const DecodedPointer pointerImage = decodedPointer(data);
    if (pointerImage.problem) noteProblem(withPath(*pointerImage.problem));
    pointerEntry = pointerImage.entry;
    pointerFrames = pointerImage.frames;
}

std::vector<std::string> MonitorScreen::takeProblems() { return std::exchange(problems_, {}); }

void MonitorScreen::noteProblem(std::string problem) {
    if (noted_.insert(problem).second) problems_.push_back(std::move(problem));
}

std::string MonitorScreen::variant(std::string_view text, std::string_view language) {
    const std::string own = "/" + std::string(language);
    size_t at = text.find(own);
    size_t markerSize = own.size();
    if (at == std::string_view::npos) {
        at = text.find("/E");
        markerSize = 2;
    }
    if (at != std::string_view::npos) return firstPiece(text.substr(at + markerSize));
    if (!text.empty() && text.front() == '/') {
        // A language marker of a language this text has no variant for: skip it.
        size_t pos = 0;
        for (int i = 0; i < 2 && pos < text.size(); ++i) nextCodePoint(text, pos);
        return firstPiece(text.substr(pos));
    }
    return firstPiece(text);
}

void MonitorScreen::setLanguage(std::string_view letter) {
    if (letter == language_) return;
    language_ = std::string(letter);
    texts.reset();
    relocalize();
}

void MonitorScreen::relocalize() {
    for (const std::string& named : order) {
        const std::shared_ptr<Element> e = element(named);
        if (!e) continue;
        if (e->raw) {
            e->text = variant(*e->raw, language_);
            if (e->kind == 'B') {
                if (const std::shared_ptr<Element> shown = label(*e)) shown->text = e->text;
            }
        }
        if (!e->sourceName) continue;
        const std::vector<Entry> fresh = entries(textRecords(*e->sourceName).value_or(std::string()));
        // The n-th shown entry of a key takes the new record's n-th entry of that key
        // (its last when it has fewer); a key the new record lacks keeps its entry.
        std::map<std::string, size_t> seen;
        for (Entry& shown : e->entries) {
            const size_t n = seen[shown.key]++;
            const Entry* replacement = nullptr;
            size_t count = 0;
            for (const Entry& candidate : fresh) {
                if (candidate.key != shown.key) continue;
                replacement = &candidate;
                if (count++ == n) break;
            }
            if (replacement) shown = *replacement;
        }
        e->source = fresh;
    }
}

}  // namespace quorvane
