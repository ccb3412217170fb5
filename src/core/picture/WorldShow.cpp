// The world's movie shows and script freeze. STARTFLIC loads SHOW/<NAME>.SHO as a show
// that runs but is not armed (a black picture); RUNFLIC arms it with a frame limit, an
// optional variable to follow and a script block spawned as a scene process. Each tick
// the world advances the show clock by two and, for a running armed show, advanceFlic
// decodes at most one frame when the next is due on the clock, or every frame up to the
// one the variable names. A show stops running at its end or limit; the machine then
// ends its scene processes. FREEZE suspends every other script process and THAW resumes
// them with the time their waits had left; the frozen periods are kept out of the
// world's frozen-free time. GETOPTDATA reads the game's INSTALL.OPT once per world.
#include <algorithm>

#include "core/formats/FormatError.h"
#include "core/monitor/InstallOptions.h"
#include "core/picture/Framebuffer.h"
#include "core/text/Text.h"
#include "core/picture/PicturePart.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;


bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x1C || c == 0x1D ||
           c == 0x1E || c == 0x1F || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// An install option's value as the scripts read it: quotes off both ends, the first
// piece between commas and white space, its leading digits as a number or else the
// code of its first character.
int64_t optionNumber(const std::string& value) {
    std::u32string v = codePoints(value);
    const size_t first = v.find_first_not_of(U'"');
    if (first == std::u32string::npos) return 0;
    v = v.substr(first, v.find_last_not_of(U'"') - first + 1);
    const auto start = std::find_if(v.begin(), v.end(), [](char32_t c) { return c != U',' && !isSpace(c); });
    if (start == v.end()) return 0;
    const char32_t c = *start;
    if (c < U'0' || c > U'9') return int64_t(c);
    int64_t number = 0;
    for (auto it = start; it != v.end() && *it >= U'0' && *it <= U'9'; ++it) {
        const int64_t digit = int64_t(*it - U'0');
        if (number > (INT64_MAX - digit) / 10) return 0;
        number = number * 10 + digit;
    }
    return number;
}

}  // namespace

void PicturePart::cmdShow(const std::string& name, const Args& args, ScriptProcess& process) {
    const World::WordsAndNumbers w = World::wordsAndNumbers(args);
    if (name == "STARTFLIC") {
        startFlic(w.words.empty() ? std::string() : w.words[0]);
    } else if (name == "STOPFLIC") {
        show.flic.reset();
    } else if (name == "SETFLICRATE") {
        if (show.flic) show.flic->interval = unsigned16(w.num(0));
    } else if (name == "FLICLOOP") {
        if (!show.flic) return;
        FlicPlayer& flic = *show.flic;
        if (!w.words.empty() && w.words[0] == "MARK") {
            flic.mark = flic.index;
        } else if (flic.mark) {
            flic.rewind(*flic.mark);
        }
    } else if (name == "FREEZE") {
        cmdFreeze(process);
    } else if (name == "THAW") {
        cmdThaw();
    } else if (name == "ADDKEY") {
        queueScriptKey(w.nums);
    }
    // MENU and UNMENU are accepted and do nothing.
}

int64_t PicturePart::cmdShowFunc(const std::string& name, const Args& args, ScriptProcess& process) {
    if (name == "RUNFLIC") return cmdRunFlic(process, args);
    const World::WordsAndNumbers w = World::wordsAndNumbers(args);
    if (name == "WASALTPRESSED") return (w.num(0) & 0xC0) != 0 ? 1 : 0;
    if (name == "CREDITSSTATE") return world.monitors.creditsState();
    if (name == "GETOPTDATA") return installOption(w.words.empty() ? std::string() : w.words[0]);
    return 0;  // PLAYFLIC
}

void PicturePart::startFlic(const std::string& name) {
    show.flic.reset();
    const std::string file = "SHOW/" + pyUpper(name) + ".SHO";
    std::string why = "not found";
    try {
        if (world.resources->game().resolve(file)) {
            show.flic = std::make_shared<FlicPlayer>(pyUpper(name), world.resources->game().read(file));
            return;
        }
    } catch (const std::exception& failure) {
        // Unreadable or refused by the decoder: no show, and the warning below.
        why = failure.what();
    }
    world.warn("STARTFLIC " + name + ": cannot open " + file + ": " + why);
}

void PicturePart::cmdFreeze(ScriptProcess& process) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    const int64_t now = machine ? machine->tick : 0;
    if (machine) {
        // A FREEZE before the THAW adds its processes to the marks already held, so
        // that one THAW resumes everything the freezes suspended.
        for (const ScriptProcessPtr& p : machine->processes()) {
            if (p.get() == &process || p->suspended || p->gen || p->done) continue;
            p->suspended = true;
            show.freezeMarks.push_back(p);
            show.freezeMarkTicks.push_back(now);
        }
    }
    show.frozen = true;
    show.freezeTick = now;
    if (!show.frozenSince) show.frozenSince = now;
}

