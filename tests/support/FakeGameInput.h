// A stand-in for the game's input surface: its state flags are set by the test and
// every call is written down as one line ("keyDown 72 12", "optionKey ESCAPE").
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/GameInput.h"

namespace quorvane::test {

// Records the calls made on the input surface as text lines, in the order they arrive, while
// answering state queries from plain flags. The flags and the log are independent: no call changes
// a flag, so a test must set captured, optionsOpen, monitorRunning or movie itself before driving
// the code that asks for them. Calls with two arguments go through note, which turns each argument
// into text, and the others append their line directly. The log keeps growing until take empties
// it.
class FakeGameInput final : public GameInput {
public:
    bool captured = false;
    bool optionsOpen = false;
    bool monitorRunning = false;
    bool movie = false;
    std::vector<std::string> calls;

    // The calls so far, then forgets them.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    // The four state queries leave no line in the log, so a test need not expect them among the
    // calls, however often they are asked.
    bool keyboardCaptured() const override { return captured; }
    bool isOptionsOpen() const override { return optionsOpen; }
    bool isMonitorRunning() const override { return monitorRunning; }
    bool flicOpen() const override { return movie; }
    void keyDown(int64_t scan, int64_t mods) override { note("keyDown", scan, mods); }
    // Absent modifiers are written as "none", which keeps them apart from a modifier value of
    // zero: "keyUp 72 none" against "keyUp 72 0".
    void keyUp(int64_t scan, std::optional<int64_t> mods) override {
        note("keyUp", scan, mods ? std::to_string(*mods) : std::string("none"));
    }
    void keyEvent(int64_t scan, int64_t mods) override { note("keyEvent", scan, mods); }
    void setKeyMods(int64_t mods) override { calls.push_back("setKeyMods " + std::to_string(mods)); }
    void releaseKeys() override { calls.push_back("releaseKeys"); }
    // The option calls that return a value always give nullopt, so code that acts on a returned
    // string is not exercised through this fake.
    std::optional<std::string> optionKey(const std::string& name) override {
        calls.push_back("optionKey " + name);
        return std::nullopt;
    }
    std::optional<std::string> optionPointerMove(int64_t x, int64_t y) override {
        note("optionPointerMove", x, y);
        return std::nullopt;
    }
    std::optional<std::string> optionMouseDown() override {
        calls.push_back("optionMouseDown");
        return std::nullopt;
    }
    std::optional<std::string> optionMouseUp() override {
        calls.push_back("optionMouseUp");
        return std::nullopt;
    }
    std::optional<std::string> optionRightClick() override {
        calls.push_back("optionRightClick");
        return std::nullopt;
    }
    void monitorKey(const std::string& name) override { calls.push_back("monitorKey " + name); }
    void monitorPointerMove(int64_t x, int64_t y) override { note("monitorPointerMove", x, y); }
    void monitorMouseDown() override { calls.push_back("monitorMouseDown"); }
    void monitorMouseUp() override { calls.push_back("monitorMouseUp"); }
    void monitorRightClick() override { calls.push_back("monitorRightClick"); }

private:
    // Both arguments are templated so that keyUp can pass a ready string where the other callers
    // pass numbers; overloading of text picks the conversion.
    template <class A, class B>
    void note(const char* name, A a, B b) {
        calls.push_back(std::string(name) + " " + text(a) + " " + text(b));
    }
    static std::string text(const std::string& s) { return s; }
    static std::string text(int64_t v) { return std::to_string(v); }
};

}  // namespace quorvane::test
