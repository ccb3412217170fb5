// The world's screen effects and captions. During the script tick the statements only
// change state: CHANGEPALETTE sets channel offsets for a time, FADE starts a pseudo-process
// that moves the fade level one step a tick, RUMBLE starts, changes or stops the shake,
// CAPTION formats its text and shows it as a subtitle. Once per tick stepPresentation
// ages the palette offsets. Nothing is drawn until the shell hands a finished frame to
// applyPresentation, which shakes it (advancing the shake's walk once per shaken
// frame), blacks out one frame when the palette jumped, and otherwise installs the
// palette as shown with gamma, offsets and fade.
#include <algorithm>
#include <cstdlib>

#include "core/picture/Framebuffer.h"
#include "core/picture/Presentation.h"
#include "core/text/Text.h"
#include "core/picture/PicturePart.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

// The widths the DOS engine kept its statement numbers in.
int64_t signed16(int64_t v) { return int64_t(int16_t(uint16_t(uint64_t(v)))); }
int64_t signed8(int64_t v) { return int64_t(int8_t(uint8_t(uint64_t(v)))); }

// The palette index of the darkest colour, the lowest index on a tie: the shake
// uncovers rows in it.
uint8_t darkestColour(const std::array<uint8_t, 768>& palette) {
    int64_t best = 0, bestValue = INT64_MAX;
    for (int64_t i = 0; i < 256; ++i) {
        const int64_t r = palette[size_t(3 * i)], g = palette[size_t(3 * i + 1)], b = palette[size_t(3 * i + 2)];
        const int64_t value = r * r + g * g + b * b;
        if (value < bestValue) {
            best = i;
            bestValue = value;
        }
    }
    return uint8_t(best);
}

// The shake generator: s * 65539 + 1 modulo 2^32.
uint32_t nextSeed(uint32_t s) { return s * 65539u + 1u; }

}  // namespace

World::WordsAndNumbers World::wordsAndNumbers(const Args& args) {
    WordsAndNumbers out;
    const auto take = [&out](const ScriptValue& v) {
        if (v.isStr()) out.words.push_back(v.asStr());
        if (v.isInt()) out.nums.push_back(v.asInt());
    };
    for (const ScriptValue& arg : args) {
        if (arg.isList()) {
            for (const ScriptValue& item : arg.asList()) take(item);
        } else {
            take(arg);
        }
    }
    return out;
}

void PicturePart::cmdPresentation(const std::string& name, const Args& args, ScriptProcess& process) {
    const World::WordsAndNumbers w = World::wordsAndNumbers(args);
    if (name == "CHANGEPALETTE") {
        cmdChangePalette({w.num(0), w.num(1), w.num(2), w.num(3)});
    } else if (name == "RUMBLE") {
        cmdRumble(w.words, w.nums);
    } else if (name == "CAPTION") {
        cmdCaption(process, w.words, w.nums);
    } else if (name == "SET_PTR_MOVEMENT") {
        if (world.monitor()) world.monitor()->pointerMovement = {unsigned16(w.num(0)), unsigned16(w.num(1))};
    } else if (name == "SET_PTR_PRESS_TIME") {
        if (world.monitor()) {
            world.monitor()->pointerPressTime = {unsigned16(w.num(0)), unsigned16(w.num(1)), unsigned16(w.num(2))};
        }
    }
}

void PicturePart::cmdChangePalette(const std::vector<int64_t>& values) {
    const auto at = [&values](size_t i) { return i < values.size() ? signed16(values[i]) : 0; };
    presentation.cp = {at(0), at(1), at(2)};
    presentation.cpTicks = at(3);
    presentation.cpAge.reset();
}

