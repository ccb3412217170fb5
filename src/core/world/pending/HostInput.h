// Waiting for player control and the host's input router: the game's key actions
// (KeyAction) and the input surface the host drives (GameInput), which World adopts.
// The key tables and the world's input operations come with that code; until then
// World takes every input call and does nothing with it (see WorldInput.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// What a DOS key means in play.
struct KeyAction {
    enum class Case {
        motion, oneshot, pimm, gamma, use, combatToggle, pickup, options, credits, save, load, exit, version
    };

    Case kind = Case::use;
    std::string text;  // the motion name of motion and oneshot, the page of pimm
    int64_t step = 0;  // the gamma step

    static KeyAction motion(std::string name) { return {Case::motion, std::move(name), 0}; }
    static KeyAction oneshot(std::string name) { return {Case::oneshot, std::move(name), 0}; }
    static KeyAction pimm(std::string page) { return {Case::pimm, std::move(page), 0}; }
    static KeyAction gamma(int64_t step) { return {Case::gamma, std::string(), step}; }
    static KeyAction plain(Case kind) { return {kind, std::string(), 0}; }

    // The case's log name: "motion", "oneshot", "pimm", "gamma", "use", "combat_toggle",
    // "pickup", "options", "credits", "save", "load", "exit", "version".
    std::string name() const;
    // The payload of motion, oneshot and pimm, the decimal step of gamma; none otherwise.
    std::optional<std::string> detail() const;

    // Same case and equal payload.
    friend bool operator==(const KeyAction& a, const KeyAction& b);
};

// The game's input surface, driven by the host.
class GameInput {
public:
    virtual ~GameInput();
    virtual bool keyboardCaptured() const = 0;
    virtual bool isOptionsOpen() const = 0;
    virtual bool isMonitorRunning() const = 0;
    virtual bool flicOpen() const = 0;
    virtual void keyDown(int64_t scan, int64_t mods) = 0;
    virtual void keyUp(int64_t scan, std::optional<int64_t> mods) = 0;
    virtual void keyEvent(int64_t scan, int64_t mods) = 0;
    virtual void setKeyMods(int64_t mods) = 0;
    virtual void releaseKeys() = 0;
    virtual std::optional<std::string> optionKey(const std::string& name) = 0;
    virtual std::optional<std::string> optionPointerMove(int64_t x, int64_t y) = 0;
    virtual std::optional<std::string> optionMouseDown() = 0;
    virtual std::optional<std::string> optionMouseUp() = 0;
    virtual std::optional<std::string> optionRightClick() = 0;
    virtual void monitorKey(const std::string& name) = 0;
    virtual void monitorPointerMove(int64_t x, int64_t y) = 0;
    virtual void monitorMouseDown() = 0;
    virtual void monitorMouseUp() = 0;
    virtual void monitorRightClick() = 0;
};

}  // namespace quorvane
