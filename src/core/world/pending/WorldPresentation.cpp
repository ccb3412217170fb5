// Waiting for the picture code: keyboard capture and release, and the picture of a
// monitor viewport (none yet).
#include <algorithm>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

void World::cmdCaptureKeyboard(ScriptProcess& process, const std::vector<ScriptValue>& args) {
    if (keyboardCaptured_) {
        warn("CAPTUREKEYBOARD: the keyboard is already captured (error 0xd1)");
        return;
    }
    keyboardCaptured_ = true;
    show.keyHook = args.empty() ? std::nullopt : std::optional<std::string>(pyUpper(pyStr(args[0])));
    show.keyHookOwner = process.owner;
}

void World::cmdReleaseKeyboard() {
    keyboardCaptured_ = false;
    show.keyHook.reset();
    keysCaptured.clear();
    if (show.keyHookProc) {
        if (const std::shared_ptr<ScriptVM> machine = vm.lock()) machine->finish(*show.keyHookProc);
        show.keyHookProc.reset();
    }
}

std::shared_ptr<Framebuffer> World::viewportFrame(const std::string& camera) {
    (void)camera;
    return nullptr;
}

}  // namespace quorvane