void PicturePart::cmdRumble(const std::vector<std::string>& words, const std::vector<int64_t>& nums) {
    PresentationState& p = presentation;
    const auto num = [&nums](size_t i) { return i < nums.size() ? nums[i] : 0; };
    if (!words.empty() && pyUpper(words[0]) == "MOVE") {
        const int64_t x = signed8(num(0)), y = signed8(num(1)), xp = signed8(num(2)), yp = signed8(num(3));
        if (x == 0 && y == 0 && xp == 0 && yp == 0) {
            p.rumbleAmp = 0;
            return;
        }
        p.rumbleAmp = -1;
        p.rumbleX = x;
        p.rumbleY = y;
        p.rumbleXP = xp;
        p.rumbleYP = yp;
    } else if (!nums.empty() && uint32_t(uint64_t(nums[0])) != 0) {
        // A new amplitude continues the walk where it is.
        p.rumbleAmp = signed8(nums[0]);
    } else {
        p.rumbleAmp = 0;
        p.rumbleX = 0;
        p.rumbleY = 0;
        p.rumbleVX = 0;
        p.rumbleVY = 0;
    }
}

void PicturePart::cmdCaption(ScriptProcess& process, const std::vector<std::string>& words,
                       const std::vector<int64_t>& nums) {
    if (words.empty() || words[0].empty()) {
        world.warn("CAPTION: needs a string (error 0x2e)");
        return;
    }
    std::string text = Presentation::sprintf16(words[0], nums);
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    int64_t handle = 0;
    if (machine && codePointLength(text) <= 350) {
        text = Presentation::captionText(text, world.settings->language);
        const auto ticks = int64_t((7 * codePointLength(text) + 1) / 2);
        handle = world.audio.subtitle({ScriptValue(int64_t(-1)), ScriptValue(int64_t(117)),
                                       ScriptValue(int64_t(255)), ScriptValue(text)},
                                      false, ticks);
        if (handle != 0) world.audio.captionHandles.insert(handle);
    }
    if (words.size() < 2 || words[1].empty()) return;
    if (pyUpper(words[1]) != "PAUSE") {
        world.warn("CAPTION: unexpected word " + words[1] + " (error 0x127)");
    } else if (handle != 0) {
        process.waitPred = world.captionWait(handle);
        process.waitKind = ScriptProcess::WaitKind::statement;
        process.waitSubject = ScriptProcess::WaitSubject{"caption", std::string(), [handle] { return handle; }};
    }
}

int64_t PicturePart::cmdFade(ScriptProcess& process, const Args& args) {
    (void)process;
    const World::WordsAndNumbers w = World::wordsAndNumbers(args);
    const std::string fadeWord = w.words.empty() ? std::string() : pyUpper(w.words[0]);
    if (fadeWord == "HIDE") {
        presentation.fade = PaletteFade::black();
        presentation.palState = 2;
        return 0;
    }
    if (fadeWord == "SHOW") {
        presentation.fade.reset();
        presentation.palState = 0;
        return 0;
    }
    if (fadeWord != "UP" && fadeWord != "DOWN") {
        world.warn("FADE " + (w.words.empty() ? std::string("(no word)") : fadeWord) +
             ": needs HIDE, SHOW, UP or DOWN (error 0x69)");
        return 0;
    }
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return 0;
    const bool down = fadeWord == "DOWN";
    const int64_t state = presentation.palState;
    if (down ? (state == 1 || state == 2) : (state == 0 || state == 3)) return 0;
    const int64_t steps = unsigned16(w.num(0)) == 0 ? 20 : unsigned16(w.num(0));
    presentation.palState = down ? 1 : 3;
    // The machine runs a new pseudo-process at once; the fade's first step is due on
    // the next tick, so that first run only sleeps.
    const int64_t handle = machine->nextHandle;
    presentation.fadeHandle = handle;
    machine->nativeGenerator("Fade", "level", FadeStep{world.lifeline, handle, steps, down});
    return handle;
}

