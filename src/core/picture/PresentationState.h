// The world's state of what is shown over and instead of the room: the screen effects
// (PresentationState: palette offsets, fades, shake, the palette-cut memory) and the
// movie show with the script freeze (ShowState, FlicPlayer). The statements that change
// them live in WorldPresentation.cpp and WorldShow.cpp; the pure picture functions in
// Presentation.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/CAMImage.h"
#include "core/formats/Flic.h"

namespace quorvane {

class ScriptProcess;  // see core/script/ScriptProcess.h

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
    int64_t rumbleAmp = 0;  // 0 off, 1 to 127 a random walk, else fixed offsets
    int64_t rumbleX = 0;
    int64_t rumbleY = 0;
    int64_t rumbleVX = 0;
    int64_t rumbleVY = 0;
    int64_t rumbleXP = 0;   // horizontal offset of the alternate rows
    int64_t rumbleYP = 0;
    int64_t rumbleSeed = 0; // the shake generator's 32-bit state

    bool operator==(const PresentationState&) const = default;
};

// A loaded movie show: the whole file (so that it can be decoded again from the start),
// its decoder, the timing on the show clock and the last decoded frame. Made by
// STARTFLIC, held by the world's ShowState (shared, so that a caller keeps it alive
// while a statement replaces it) and dropped by STOPFLIC or the next STARTFLIC.
class FlicPlayer {
public:
    // Throws FormatError when the decoder refuses the movie.
    FlicPlayer(std::string name, Bytes data);
    FlicPlayer(const FlicPlayer&) = delete;
    FlicPlayer& operator=(const FlicPlayer&) = delete;

    std::string name;                        // upper-cased
    std::shared_ptr<const Bytes> data;
    std::unique_ptr<FlicDecoder> decoder;    // positioned after the last decoded frame
    int64_t interval = 2;                    // show-clock units between frames
    std::optional<int64_t> last;             // show-clock time the last frame was due
    int64_t index = 0;                       // frames decoded so far
    int64_t limit = 0;                       // 0: no limit
    std::optional<std::string> variable;     // lower-case global that selects the frame
    bool running = true;
    bool armed = false;
    std::optional<int64_t> mark;             // the loop mark
    std::optional<FlicFrame> frame;          // the last decoded frame

    // Decodes the next frame; a decoding failure or the movie's end keeps the last
    // frame. `index` grows in every case.
    void draw();
    // Starts the movie again and decodes `frames` frames; timing and state flags stay.
    void rewind(int64_t frames);
    int64_t frameCount() const { return decoder->frameCount(); }
};

// A key queued by ADDKEY, delivered on the next tick.
struct QueuedKey {
    int64_t scan = 0;
    int64_t mods = 0;

    bool operator==(const QueuedKey&) const = default;
};

struct ShowState {
    std::shared_ptr<FlicPlayer> flic;  // the loaded show, or null
    int64_t clock = 0;                 // +2 a tick while a show is loaded
    bool frozen = false;
    std::vector<std::shared_ptr<ScriptProcess>> freezeMarks;  // suspended by FREEZE, for THAW
    std::vector<int64_t> freezeMarkTicks;  // the machine's tick each mark was suspended at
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