void PicturePart::cmdThaw() {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    const int64_t now = machine ? machine->tick : 0;
    for (size_t i = 0; i < show.freezeMarks.size(); ++i) {
        ScriptProcess& p = *show.freezeMarks[i];
        if (p.done || !p.suspended) continue;
        p.suspended = false;
        // Each process waits on from when its own freeze began.
        const int64_t since = i < show.freezeMarkTicks.size() ? show.freezeMarkTicks[i] : show.freezeTick;
        const int64_t d = now - since;
        if (p.wake > since) p.wake += d;
        if (p.origin) *p.origin += d;
    }
    show.freezeMarks.clear();
    show.freezeMarkTicks.clear();
    show.frozen = false;
    if (show.frozenSince) {
        show.frozenTicks += now - *show.frozenSince;
        show.frozenSince.reset();
    }
}

int64_t PicturePart::cmdRunFlic(ScriptProcess& process, const Args& args) {
    const World::WordsAndNumbers w = World::wordsAndNumbers(args);
    const std::string block = w.words.empty() ? std::string() : pyUpper(w.words[0]);
    if (show.flic) {
        FlicPlayer& flic = *show.flic;
        flic.limit = unsigned16(w.num(0));
        flic.variable = w.words.size() >= 2 ? std::optional<std::string>(pyLower(w.words[1])) : std::nullopt;
        flic.last.reset();
        flic.running = true;
        flic.armed = true;
    }
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return 0;
    if (machine->blocks.count(block) == 0) return machine->timedHandle(1, "level");
    const ScriptContext context{process.curFig, process.curItem, process.owner};
    const ScriptProcessPtr spawned = machine->spawn(std::string_view(block), {}, context, false, process.owner);
    if (!spawned) return 0;
    spawned->scene = true;
    if (show.flic) machine->run(*spawned);
    return spawned->handle;
}

void PicturePart::advanceFlic(FlicPlayer& flic) {
    if (!flic.variable) {
        if (!flic.last) flic.last = show.clock - flic.interval;
        if (show.clock < *flic.last + flic.interval) return;
        if (flic.index >= flic.frameCount() || (flic.limit != 0 && flic.index >= flic.limit)) {
            flic.running = false;
            return;
        }
        flic.draw();
        *flic.last += flic.interval;
        return;
    }
    int64_t target = 0;
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        const auto it = machine->globals.find(*flic.variable);
        if (it != machine->globals.end() && it->second.isInt()) target = it->second.asInt();
    }
    // Catches up to the variable's frame in one tick; a variable that goes back keeps
    // the frame where it is.
    while (flic.index <= target && flic.index < flic.frameCount() && (flic.limit == 0 || flic.index < flic.limit)) {
        flic.draw();
    }
    if (flic.limit != 0 && flic.index >= flic.limit) flic.running = false;
}

void PicturePart::renderFlic(const FlicPlayer& flic, Framebuffer& frame) const {
    frame.clear(0);
    if (!flic.frame) {
        frame.palette.fill(0);
        return;
    }
    const FlicFrame& shown = *flic.frame;
    for (size_t i = 0; i < frame.palette.size() && i < shown.palette.size(); ++i) {
        frame.palette[i] = uint8_t(int64_t(shown.palette[i] / 4) * 255 / 63);
    }
    const int64_t width = flic.decoder->width(), height = flic.decoder->height();
    const int64_t rows = std::min<int64_t>(height, Framebuffer::height);
    const int64_t columns = std::min<int64_t>(width, Framebuffer::width);
    for (int64_t y = 0; y < rows; ++y) {
        const size_t from = size_t(y * width);
        if (from + size_t(columns) > shown.pixels.size()) break;
        std::copy_n(shown.pixels.begin() + ptrdiff_t(from), columns, frame.pixels.begin() + y * Framebuffer::width);
    }
}

int64_t PicturePart::installOption(const std::string& key) {
    const std::string k = pyLower(key);
    if (k == "language") {
        const std::string& language = world.settings->language;
        size_t pos = 0;
        return language.empty() ? 0 : int64_t(nextCodePoint(language, pos));
    }
    if (!show.installOpt) {
        const std::optional<std::string> text = readInstallOpt(world.resources->game());
        show.installOpt = text ? Settings::parseInstallOpt(*text) : std::map<std::string, std::string>{};
    }
    const auto it = show.installOpt->find(k);
    return it == show.installOpt->end() ? 0 : optionNumber(it->second);
}

}  // namespace quorvane
