// The records a world keeps and hands out: its logs (camera changes, level loads, hits,
// fired events, sound and music requests, key lines), pad input, and the small value
// types its operations pass between subsystems (places, hulls, referents, a camera
// view's drawing input). They stand at namespace scope so that each subsystem's part of
// the world can name them without the whole World class; World keeps its old names for
// them (World::Hull and the rest).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Camera.h"
#include "core/formats/Mat3.h"
#include "core/picture/Compositor.h"
#include "core/script/ScriptValue.h"
#include "core/world/WorldTypes.h"

namespace quorvane {

// Pad input for the player.
struct PlayerInput {
    int64_t forward = 0;
    int64_t turn = 0;
    bool run = false;
    bool attack = false;

    bool operator==(const PlayerInput&) const = default;
};

struct ParkedItem {
    std::shared_ptr<Item> item;
    std::vector<ScriptValue> locals;
};

struct CameraChange {
    int64_t tick = 0;
    std::optional<std::string> from;
    std::string to;
    std::string reason;

    bool operator==(const CameraChange&) const = default;
};

struct LevelLoad {
    int64_t tick = 0;
    std::string level;
    std::optional<std::string> arrival;
    std::optional<Vec3> position;

    bool operator==(const LevelLoad&) const = default;
};

struct Hit {
    int64_t tick = 0;
    std::optional<std::string> attacker;
    std::string target;
    std::string motion;
    std::string label;

    bool operator==(const Hit&) const = default;
};

struct FiredEvent {
    int64_t tick = 0;
    std::string block;

    bool operator==(const FiredEvent&) const = default;
};

struct MonitorCode {
    std::string name;
    std::optional<int64_t> value;

    bool operator==(const MonitorCode&) const = default;
};

struct OptionAction {
    int64_t tick = 0;
    std::string action;

    bool operator==(const OptionAction&) const = default;
};

// A stopped or released sound.
struct HandleAt {
    int64_t tick = 0;
    int64_t handle = 0;

    bool operator==(const HandleAt&) const = default;
};

struct SoundDrop {
    int64_t tick = 0;
    int64_t index = 0;
    std::string name;

    bool operator==(const SoundDrop&) const = default;
};

// A volume or rate change of one sound.
struct HandleValue {
    int64_t tick = 0;
    int64_t handle = 0;
    int64_t value = 0;

    bool operator==(const HandleValue&) const = default;
};

struct MusicRequest {
    int64_t tick = 0;
    ScriptValue value;

    bool operator==(const MusicRequest&) const = default;
};

// A volume from a tick on.
struct VolumeAt {
    int64_t tick = 0;
    int64_t volume = 0;

    bool operator==(const VolumeAt&) const = default;
};

struct SoundHandle {
    int64_t handle = 0;
    int64_t index = 0;

    bool operator==(const SoundHandle&) const = default;
};

struct SoundPlace {
    std::string key;
    int64_t volume = 0;

    bool operator==(const SoundPlace&) const = default;
};

struct VoiceSlot {
    int64_t handle = 0;
    int64_t priority = 0;

    bool operator==(const VoiceSlot&) const = default;
};

struct KeyLogLine {
    int64_t tick = 0;
    std::string action;
    LogValue detail;

    bool operator==(const KeyLogLine&) const = default;
};

struct PlaceTarget {
    std::array<double, 2> xy{};
    double z = 0;
    bool isFigure = false;

    bool operator==(const PlaceTarget&) const = default;
};

struct Volume {
    Vec3 lo{};
    Vec3 hi{};

    bool operator==(const Volume&) const = default;
};

struct MotionNumber {
    bool isNumber = false;
    std::optional<int64_t> value;  // none when it does not fit 64 bits

    bool operator==(const MotionNumber&) const = default;
};

// Engine answers and world services.
// The figure or the item a process refers to.
struct Referent {
    std::shared_ptr<Figure> figure;
    std::shared_ptr<Item> item;
};

struct Hull {
    Int3L lo{};
    Int3L hi{};

    bool operator==(const Hull&) const = default;
};

struct HullQuery {
    Int3L lo{};
    Int3L hi{};
    int64_t sup = 0;

    bool operator==(const HullQuery&) const = default;
};

// Landing, mantling and bouncing (WorldLanding).
struct Collider {
    int64_t index = 0;
    Int3L lo{};
    Int3L hi{};

    bool operator==(const Collider&) const = default;
};

// The world's picture (picture/WorldView.cpp).
// What one camera view draws: its compositor and camera, the posed figures, items and
// fragments it shows, and the frames of the room's animated layers by name.
struct DrawInput {
    std::shared_ptr<Compositor> compositor;
    Camera camera;
    std::vector<DrawFigure> figures;
    std::map<std::string, int64_t> frames;
};

// Screen effects and captions (picture/WorldPresentation.cpp).
// The strings and the integers of statement arguments, a list read as its elements.
struct WordsAndNumbers {
    std::vector<std::string> words;
    std::vector<int64_t> nums;
    // The number at i, 0 when missing.
    int64_t num(size_t i) const { return i < nums.size() ? nums[i] : 0; }
};

// Item properties, hands and held poses (WorldItemRules).
// A pose in a hand, in the holder's model space (or, from itemWorldPose, the world).
struct ItemPose {
    Vec3 at{};
    Mat3 m;
};

// Close-combat hit tests and the player's automatic turn (WorldHits).
struct LimbGeometry {
    std::vector<Vec3> ends;  // world position of every limb's end
    std::vector<Vec3> dirs;  // world direction of every limb's long axis

    bool operator==(const LimbGeometry&) const = default;
};

struct Acceptance {
    bool accepted = false;
    double distance = 0;

    bool operator==(const Acceptance&) const = default;
};
}  // namespace quorvane
