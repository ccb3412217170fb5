// GameInput: the input surface the host's router drives. World adopts it; it is declared
// in the core because the core may not include the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/motion/Keys.h"

namespace quorvane {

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