std::optional<int64_t> PicturePart::FadeStep::operator()() {
    const std::shared_ptr<World*> alive = world.lock();
    if (!alive) return std::nullopt;
    k += 1;
    if (k == 0) return 1;
    PresentationState& p = (*alive)->picture.presentation;
    const int64_t level = down ? (steps - k) * 256 / steps : k * 256 / steps;
    // A HIDE during a fade up keeps the picture black until the fade ends.
    if (p.fadeHandle == handle && !(!down && p.palState == 2)) p.fade = PaletteFade::scale(level);
    if (k < steps) return 1;
    if (down) {
        p.palState = 2;
    } else {
        p.fade.reset();
        p.palState = 0;
    }
    return std::nullopt;
}

void PicturePart::stepPresentation() {
    PresentationState& p = presentation;
    if (p.cpTicks <= 0) return;
    p.cpAge = p.cpAge.value_or(-1) + 1;
    if (*p.cpAge >= p.cpTicks) {
        p.cp = {0, 0, 0};
        p.cpTicks = 0;
        p.cpAge.reset();
    }
}

void PicturePart::rumbleStep() {
    PresentationState& p = presentation;
    const int64_t a = p.rumbleAmp;
    if (a < 1 || a > 127) return;
    p.rumbleXP = p.rumbleX;
    p.rumbleYP = p.rumbleY;
    // A spring back to the centre, and a random kick of one each way.
    int64_t vx = p.rumbleVX - p.rumbleX / 2;
    int64_t vy = p.rumbleVY - p.rumbleY / 2;
    const uint32_t first = nextSeed(uint32_t(uint64_t(p.rumbleSeed)));
    const uint32_t second = nextSeed(first);
    vx += (first & 0x10000u) != 0 ? 1 : -1;
    vy += (second & 0x10000u) != 0 ? 1 : -1;
    p.rumbleSeed = int64_t(second);
    p.rumbleVX = std::clamp(vx, -a, a);
    p.rumbleVY = std::clamp(vy, -a, a);
    p.rumbleX += p.rumbleVX;
    p.rumbleY += p.rumbleVY;
}

bool PicturePart::paletteCut(std::span<const uint8_t> palette) {
    PresentationState& p = presentation;
    if (p.palState != 0 || palette.size() < 768) return false;
    std::vector<int64_t> levels(768);
    for (size_t i = 0; i < 768; ++i) levels[i] = (63 * int64_t(palette[i]) + 127) / 255;
    bool cut = false;
    if (p.installed && p.installed->size() >= 768) {
        const std::vector<int64_t>& old = *p.installed;
        // Colour 255 is not compared.
        for (size_t c = 0; c < 255 && !cut; ++c) {
            int64_t change = 0;
            for (size_t k = 0; k < 3; ++k) change += std::llabs(levels[3 * c + k] - old[3 * c + k]);
            cut = change >= 13;
        }
    }
    p.installed = std::move(levels);
    return cut;
}

void PicturePart::applyPresentation(Framebuffer& frame, HiResFrame* hiRes) {
    const bool dialogShows = world.options() && !world.options()->closed && !world.options()->resumed;
    if (!dialogShows && !show.frozen && presentation.rumbleAmp != 0) {
        const uint8_t fill = darkestColour(frame.palette);
        const std::vector<uint8_t> shifted =
            Presentation::shiftFrame(frame.pixels, Framebuffer::width, Framebuffer::height, presentation.rumbleX,
                                     presentation.rumbleY, presentation.rumbleXP, fill);
        std::copy(shifted.begin(), shifted.end(), frame.pixels.begin());
        if (hiRes) hiRes->shift(int(presentation.rumbleX), int(presentation.rumbleY), int(presentation.rumbleXP), fill);
        rumbleStep();
    }
    if (paletteCut(frame.palette)) {
        frame.palette.fill(0);
        return;
    }
    const std::vector<uint8_t> shown =
        Presentation::palette(frame.palette, world.gamma, presentation.cp, presentation.fade);
    std::copy(shown.begin(), shown.end(), frame.palette.begin());
}

}  // namespace quorvane
