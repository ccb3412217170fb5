// The world's moving things and the small records kept on them: Figure and Item (both
// moved through VelocityObject), WorldAssets (one figure type's assets shared by every
// figure of the type, with its cache of posed vertices), the motion bookkeeping records
// (HeldPose, Go, MotionToken, ConfrontTask), TextureAnim and LogValue; and the loaded
// level (LevelData) with its box records.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/formats/CosTable.h"
#include "core/formats/FigureAssets.h"
#include "core/formats/LevelObjects.h"
#include "core/formats/Mat3.h"
#include "core/formats/Motion.h"
#include "core/formats/Camera.h"
#include "core/script/ScriptValue.h"
#include "core/world/OrderedMap.h"
#include "core/world/PoseCache.h"
#include "core/save/ObjRec.h"

namespace quorvane {

class ScriptProcess;  // see core/script/ScriptProcess.h
struct CueMark;       // see core/combat/MotionEvents.h

using Int3L = std::array<int64_t, 3>;

// Something that moves with a velocity: a figure or an item. The interface reads the
// object's fields vx, vy, vz, step and pos under longer names, since C++ cannot give a
// member function the name of a field.
class VelocityObject {
public:
    virtual ~VelocityObject();
    virtual int64_t velocityX() const = 0;
    virtual void setVelocityX(int64_t value) = 0;
    virtual int64_t velocityY() const = 0;
    virtual void setVelocityY(int64_t value) = 0;
    virtual int64_t velocityZ() const = 0;
    virtual void setVelocityZ(int64_t value) = 0;
    virtual Int3L velocityStep() const = 0;
    virtual void setVelocityStep(const Int3L& value) = 0;
    virtual std::optional<Vec3> position() const = 0;
};

// One figure type's assets as the world uses them; shared by every figure of the type.
class WorldAssets final {
public:
    // `cache` is shared by the types of a game folder (GameResources); without one the
    // assets get a cache of their own.
    WorldAssets(FigureAssets assets, int64_t footOffset, std::shared_ptr<PoseCache> cache = nullptr)
        : assets(std::move(assets)),
          cache(cache ? std::move(cache) : std::make_shared<PoseCache>()),
          footOffset(footOffset) {}

    const FigureAssets assets;
    // Posed mesh vertices by "<motion name>#<frame index>", under this type's own
    // number in the cache, which keeps them within its budget.
    const std::shared_ptr<PoseCache> cache;
    const uint64_t cacheOwner = PoseCache::newOwner();
    // Height of the feet below the root, engine units.
    const int64_t footOffset;

    // The pose cached under "<motion name>#<frame index>", or null.
    PoseCache::Pose cachedPose(const std::string& key) const { return cache->find(cacheOwner, key); }
    void cachePose(const std::string& key, std::vector<Vec3> pose) {
        cache->store(cacheOwner, key, std::make_shared<const std::vector<Vec3>>(std::move(pose)));
    }

    // The mesh posed for frame `frame` of the motion, cached. Empty (and not cached) for
    // a frame the motion does not have.
    std::vector<Vec3> pose(const Motion& motion, int64_t frame);
    // With a fraction above 0 and a next frame, the pose between the two: root position
    // and limb angles interpolated (toward zero), root angles those of `frame`; not
    // cached. Otherwise pose(motion, frame).
    std::vector<Vec3> pose(const Motion& motion, int64_t frame, double fraction);
};

// The pose held while an idle motion takes over.
struct HeldPose {
    std::optional<std::string> motion;
    FrameList frames;  // the motion's own, or the one frame a stopped figure kept
    int64_t idx = 0;
    double fraction = 0;  // of the current frame already played, 0 to 1

    bool operator==(const HeldPose&) const = default;
};

// A texture animation of one texture.
struct TextureAnim {
    int64_t frame = 0;
    int64_t mode = 0;
    int64_t period = 0;
    int64_t next = 0;
    int64_t n = 0;

