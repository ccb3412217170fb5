// World: the shown camera and what hangs on it, and a figure's hit points. `setCamera` is
// the one place where the shown camera changes (the CAMERA statement and the automatic
// choice call it): it logs the change, runs the room and camera events, lets the script
// processes linked to cameras run only under one of theirs, and drops a still picture.
// Hit points are the first value of a figure's script object record.
#include <algorithm>

#include "core/world/World.h"

namespace quorvane {

std::optional<std::string> World::currentCamera() const {
    if (camera) return camera;
    if (defaultCamera) return defaultCamera;
    if (!data.cameraOrder.empty()) return data.cameraOrder.front();
    return std::nullopt;
}

void World::applyCameraLinks(const std::optional<std::string>& name) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return;
    for (const ScriptProcessPtr& process : machine->processes()) {
        if (process->cameras.empty()) continue;
        process->suspended =
            !name || std::find(process->cameras.begin(), process->cameras.end(), *name) == process->cameras.end();
    }
}

void World::setCamera(const std::string& name, const std::string& reason) {
    // The log compares with the default camera while none has been chosen; the links and
    // the still picture only with the chosen one, so that the first switch to the
    // default camera logs nothing but still applies the links.
    const std::optional<std::string> old = camera ? camera : defaultCamera;
    if (old != name) cameraChanges.push_back(CameraChange{machineTick(), old, name, reason});
    cameraEvents(name);
    if (camera == name) return;
    applyCameraLinks(name);
    shownPicture.reset();
    camera = name;
}

int64_t World::hitPoints(const Figure& figure) const {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return 0;
    const ScriptRecord* record = objectRecordOf(figure, *machine);
    if (record == nullptr) return 0;
    const ScriptValue& first = (*record)[0];
    return first.isInt() ? first.asInt() : 0;
}

}  // namespace quorvane
