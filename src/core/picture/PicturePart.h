// PicturePart: the world's picture and what is shown over and instead of it. It draws a
// redraw's screen (the camera view through the room's compositor, the full-screen
// picture, the movie, the caption, and the same at a high-resolution pack's scale),
// carries out the screen-effect statements (CHANGEPALETTE, RUMBLE, CAPTION, FADE) and
// applies them to a finished frame, runs the movie shows and the scripts' freeze, and
// holds the scripts' keyboard capture with its key hook and ADDKEY queue. One World holds
// one PicturePart as `world.picture`, made with the world and gone with it; it reaches the
// level, figures, cameras, settings and the other subsystems through that world.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/audio/AudioState.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"
#include "core/picture/PresentationState.h"
#include "core/script/ScriptValue.h"
#include "core/world/WorldRecords.h"

namespace quorvane {

class World;
class HiResPack;      // a high-resolution art pack
class ScriptProcess;  // see core/script/ScriptProcess.h

class PicturePart {
public:
    explicit PicturePart(World& world) : world(world) {}
    PicturePart(const PicturePart&) = delete;
    PicturePart& operator=(const PicturePart&) = delete;

    World& world;

    // The screen effects. Written also by the options dialog's gamma step and its opening,
    // a level change and the dispatch's pointer statements.
    PresentationState presentation;
    // The movie show, the freeze marks, the show clock and the scripts' key hook and key
    // queue. Written also by the tick (the clock), the options opening, saving and resuming.
    ShowState show;

    // ---- The world's picture (WorldView.cpp) ----

    using DrawInput = quorvane::DrawInput;
    // A playing movie, else the current camera's view.
    void render(Framebuffer& into);
    // One camera's view; black with an all-zero palette without a camera name, a room
    // picture or such a camera.
    void render(const std::optional<std::string>& camera, Framebuffer& into);
    // The view of camera `camera` (upper case), looked up in the level and then through
    // the level index; none without its room picture or camera.
    std::optional<DrawInput> drawInput(const std::string& camera);
    // The figure's mesh in its current (or held) pose, placed in the world; none without
    // a position or a pose.
    std::optional<std::vector<Vec3>> posed(const Figure& figure) const;
    // The root movement between frame `index` and the next that `fraction` has covered,
    // turned to the figure's heading.
    Vec3 subframeRoot(const Figure& figure, const std::vector<MotionFrame>& frames, int64_t index,
                      double fraction) const;
    // A monitor viewport's picture of a camera; null when its room picture does not exist.
    std::shared_ptr<Framebuffer> viewportFrame(const std::string& camera);
    // The whole screen picture of a redraw, before presentation effects: the options
    // dialog, a monitor screen, a movie, a full-screen picture or the camera view, with
    // the caption over the last three.
    void renderPresentation(Framebuffer& into);
    // The picture under the options dialog.
    Framebuffer optionsUnderlay();
    // The subtitle or caption to draw now: the newest running one (with subtitles off,
    // the newest running CAPTION).
    std::optional<SubtitleEvent> captionEvent() const;
    void drawCaption(Framebuffer& into) const;
    // The art of the full-screen picture shown in place of the camera view, if readable.
    std::optional<PictureArt> shownPictureArt() const;

    // ---- The same screen at a high-resolution pack's scale (WorldHiRes.cpp) ----

    // None where the shell is to show the 320 x 200 frame.
    std::optional<HiResFrame> hiResFrame(const Framebuffer& indexed, HiResPack& pack);
    // The same into a picture kept from redraw to redraw (its pixels reused); false for
    // none, `into` then unspecified.
    bool hiResFrame(const Framebuffer& indexed, HiResPack& pack, HiResFrame& into);
    std::optional<HiResFrame> optionsUnderlayHiRes(HiResPack& pack, std::span<const uint8_t> palette);
    bool roomHiRes(HiResPack& pack, std::span<const uint8_t> palette, HiResFrame& into);
    void drawCaptionHiRes(std::span<const uint8_t> palette, HiResFrame& into) const;

