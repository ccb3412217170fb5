// World: construction, the observed fields, the leap kick and the held pose.
#include "core/world/World.h"

#include <algorithm>
#include <atomic>

#include "core/text/Text.h"

namespace quorvane {

namespace {

// Numbers worlds from 1 up, so that what a figure keeps from one world is never taken
// for another's (0 stands for none).
uint64_t nextSerial() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

World::World(std::shared_ptr<GameResources> resources, const std::string& level, std::optional<std::string> camera,
             std::optional<std::filesystem::path> stateDirectory)
    : resources(std::move(resources)), stateDirectory(std::move(stateDirectory)), serial_(nextSerial()) {
    if (camera) defaultCamera = pyUpper(*camera);
    loadObjects(level, {}, {});
}

void World::setPlayerName(std::optional<std::string> name) {
    playerName_ = std::move(name);
    updateGodKey();
}

std::optional<std::string> World::protectedKey() const {
    if (!godMode_ || !playerName_) return std::nullopt;
    if (playerName_->empty()) return *playerName_;
    const std::string key = pyUpper(*playerName_);
    return key == "PLAYER" ? *playerName_ : key;
}

void World::updateGodKey() {
    if (const std::shared_ptr<ScriptVM> machine = vm.lock()) machine->godKey = protectedKey();
}

void World::setOptions(std::shared_ptr<Options> dialog) {
    options_ = std::move(dialog);
    if (options_) options_->setReadableText(readableText_);
}

void World::setMonitor(std::shared_ptr<MonitorScreen> screen) {
    monitor_ = std::move(screen);
    if (monitor_) monitor_->readableText = readableText_;
}

void World::setReadableText(bool on) {
    readableText_ = on;
    if (monitor_) monitor_->readableText = on;
    if (options_) options_->setReadableText(on);
}

std::shared_ptr<Figure> World::player() const {
    if (!playerName_) return nullptr;
    const auto* found = figures.find(*playerName_);
    return found ? *found : nullptr;
}

namespace {

// The low 32 bits of a product of two 64-bit values shifted right by 8, sign-extended:
// the DOS engine's fixed-point scaling, wrapping where it wrapped.
int64_t scaled32(int64_t a, int64_t b) {
    const auto product = int64_t(uint64_t(a) * uint64_t(b));
    return int64_t(int32_t(uint32_t(uint64_t(product >> 8))));
}

int64_t wrappingAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }

}  // namespace

void World::addLeap(VelocityObject& object, FixedMat& rows, int64_t angle, int64_t strength) {
    if (const std::optional<CosTable>& table = resources->cosTable()) {
        rot8(*table, rows, int64_t(uint64_t(angle) * 256u), 1, 2, 1);
    }
    // strength x 2048 / 100 in 32-bit arithmetic: the multiply wraps, the division
    // truncates toward zero.
    const auto strength32 = uint32_t(uint64_t(strength));
    const auto e = int64_t(int32_t(strength32 * 2048u) / 100);
    object.setVelocityX(wrappingAdd(object.velocityX(), scaled32(e, rows[1][0])));
    object.setVelocityY(wrappingAdd(object.velocityY(), scaled32(e, rows[1][1])));
    object.setVelocityZ(wrappingAdd(object.velocityZ(), scaled32(e, rows[1][2])));
}

std::optional<HeldPose> World::poseState(const Figure& figure) {
    if (!figure.frames || figure.frames->empty()) return std::nullopt;
    const auto [idx, fraction] = posePlace(figure);
    return HeldPose{figure.motion, *figure.frames, idx, fraction};
}

std::pair<int64_t, double> World::posePlace(const Figure& figure) {
    int64_t duration = 0;
    if (figure.duration && figure.durId == figure.motId) {
        duration = *figure.duration;
    } else if (figure.motionInfo) {
        duration = int64_t(uint64_t(figure.speed) * uint64_t(int64_t(figure.motionInfo->frameTime)));
    }
    const double fraction = (figure.frozen || duration < 1) ? 0.0 : double(figure.phase) / double(duration);
    const size_t count = figure.frames->size();
    const size_t idx = figure.idx < 0 ? 0 : std::min(count - 1, size_t(figure.idx));
    return {int64_t(idx), fraction};
}

}  // namespace quorvane
