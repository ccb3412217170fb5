// MonitorPart: the world's side of the monitor screens and the options dialog. It carries
// out the monitor statements and functions (starting and stopping the running screen,
// its elements, pointer and lists, the monitor codes the host reads), draws a screen or
// the dialog's credits into the world's picture, and is the glue between the options
// dialog and the world: the action texts the dialog hands back, the automatic difficulty
// choice, the settings, language, volumes, gamma and the version line. One World holds
// one MonitorPart as `world.monitors`, made with the world and gone with it; the running
// screen and the dialog themselves stay the world's observed fields (`world.monitor()`,
// `world.options()`), since setting them carries the readable-text flag into them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/monitor/Settings.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"
#include "core/script/ScriptValue.h"
#include "core/world/WorldRecords.h"

namespace quorvane {

class World;
class HiResPack;      // a high-resolution art pack
class MonitorScreen;  // see core/monitor/MonitorScreen.h
class Options;        // see core/monitor/Options.h
class ScriptProcess;  // see core/script/ScriptProcess.h

class MonitorPart {
public:
    explicit MonitorPart(World& world) : world(world) {}
    MonitorPart(const MonitorPart&) = delete;
    MonitorPart& operator=(const MonitorPart&) = delete;

    World& world;

    // The MON_CODE, MON_DESTROYOPTIONS and MON_SIMULATE statements run, in order.
    const std::vector<MonitorCode>& monitorCodes() const { return monitorCodes_; }
    // Every action text of the options dialog carried out, with its tick.
    const std::vector<OptionAction>& optionActions() const { return optionActions_; }

    // ---- Monitor statements and functions (WorldMonitor.cpp) ----

    void cmdMonitor(const std::string& name, const std::vector<ScriptValue>& args, ScriptProcess& process);
    // Makes and installs a running monitor; warns and keeps the old one when it fails.
    void startMonitor(const std::string& name);
    // MON_LISTGETINDEX and MON_INVITEMFRAME.
    int64_t monitorListIndex(const std::vector<ScriptValue>& args) const;
    int64_t monitorItemFrame(const std::vector<ScriptValue>& args) const;
    // Ticks as the monitors show times: days, "-", hours and minutes ("3-0405").
    static std::string formatMonitorTime(int64_t ticks);

    // ---- A monitor screen in the world's picture (WorldMonitorView.cpp) ----

    // The screen over an optional underlay; without a screen the underlay (or nothing).
    void drawMonitorScreen(MonitorScreen* screen, Framebuffer& into, const Framebuffer* underlay);
    void drawMonitorScreenHiRes(MonitorScreen* screen, HiResFrame& into, HiResPack& pack,
                                const Framebuffer* underlay, const HiResFrame* underlayHi);

    // ---- The options dialog's glue (WorldOptions.cpp) ----

    // The options dialog's credits page over the picture behind the dialog.
    void drawCredits(Options& dialog, Framebuffer& into);
    void configureSettings(std::shared_ptr<Settings> settings);
    int64_t creditsState() const;
    void chooseDefaultDifficulty();
    // Logs an action text of the options dialog and carries it out; gives it back.
    std::optional<std::string> recordOptionAction(const std::optional<std::string>& action);
    void setLanguage(const std::string& letter);
    void applyAudio(int64_t sfx, int64_t music);
    void adjustGamma(int64_t step);
    // Shows the game's version line as a minor subtitle.
    void showVersion();
    static const std::string& versionLine();

private:
    std::vector<MonitorCode> monitorCodes_;
    std::vector<OptionAction> optionActions_;
};

}  // namespace quorvane
