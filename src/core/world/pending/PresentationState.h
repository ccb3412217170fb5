// Waiting for the picture code: the world's screen-effect state (PresentationState)
// and its movie show and script keyboard state (ShowState), with the values a new
// world starts with, the movie player reduced to whether it runs, and the art of a
// full-screen picture. The statements and per-tick steps that change them, and decoding
// and showing movies, come with the picture code.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/CAMImage.h"

namespace quorvane {

class ScriptProcess;  // see core/script/ScriptProcess.h

// A loaded movie show. Decoding and showing its frames come with the picture code; the
// world reads whether it runs and whether it is armed to advance.
class FlicPlayer {
public:
    bool running = false;
    bool armed = false;
};

// The art of a full-screen picture: the file's palette, its key in a high-resolution
// pack, and its first frame.
struct PictureArt {
    Bytes palette;
    std::string path;
    CAMFrame frame;

    bool operator==(const PictureArt&) const = default;
};

// Brightness applied to the palette: a level 0 to 256 (256 = full), or black.
struct PaletteFade {
    enum class Case { scale, black };
    Case kind = Case::scale;
    int64_t level = 0;  // of `scale` only

    static PaletteFade scale(int64_t level) { return {Case::scale, level}; }
    static PaletteFade black() { return {Case::black, 0}; }

    // Same case and, for `scale`, the same level.
    friend bool operator==(const PaletteFade& a, const PaletteFade& b) {
        return a.kind == b.kind && (a.kind == Case::black || a.level == b.level);
    }
};

struct PresentationState {
    int64_t palState = 0;  // 0 shown, 1 fading down, 2 hidden, 3 fading up
    std::optional<PaletteFade> fade;            // none: full brightness
    std::optional<std::vector<int64_t>> installed;  // six-bit levels last compared
    std::optional<int64_t> fadeHandle;
    std::vector<int64_t> cp{0, 0, 0};  // CHANGEPALETTE offsets, red, green, blue
    int64_t cpTicks = 0;
    std::optional<int64_t> cpAge;
    int64_t rumbleAmp = 0;
    int64_t rumbleX = 0;
    int64_t rumbleY = 0;
    int64_t rumbleVX = 0;
    int64_t rumbleVY = 0;
    int64_t rumbleXP = 0;
    int64_t rumbleYP = 0;
    int64_t rumbleSeed = 0;

    bool operator==(const PresentationState&) const = default;
};

struct QueuedKey {
    int64_t scan = 0;
    int64_t mods = 0;

    bool operator==(const QueuedKey&) const = default;
};

struct ShowState {
    std::shared_ptr<FlicPlayer> flic;  // the loaded show, or null
    int64_t clock = 0;                 // +2 a tick while a show is loaded
    bool frozen = false;
    std::vector<std::shared_ptr<ScriptProcess>> freezeMarks;
    int64_t freezeTick = 0;
    std::optional<int64_t> frozenSince;
    int64_t frozenTicks = 0;
    std::optional<std::string> keyHook;
    std::shared_ptr<ScriptProcess> keyHookProc;
    std::string keyHookOwner = "level";
    std::vector<QueuedKey> keyQueue;
    std::optional<std::map<std::string, std::string>> installOpt;
};

}  // namespace quorvane