    bool operator==(const TextureAnim&) const = default;
};

// The detail of a key-log line: none, a Bool, an Int or a text; equal by case and
// payload.
using LogValue = std::variant<std::monostate, bool, int64_t, std::string>;

// A GO task. Waits compare it by identity.
class Go final {
public:
    Go(std::array<double, 2> target, double z, std::string motion, int64_t radius)
        : target(target), z(z), motion(std::move(motion)), radius(radius) {}

    const std::array<double, 2> target;
    const double z;
    const std::string motion;  // the walking motion
    const int64_t radius;      // arrival radius
};

// Stands for a motion that is to start: its motId once started, -1 when dropped.
class MotionToken final {
public:
    std::optional<int64_t> id;
};

// The turn-toward-enemy task.
class ConfrontTask final {
public:
    bool settled = false;
    int64_t count = 0;
};

// Answers the world finds by a figure's names (its type, its motion, its own name) and
// needs several times a tick: kept with the figure so that the tick neither upper-cases
// those names nor searches maps by them each time. Each answer records the world it was
// found in (by the world's serial number; 0 for none) and the names it was found for,
// and is found afresh when the world or a name differs. The data behind every answer
// does not change once read.
struct FigureLookups {
    struct Extent {
        uint64_t world = 0;
        std::string type;
        std::array<int64_t, 3> half{};  // the collision hull's half extents, engine units
    };
    struct Radius {
        uint64_t world = 0;
        std::string name, type;
        int64_t value = 0;  // PERSONAL_RADIUS from the figure's or its type's block
    };
    struct Upper {
        std::string name;
        std::string upper;  // `name` upper-cased
    };
    struct Events {
        uint64_t world = 0;
        std::string type;
        std::optional<std::string> motion;
        const Bytes* list = nullptr;  // the motion's event bytes, owned by the world
    };
    struct Record {
        uint64_t stamp = 0;  // the script objects' stamp when looked up; 0: never
        size_t size = 0;     // and their count, which grows when a record is added
        std::string key;
        const std::array<ScriptValue, 10>* record = nullptr;  // the figure's slots; null: none
    };
    struct Cue {
        uint64_t world = 0;
        std::string name;
        CueMark* mark = nullptr;  // where the figure's event walk resumes, owned by the world
    };
    Extent extent;
    Radius radius;
    Upper upper;
    Events events;
    Record record;
    Cue cue;
};

// A character or creature of the running game.
class Figure final : public VelocityObject {
public:
    struct AfterGo {
        std::string name;
        bool loop = false;
        std::shared_ptr<MotionToken> token;
    };
    struct Decal {
        std::string mode;
        std::optional<int64_t> frame;
        std::optional<std::string> prefix;

        bool operator==(const Decal&) const = default;
    };
    struct PendingIdle {
        std::string name;
        int64_t tick = 0;

        bool operator==(const PendingIdle&) const = default;
    };
    struct StoredHull {
        int64_t tick = 0;
        Int3L lo{};
        Int3L hi{};

        bool operator==(const StoredHull&) const = default;
    };
    struct Avoid {
        std::string name;
        int64_t radius = 0;

        bool operator==(const Avoid&) const = default;
    };
    struct LimbHolder {
        std::string holder;
        std::string limb;

        bool operator==(const LimbHolder&) const = default;
    };

    // The values the creator supplies; every other field starts at its default. Fields
    // are declared in the order the saved-game and digest code walks them.
    Figure(std::string name, std::string type, std::shared_ptr<WorldAssets> assets, std::optional<Vec3> pos,
           double heading, int64_t speed, int64_t elasticity, std::optional<Vec3> prevPos,
           std::optional<Vec3> lastGood, std::map<std::string, TextureAnim> anim);