    // ---- Screen effects and captions (WorldPresentation.cpp) ----

    void cmdPresentation(const std::string& name, const std::vector<ScriptValue>& args, ScriptProcess& process);
    void cmdChangePalette(const std::vector<int64_t>& values);
    void cmdRumble(const std::vector<std::string>& words, const std::vector<int64_t>& nums);
    void cmdCaption(ScriptProcess& process, const std::vector<std::string>& words, const std::vector<int64_t>& nums);
    int64_t cmdFade(ScriptProcess& process, const std::vector<ScriptValue>& args);
    // A FADE UP or DOWN: the generator of its "Fade" pseudo-process, which moves the
    // fade level one step a tick from the tick after the fade began. A type of its own,
    // so that a save can read how far a running fade has come and a load can let it go on.
    struct FadeStep {
        std::weak_ptr<World*> world;
        int64_t handle = 0;  // its pseudo-process's
        int64_t steps = 20;  // 1 or more
        bool down = true;
        int64_t k = -1;      // the steps taken; -1 until its first run, which only sleeps

        std::optional<int64_t> operator()();
    };
    // Ages the timed palette offsets; once per tick.
    void stepPresentation();
    // Shake, palette cut and the shown palette, applied to a finished frame before it
    // is shown; the shake also to its high-resolution twin when one is given (the twin
    // is shown with the frame's palette).
    void applyPresentation(Framebuffer& frame, HiResFrame* hiRes = nullptr);
    // One step of the shake's random walk.
    void rumbleStep();
    // Whether the palette jumped since the last comparison (one black frame); keeps it.
    bool paletteCut(std::span<const uint8_t> palette);

    // ---- Movie shows, the script freeze and install options (WorldShow.cpp) ----

    void cmdShow(const std::string& name, const std::vector<ScriptValue>& args, ScriptProcess& process);
    int64_t cmdShowFunc(const std::string& name, const std::vector<ScriptValue>& args, ScriptProcess& process);
    // Loads SHOW/<NAME>.SHO as the show, loaded but not armed; warns when it cannot.
    void startFlic(const std::string& name);
    void cmdFreeze(ScriptProcess& process);
    void cmdThaw();
    int64_t cmdRunFlic(ScriptProcess& process, const std::vector<ScriptValue>& args);
    // One tick of a running, armed show: timed, or following its variable.
    void advanceFlic(FlicPlayer& flic);
    // The show's current frame over a black screen; black with a black palette before
    // its first frame.
    void renderFlic(const FlicPlayer& flic, Framebuffer& frame) const;
    bool isFrozen() const { return show.frozen; }
    // GETOPTDATA: an INSTALL.OPT value as a number (the language as its letter's code).
    int64_t installOption(const std::string& key);

    // ---- Script keyboard capture (WorldKeyboard.cpp) ----
    // The raw key entry, keyEvent, is World's (an input entry point); it hands captured
    // keys to runKeyHook.

    // CAPTUREKEYBOARD and RELEASEKEYBOARD.
    void cmdCaptureKeyboard(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void cmdReleaseKeyboard();
    // The keys ADDKEY queued, delivered once a tick.
    void drainKeys();
    // ADDKEY: queues a key for the next tick from the statement's numbers.
    void queueScriptKey(const std::vector<int64_t>& numbers);
    // Starts the key hook for a captured key, ending the one still busy.
    void runKeyHook(int64_t scan, int64_t mods);

    // ---- Its piece of a save (PictureSave.cpp) ----

    // What this part holds that the DOS files of a save do not keep, as a JSON object:
    // the engine's own member of a save keeps it under "picture". Ticks in it are the
    // script machine's, which a loaded game carries on from.
    nlohmann::json savePiece() const;
    // Lays a piece that `savePiece` wrote over a game just restored from the DOS files,
    // after its figures, items and processes stand. Throws nlohmann::json::exception for
    // a piece of the wrong form; every value is read before any is laid, so the part is
    // then as it was.
    void restorePiece(const nlohmann::json& piece);
};

}  // namespace quorvane
