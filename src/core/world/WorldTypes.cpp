// Figure motion operations and the posing cache of WorldAssets.
#include "core/world/WorldTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text/Text.h"
#include "core/world/StoppedFrame.h"

namespace quorvane {

// Switches figures between motions, freezes them in a pose, and supplies posed vertices for whole
// or blended frames. A motion can carry a turn and a root height in its frames; before setMotion
// or stopMotion replaces those frames, the turn moves into the heading and, in certain cases, the
// height into the position, so the figure does not jump back. Both then raise motId, which tells
// waits that the earlier motion is over. Whole-frame poses go through the shared cache, while
// blended ones are computed on each call.
VelocityObject::~VelocityObject() = default;

namespace {

// a + (b - a) x fraction, cut toward zero, kept inside the 32-bit range of a frame value.
int32_t lerp(int32_t a, int32_t b, double fraction) {
    // The difference is taken in 64 bits because two 32-bit values can lie further apart than 32
    // bits hold.
    const double v = std::trunc(double(a) + (double(int64_t(b) - int64_t(a))) * fraction);
    // The negated comparison also catches NaN, which would otherwise reach the integer cast, where
    // it is undefined.
    if (!(v > double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

Int3 lerp(const Int3& a, const Int3& b, double fraction) {
    return {lerp(a[0], b[0], fraction), lerp(a[1], b[1], fraction), lerp(a[2], b[2], fraction)};
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// The key uses the motion's name, so two motions of one type must not share a name; cacheOwner
// keeps types apart. The caller receives a copy, so changing it leaves the cached pose intact.
std::vector<Vec3> WorldAssets::pose(const Motion& motion, int64_t frame) {
    if (frame < 0 || size_t(frame) >= motion.frames.size()) return {};
    const std::string key = motion.name + "#" + std::to_string(frame);
    if (const PoseCache::Pose found = cachedPose(key)) return *found;
    auto posed = std::make_shared<const std::vector<Vec3>>(assets.pose(motion.frames[size_t(frame)]));
    cache->store(cacheOwner, key, posed);
    return *posed;
}

std::vector<Vec3> WorldAssets::pose(const Motion& motion, int64_t frame, double fraction) {
    // The last frame has no successor to blend with and is posed whole; the negated test sends a
    // NaN fraction the same way.
    if (!(fraction > 0) || frame < 0 || size_t(frame) + 1 >= motion.frames.size()) return pose(motion, frame);
    const MotionFrame& a = motion.frames[size_t(frame)];
    const MotionFrame& b = motion.frames[size_t(frame) + 1];
    MotionFrame blended;
    blended.pos = lerp(a.pos, b.pos, fraction);
    blended.rootAngle = a.rootAngle;
    const size_t limbs = std::min(a.limbs.size(), b.limbs.size());
    blended.limbs.reserve(limbs);
    for (size_t i = 0; i < limbs; ++i) blended.limbs.push_back(lerp(a.limbs[i], b.limbs[i], fraction));
    return assets.pose(blended);
}

Figure::Figure(std::string name, std::string type, std::shared_ptr<WorldAssets> assets, std::optional<Vec3> pos,
               double heading, int64_t speed, int64_t elasticity, std::optional<Vec3> prevPos,
               std::optional<Vec3> lastGood, std::map<std::string, TextureAnim> anim)
    : name(std::move(name)),
      type(std::move(type)),
      assets(std::move(assets)),
      pos(pos),
      heading(heading),
      speed(speed),
      elasticity(elasticity),
      prevPos(prevPos),
      lastGood(lastGood),
      anim(std::move(anim)) {}

// On an empty list count - 1 would wrap around to a huge index, so callers check for frames first.
size_t Figure::frameIndex() const {
    const size_t count = frames->size();
    if (idx < 0) return 0;
    return std::min(count - 1, size_t(idx));
}

bool Figure::setMotion(const std::string& name, bool loop, bool freeze, bool engine, bool noIdle) {
    const Motion* found = assets ? assets->assets.motion(name) : nullptr;
    if (!found) return false;
    // A running death motion blocks every other one, another DIE included, until it has finished.
    if (motion == "DIE" && !finished) return false;
    // From here to the hover step the old frames, motionInfo and finished flag are still read, so
    // this work must come before the fields are overwritten.
    bakeTurn();
    const bool haveFrames = frames && !frames->empty();
    // If the previous motion never got past its start, its frame height was not applied, and the
    // older saved height stays valid.
    if (haveFrames && !rootStart) appliedRootZ = (*frames)[frameIndex()].pos[2];
    if (rises) {
        // A rising motion that played to its end leaves the figure at its last root height; one
        // cut short adds nothing, though teeter is set either way.
        if (finished && pos && haveFrames) (*pos)[2] += frames->back().pos[2];
        teeter = true;
    }
    if (!gravity && !rises && finished && hoverMotion && pos && haveFrames) {
        const int32_t rootZ = frames->back().pos[2];
        // For a figure without gravity, a finished motion's final height is kept only from 100
        // units up: 99 is dropped, 100 raises the position by 100.
        if (rootZ >= 100) (*pos)[2] += rootZ;
    }
    frozen = freeze;
    finished = false;
    hitDone = false;
    this->noIdle = noIdle;
    taskName.reset();
    pendingIdle.reset();
    stopped = false;
    unwaited = false;
    idleRequest = false;
    // Must follow the hover step above, which needs the value recorded when the previous motion
    // started.
    hoverMotion = !gravity;
    engineRequest = engine;
    motId += 1;
    motion = found->name;
    frames = FrameList(assets, found->frames);
    // Shares ownership of the assets while pointing at the record inside them, so the motion stays
    // valid as long as the figure plays it.
    motionInfo = std::shared_ptr<const Motion>(assets, found);
    idx = 0;
    this->loop = loop;
    phase = 0;
    rootStart = true;
    rises = (found->flags & 2) != 0;
    return true;
}

// Copies frame k and removes what the caller moves into the figure: the turn, by restoring the
// first frame's angle, and the root height. Leaving either in would count it twice. k must be a
// valid index.
MotionFrame stoppedFrame(const std::vector<MotionFrame>& frames, size_t k, bool turning, bool lowered) {
    MotionFrame f = frames[k];
    if (turning && !f.limbs.empty() && !frames.front().limbs.empty()) f.limbs[0][2] = frames.front().limbs[0][2];
    if (lowered) f.pos[2] = 0;
    return f;
}

void Figure::stopMotion() {
    pendingIdle.reset();
    if (!frames || frames->empty()) return;
    const bool turning = motionInfo && (motionInfo->flags & 1);
    if (turning) bakeTurn();
    const bool lowered = rises && pos;
    // Built before the position and rises change and before the frames are replaced, since it
    // reads the pose from the old list.
    MotionFrame f = stoppedFrame(*frames, frameIndex(), turning, lowered);
    if (lowered) {
        (*pos)[2] += (*frames)[frameIndex()].pos[2];
        rises = false;
        teeter = true;
    }
    frames = FrameList::owning({std::move(f)});
    idx = 0;
    loop = false;
    phase = 0;
    frozen = true;
    // Marking the motion finished lets a later setMotion through even when the stopped motion was
    // DIE.
    finished = true;
    go.reset();
    stopped = true;
    dropDeferred();
    motId += 1;
}

// Adds the turn since the first frame at -45/32 degrees per unit, so 64 units give -90. Nothing
// records that it was added, so a second call on the same frame would add it again; callers
// replace the frames right afterwards. On the single frame left by stopMotion the difference is
// zero.
void Figure::bakeTurn() {
    if (!frames || frames->empty() || !motionInfo || !(motionInfo->flags & 1)) return;
    const MotionFrame& now = (*frames)[frameIndex()];
    const MotionFrame& first = frames->front();
    // Outside the data: a turning motion's frames always have a first limb.
    if (now.limbs.empty() || first.limbs.empty()) return;
    const int64_t units = int64_t(now.limbs[0][2]) - int64_t(first.limbs[0][2]);
    heading += double(units * -45) * 0.03125;
}

// Applies only while a named task motion is unfinished: recoil and death tasks refuse every name,
// other tasks only a repeat of themselves. setMotion does not ask this itself, so callers must.
bool Figure::motionGateRefuses(const std::string& name) const {
    if (!taskName || finished) return false;
    return startsWith(*taskName, "RECOIL") || startsWith(*taskName, "DIE") || startsWith(*taskName, "SUPER_REC") ||
           *taskName == name;
}

void Figure::dropDeferred() {
    // A token still without an id would keep its motionWait pending while the figure remains in
    // the world; -1 releases it. An id already given belongs to a started motion and is kept.
    if (afterGo && afterGo->token && !afterGo->token->id) afterGo->token->id = -1;
    afterGo.reset();
}

// Upper-cases each key in turn until one matches, so `upper` must already be upper-cased or
// nothing is found.
std::shared_ptr<Figure> figureByUpper(const OrderedMap<std::shared_ptr<Figure>>& figures, const std::string& upper) {
    for (const std::string& key : figures.keys()) {
        if (pyUpper(key) == upper) return *figures.find(key);
    }
    return nullptr;
}

}  // namespace quorvane