    std::string name;
    std::string type;
    std::shared_ptr<WorldAssets> assets;
    std::optional<Vec3> pos;
    double heading = 0;
    std::optional<std::string> motion;
    // The frames being played: the motion's own in the type's assets, shared with every
    // figure playing it, or the one frame a stopped figure keeps.
    std::optional<FrameList> frames;
    int64_t idx = 0;
    bool loop = true;
    int64_t phase = 0;
    int64_t speed = 0;
    // The motion record being played; shares ownership of the assets it lies in.
    std::shared_ptr<const Motion> motionInfo;
    std::shared_ptr<Go> go;
    std::optional<AfterGo> afterGo;
    std::optional<std::vector<std::string>> viewCams;
    std::optional<std::string> aiType;
    std::shared_ptr<ScriptProcess> aiProc;
    std::optional<std::string> enemy;
    bool combat = false;
    bool spar = false;
    bool invulnerable = false;
    bool hidden = false;
    bool exploded = false;
    bool hitDone = false;
    bool hoverMotion = false;
    std::shared_ptr<ConfrontTask> confront;
    bool stopped = false;
    bool unwaited = false;
    std::optional<HeldPose> heldPose;
    std::map<std::string, Decal> decals;
    std::optional<int64_t> recoilId;
    int64_t motId = 0;
    std::optional<int64_t> duration;
    int64_t durId = -1;
    std::string comboName;
    int64_t comboCount = 0;
    bool finished = false;
    bool frozen = false;
    bool noIdle = false;
    std::optional<std::string> taskName;
    bool rises = false;
    bool manualControl = false;
    bool gravity = true;
    bool bouncy = false;
    int64_t vz = 0;
    bool falling = false;
    bool teeter = false;
    int64_t vx = 0;
    int64_t vy = 0;
    Int3L step{0, 0, 0};
    int64_t elasticity = 0;
    std::array<double, 2> rootDelta{0, 0};
    bool rootMoved = false;
    bool rootStart = false;
    int64_t appliedRootZ = 0;
    bool arriving = false;
    int64_t hold = 0;
    bool idleRequest = false;
    std::optional<PendingIdle> pendingIdle;
    int64_t autoTurnCount = 0;
    std::optional<Vec3> prevPos;
    std::optional<Vec3> lastGood;
    bool rawSetPos = false;
    std::optional<StoredHull> storedHull;
    bool engineRequest = false;
    std::vector<Avoid> avoid;
    int64_t zCap = 0;
    std::optional<int64_t> area;
    std::optional<std::vector<uint8_t>> inTrig;
    std::optional<std::string> carrier;
    std::optional<LimbHolder> limbHolder;
    std::map<std::string, TextureAnim> anim;
    std::optional<int64_t> footOverride;
    bool noCollide = false;

    // Kept by the world for the tick; never saved nor compared.
    mutable FigureLookups lookups;

    bool collisions() const { return !noCollide; }

    // Starts a motion of the type; false (and nothing changed) when the type lacks it or
    // the figure is still dying.
    bool setMotion(const std::string& name, bool loop, bool freeze, bool engine, bool noIdle);
    // Freezes the figure in its current pose.
    void stopMotion();
    // Moves the turn a turning motion has played so far into `heading`.
    void bakeTurn();
    // Whether a running script task motion keeps `name` from starting.
    bool motionGateRefuses(const std::string& name) const;
    // Drops the motion deferred until the GO ends, marking its token dropped.
    void dropDeferred();

    int64_t velocityX() const override { return vx; }
    void setVelocityX(int64_t value) override { vx = value; }
    int64_t velocityY() const override { return vy; }
    void setVelocityY(int64_t value) override { vy = value; }
    int64_t velocityZ() const override { return vz; }
    void setVelocityZ(int64_t value) override { vz = value; }
    Int3L velocityStep() const override { return step; }
    void setVelocityStep(const Int3L& value) override { step = value; }
    std::optional<Vec3> position() const override { return pos; }

private:
    // The frame index clamped into the current frames (which must not be empty).
    size_t frameIndex() const;
};

// Readers for a save of a wait on a figure's walk or confrontation: 1 while the one
// waited for is still the figure's, else 0 (also once either is gone).
inline std::function<int64_t()> stillWalking(const std::weak_ptr<Figure>& figure, const std::weak_ptr<Go>& walk) {
    return [figure, walk] {
        const std::shared_ptr<Figure> f = figure.lock();
        return int64_t(f && f->go && f->go == walk.lock());
    };
}
inline std::function<int64_t()> stillConfronting(const std::weak_ptr<Figure>& figure,
                                                 const std::weak_ptr<ConfrontTask>& task) {
    return [figure, task] {
        const std::shared_ptr<Figure> f = figure.lock();
        return int64_t(f && f->confront && f->confront == task.lock());
    };
}

// An object of the world: carried, stowed or lying free.
class Item : public VelocityObject {
public:
    Item(std::string name, std::string type, std::optional<std::string> owner)
        : name(name), type(std::move(type)), key(std::move(name)), owner(std::move(owner)) {}

