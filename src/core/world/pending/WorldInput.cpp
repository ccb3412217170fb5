// Waiting for the world's input handling: the host's input calls reach the world here
// and are taken without effect until player control, the monitor screens and the
// options dialog handle them. Opening the options dialog needs the dialog's screen,
// which the monitor code reads; until then no dialog can be made, and opening one
// warns as a dialog that fails to load does.
#include "core/world/World.h"

namespace quorvane {

void World::keyDown(int64_t scan, int64_t mods) {
    (void)scan;
    (void)mods;
}
void World::keyUp(int64_t scan, std::optional<int64_t> mods) {
    (void)scan;
    (void)mods;
}
void World::keyEvent(int64_t scan, int64_t mods) {
    (void)scan;
    (void)mods;
}
void World::setKeyMods(int64_t mods) { (void)mods; }
void World::releaseKeys() {}
std::optional<std::string> World::optionKey(const std::string& name) {
    (void)name;
    return std::nullopt;
}
std::optional<std::string> World::optionPointerMove(int64_t x, int64_t y) {
    (void)x;
    (void)y;
    return std::nullopt;
}
std::optional<std::string> World::optionMouseDown() { return std::nullopt; }
std::optional<std::string> World::optionMouseUp() { return std::nullopt; }
std::optional<std::string> World::optionRightClick() { return std::nullopt; }
void World::monitorKey(const std::string& name) { (void)name; }
void World::monitorPointerMove(int64_t x, int64_t y) {
    (void)x;
    (void)y;
}
void World::monitorMouseDown() {}
void World::monitorMouseUp() {}
void World::monitorRightClick() {}

void World::openOptions(int64_t flags) {
    (void)flags;
    warn("options dialog unavailable: the options screen cannot be read yet");
}

}  // namespace quorvane
