// World: the camera that follows the player. At the end of every tick `updateCamera`
// keeps the shown camera while it accepts the followed figure's position and otherwise
// switches, after a tick's confirmation, to the nearest accepting camera; a camera
// forced by a trigger box goes first. Every change runs the LOAD and UNLOAD blocks of
// the cameras and rooms involved, once per change.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/text/Text.h"
#include "core/world/Geometry.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

// The integer part of a coordinate difference; a value beyond the 64-bit range is held
// at its ends and one that is not a number counts as 0.
int64_t integerPart(double v) {
    if (std::isnan(v)) return 0;
    const double t = std::trunc(v);
    if (t >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (t <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return int64_t(t);
}

// The room of a camera: the first three characters of its name.
std::string roomOf(const std::string& camera) {
    const std::u32string cps = codePoints(camera);
    return fromCodePoints(std::u32string_view(cps).substr(0, 3));
}

std::string formatDistance(double distance) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", distance);
    return text;
}

}  // namespace

const std::string& World::followedName() const {
    if (follow != followSeen_) {
        followSeen_ = follow;
        followUpper_ = pyUpper(follow);
    }
    if (followUpper_ == "PLAYER" && playerName_) return *playerName_;
    return followUpper_;
}

std::optional<Vec3> World::followedPos() const {
    const auto* found = figures.find(followedName());
    if (!found || !*found) return std::nullopt;
    return (*found)->pos;
}

World::Acceptance World::accepts(const Camera& camera, const Vec3& p) {
    const double dx = p[0] - camera.pos[0];
    const double dy = p[1] - camera.pos[1];
    const double dz = p[2] - camera.pos[2];
    const double dist = double(approxLength(integerPart(dx), integerPart(dy), integerPart(dz)));
    // A camera record too short to hold the acceptance values accepts nothing.
    if (camera.extra.size() < 6) return {false, dist};
    const std::vector<int32_t>& e = camera.extra;
    if (dist < e[3] || dist > e[2]) return {false, dist};
    const double a = std::atan2(dy, dx) * degreesPerRadian;
    const double c = std::atan2(camera.rows[1][1], camera.rows[1][0]) * degreesPerRadian;
    const double r = std::fmod(a - c + 1080, 360);
    const bool accepted = r < double(e[0]) - double(e[5]) || r > 360 - double(e[0]) + double(e[4]);
    return {accepted, dist};
}

void World::updateCamera() {
    const std::optional<Vec3> p = followedPos();
    const std::optional<std::string> cur = camera ? camera : defaultCamera;

    if (forcedCamera && p) {
        const std::string forced = *forcedCamera;
        forcedCamera.reset();
        candidate.reset();
        if (!autoCamera || !scriptAuto) return;
        if (cur == forced) return;
        selected = true;
        setCamera(forced, "trigger forces " + forced);
        return;
    }
    if (!autoCamera || !scriptAuto || !p) return;

    if (cur) {
        const auto shown = data.cameras.find(*cur);
        if (shown != data.cameras.end() && accepts(shown->second, *p).accepted) {
            candidate.reset();
            cameraEvents(*cur);
            return;
        }
    }

    std::optional<std::string> best;
    double bestDistance = 0;
    for (const std::string& name : data.cameraOrder) {
        if (disabled.count(name) != 0 || name == cur) continue;
        const auto found = data.cameras.find(name);
        if (found == data.cameras.end()) continue;
        const Acceptance acceptance = accepts(found->second, *p);
        if (acceptance.accepted && (!best || acceptance.distance < bestDistance)) {
            best = name;
            bestDistance = acceptance.distance;
        }
    }
    if (!best) {
        candidate.reset();
        return;
    }
    if (candidate == best || !selected) {
        selected = true;
        candidate.reset();
        setCamera(*best, cur.value_or("None") + " rejects " + follow + "; " + *best + " nearest accepting (d=" +
                             formatDistance(bestDistance) + ")");
    } else {
        candidate = best;
    }
}

void World::cameraEvents(const std::string& cam) {
    const std::string room = roomOf(cam);
    if (loadedCam == cam && loadedRoom == room) return;
    // The names of what is being left, taken before any event runs: an event block runs
    // at once and may itself change the camera.
    const std::optional<std::string> leftRoom = loadedRoom;
    const std::optional<std::string> leftCam = loadedCam;
    switchingTo = cam;
    if (leftRoom != room) {
        fireCameraEvent(room + "_LOAD");
        if (leftRoom && !leftRoom->empty()) fireCameraEvent(*leftRoom + "_UNLOAD");
    }
    if (leftCam != cam) {
        fireCameraEvent(cam + "_LOAD");
        if (leftCam && !leftCam->empty()) fireCameraEvent(*leftCam + "_UNLOAD");
    }
    loadedCam = cam;
    loadedRoom = room;
    switchingTo.reset();
    if (!monitor_ && !(options_ && !options_->closed)) audio.ambientPending = true;
}

void World::fireCameraEvent(const std::string& block) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine || machine->blocks.count(block) == 0) return;
    events.push_back(FiredEvent{machine->tick, block});
    ScriptContext context;
    if (const std::shared_ptr<Figure> shown = player()) context.curFig = shown->name;
    context.owner = "level";
    machine->spawn(std::string_view(block), {}, context, true, std::string("level"));
}

}  // namespace quorvane