    std::string name;
    const std::string type;
    std::string key;  // its key in World.items
    std::optional<std::string> owner;
    std::optional<std::string> slot;  // hand, inventory or limb
    std::optional<Vec3> pos;          // none while held or stowed
    std::optional<Mat3> matrix;
    bool hidden = false;
    Int3L vel{0, 0, 0};
    Int3L step{0, 0, 0};
    Int3L extent{0, 0, 0};
    bool noCollide = false;
    bool bouncy = false;
    bool reflective = false;
    bool gravity = true;
    int64_t elasticity = 200;
    bool physicsLoaded = false;
    std::map<std::string, TextureAnim> anim;

    int64_t velocityX() const override { return vel[0]; }
    void setVelocityX(int64_t value) override { vel[0] = value; }
    int64_t velocityY() const override { return vel[1]; }
    void setVelocityY(int64_t value) override { vel[1] = value; }
    int64_t velocityZ() const override { return vel[2]; }
    void setVelocityZ(int64_t value) override { vel[2] = value; }
    Int3L velocityStep() const override { return step; }
    void setVelocityStep(const Int3L& value) override { step = value; }
    std::optional<Vec3> position() const override { return pos; }
};

// One PHYS record of the level.
struct Phys {
    std::string name;
    Vec3 lo{};
    Vec3 hi{};
    int64_t state = 0;
    Bytes raw;
    // The script global that overrides the state, "_<name in lower case>_space": made
    // once with the record, since the world reads it for every box every tick.
    std::string space;

    bool operator==(const Phys&) const = default;
};

// One IMAG record: a trigger box.
struct Trigger {
    std::string name;
    Int3L lo{};
    Int3L hi{};
    bool once = false;
    std::string camera;  // the camera the box selects

    bool operator==(const Trigger&) const = default;
};

// A physics box with integer corners; state 0 free space, 1 solid.
struct PhysBox {
    std::string name;
    int64_t state = 0;
    Int3L lo{};
    Int3L hi{};

    bool operator==(const PhysBox&) const = default;
};

// Connected physics boxes; the anchor box names the area.
struct PhysArea {
    int64_t anchor = 0;
    std::vector<int64_t> members;

    bool operator==(const PhysArea&) const = default;
};

// A figure definition of the level (a FIGR record).
struct FigureDef {
    std::string type;
    Vec3 pos{};
    std::optional<std::vector<std::string>> cams;
    int64_t flags = 0;
    std::optional<std::string> aiName;
    int64_t aiOff = 0;

    bool operator==(const FigureDef&) const = default;
};

struct ObjectId {
    std::string tag;
    std::string name;

    bool operator==(const ObjectId&) const = default;
};

// The loaded level of a world.
struct LevelData {
    std::vector<LevelObject> objs;
    std::vector<Phys> phys;
    std::vector<Trigger> triggers;
    std::map<std::string, Camera> cameras;       // by upper-cased name
    std::vector<std::string> cameraOrder;        // first-seen order
    std::map<std::string, Vec3> points;          // WAYP records
    std::map<std::string, Vec3> waypoints;       // every named record
    std::map<std::string, FigureDef> figDefs;    // by upper-cased figure key
    std::vector<std::string> figDefOrder;
    std::map<std::string, std::vector<ScriptValue>> recordLocals;
    std::map<std::string, ObjRec> figRecs;
    std::vector<ObjectId> objIds;                // 1-based in use

    bool operator==(const LevelData&) const = default;
};

// The figure whose key upper-cases to `upper`, first in key order; null for none. Saves
// name figures upper-cased, the world keeps them as the scripts made them.
std::shared_ptr<Figure> figureByUpper(const OrderedMap<std::shared_ptr<Figure>>& figures, const std::string& upper);

}  // namespace quorvane
