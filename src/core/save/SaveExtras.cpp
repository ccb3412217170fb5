// SaveExtras: the engine's own member of a save, written as JSON and read back strictly
// (a member that does not read fails with a FormatError naming it and what is wrong),
// then laid over a session restored from the DOS files: the generator, the figures'
// order and doings, the parts' pieces (the sounds still playing among them), then the
// processes, whose waits watch the figures' walks, motions and confrontations and so
// come last.
#include "core/save/SaveExtras.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include <nlohmann/json.hpp>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/formats/JsonOptional.h"
#include "core/replay/Sha256.h"
#include "core/script/ScriptArithmetic.h"
#include "core/script/ScriptCode.h"
#include "core/script/ScriptVM.h"
#include "core/text/Text.h"
#include "core/world/GameSession.h"
#include "core/world/StoppedFrame.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

namespace {

namespace A = ScriptArithmetic;

[[noreturn]] void bad(const std::string& what) { throw FormatError(std::string(SaveExtras::member) + ": " + what); }

// What the member may hold, checked by one pass over its text before any of it is
// built: a JSON document in memory takes up to some 90 bytes a value, and a text is
// held two or three times over while it is read, so the bounds are on the text and on
// the count of values, not on what was built.
//   - its size, at most 4 MiB: the complete synthetic game's save holds a member of
//     19 KB mid-way and 26 KB near its end; a game of many more figures and processes
//     stays far below, and a member above is damage;
//   - its values (every number, text, list, object and key counts one), at most
//     100,000: the same saves hold 1,800 and 2,400. A document of that many short
//     lists or objects holds some 10 MB.
// Read whole, a member within both bounds holds at most some 25 MB (measured: 4 MB of
// long keys, or of one text); a member above them is refused holding little more than
// its text.
//   - its nesting, at most 64 levels deep: the member nests 7.
//   - its numbers: each is read as the integer or the floating-point number it stands
//     for, so none may lie beyond what a signed 64-bit integer holds (a whole number
//     read from one that does would be undefined).
constexpr size_t maxMemberBytes = size_t(4) << 20;
constexpr size_t maxValues = 100'000;
constexpr size_t maxDepth = 64;

// The pass: counts values and depth and looks at every number, stopping at the first
// thing wrong.
class MemberCheck : public json::json_sax_t {
public:
    // The first thing wrong, once the pass stopped.
    std::string wrong;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t number) override {
        if (number > uint64_t(std::numeric_limits<int64_t>::max())) return stop("a number is out of range");
        return value();
    }
    bool number_float(number_float_t number, const string_t&) override {
        if (!(number > -9.2e18 && number < 9.2e18)) return stop("a number is out of range");
        return value();
    }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(size_t) override { return open(); }
    bool key(string_t&) override { return value(); }
    bool end_object() override { return close(); }
    bool start_array(size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& error) override {
        return stop(std::string("not JSON (") + error.what() + ")");
    }

private:
    bool stop(const std::string& what) {
        wrong = what;
        return false;
    }
    bool value() {
        if (++values_ > maxValues) return stop("holds more than " + std::to_string(maxValues) + " values");
        return true;
    }
    bool open() {
        if (++depth_ > maxDepth) return stop("nested too deep");
        return value();
    }
    bool close() {
        --depth_;
        return true;
    }

    size_t values_ = 0;
    size_t depth_ = 0;
};

// The member's text as a JSON document, once it is known to keep within the bounds;
// a FormatError saying what is wrong otherwise.
json checkedDocument(ByteView bytes) {
    if (bytes.size() > maxMemberBytes) {
        bad("member of " + std::to_string(bytes.size()) + " bytes, more than the " + std::to_string(maxMemberBytes) +
            " a member may hold");
    }
    MemberCheck check;
    if (!json::sax_parse(bytes.begin(), bytes.end(), &check)) bad(check.wrong);
    try {
        return json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception& error) {
        bad(std::string("not JSON (") + error.what() + ")");
    }
}

// --- Optional values: null when absent ---

// The list or object under `name`; a FormatError when it is of another kind.
const json& listAt(const json& object, const char* name) {
    const json& value = object.at(name);
    if (!value.is_array()) bad(std::string("\"") + name + "\" is not a list");
    return value;
}
const json& objectAt(const json& object, const char* name) {
    const json& value = object.at(name);
    if (!value.is_object()) bad(std::string("\"") + name + "\" is not a JSON object");
    return value;
}

// The list of whole numbers under `name` narrowed to T, none when it is null; `whose`
// names what holds it in the message. Each number is checked to fit T before it is
// converted: a text of the member may hold any number.
template <typename T>
std::optional<std::vector<T>> wordsAt(const json& object, const char* name, const std::string& whose = "") {
    const json& value = object.at(name);
    if (value.is_null()) return std::nullopt;
    const std::string field = whose + (whose.empty() ? "" : ": ") + "\"" + name + "\"";
    if (!value.is_array()) bad(field + " is not a list");
    std::vector<T> out;
    out.reserve(value.size());
    for (const json& word : value) {
        const bool fits = word.is_number_unsigned()  ? word.get<uint64_t>() <= std::numeric_limits<T>::max()
                          : word.is_number_integer() ? word.get<int64_t>() >= 0 &&
                                                           uint64_t(word.get<int64_t>()) <= std::numeric_limits<T>::max()
                                                     : false;
        if (!fits) {
            bad(field + " holds " + word.dump() + ", not a whole number from 0 to " +
                std::to_string(std::numeric_limits<T>::max()));
        }
        out.push_back(T(word.get<uint64_t>()));
    }
    return out;
}

// --- Texture animations of a figure or an item, their next steps relative to `anim` ---

json animJson(const std::map<std::string, TextureAnim>& anims, int64_t anim) {
    json out = json::object();
    for (const auto& [name, a] : anims) {
        out[name] = json{{"frame", a.frame}, {"mode", a.mode}, {"period", a.period}, {"next", a.next - anim}, {"n", a.n}};
    }
    return out;
}

std::map<std::string, TextureAnim> animOf(const json& in, int64_t anim) {
    std::map<std::string, TextureAnim> out;
    for (const auto& [name, a] : in.items()) {
        out[name] = TextureAnim{a.at("frame").get<int64_t>(), a.at("mode").get<int64_t>(),
                                a.at("period").get<int64_t>(), A::later(anim, a.at("next").get<int64_t>()),
                                a.at("n").get<int64_t>()};
    }
    return out;
}

// --- A motion's frames cut down to the one a figure stopped on ---

// Frame `k` of the motion as Figure::stopMotion keeps it, `lowered` or not.
MotionFrame frameStoppedOn(const Motion& motion, size_t k, bool lowered) {
    return stoppedFrame(motion.frames, k, (motion.flags & 1) != 0, lowered);
}

// What a figure's (or a held pose's) frames are when they are not its motion's whole
// list: the one frame it stopped on, kept as its index in the motion and whether its
// root height was taken out, two numbers rather than the frame itself. Null for the
// whole list, and for a list that is neither (the engine makes none), which loads as
// the whole list.
json stoppedOnJson(const Motion* motion, const std::vector<MotionFrame>& frames) {
    if (!motion || frames.size() != 1 || frames == motion->frames) return nullptr;
    for (size_t k = 0; k < motion->frames.size(); ++k) {
        for (const bool lowered : {false, true}) {
            if (frameStoppedOn(*motion, k, lowered) == frames.front()) return json{{"frame", k}, {"lowered", lowered}};
        }
    }
    return nullptr;
}

// The frames that `stoppedOnJson` kept of the motion (null: its whole list, shared with
// the motion); the whole list too when the motion has no such frame.
FrameList framesOf(const std::shared_ptr<const Motion>& motion, const json& stoppedOn) {
    if (stoppedOn.is_null()) return FrameList(motion, motion->frames);
    const auto k = stoppedOn.at("frame").get<int64_t>();
    const auto lowered = stoppedOn.at("lowered").get<bool>();
    if (k < 0 || k >= int64_t(motion->frames.size())) return FrameList(motion, motion->frames);
    return FrameList::owning({frameStoppedOn(*motion, size_t(k), lowered)});
}

// The member's value under `name`, null when it has none (a member written before the
// value was kept).
const json& atOrNull(const json& object, const char* name) {
    static const json none;
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

// --- A figure's doings, field by field ---

// A figure's yes-or-no fields, by the names the member gives them.
constexpr std::pair<const char*, bool Figure::*> figureFlags[] = {
    {"combat", &Figure::combat},
    {"spar", &Figure::spar},
    {"invulnerable", &Figure::invulnerable},
    {"hidden", &Figure::hidden},
    {"exploded", &Figure::exploded},
    {"hitDone", &Figure::hitDone},
    {"hoverMotion", &Figure::hoverMotion},
    {"stopped", &Figure::stopped},
    {"unwaited", &Figure::unwaited},
    {"finished", &Figure::finished},
    {"frozen", &Figure::frozen},
    {"noIdle", &Figure::noIdle},
    {"rises", &Figure::rises},
    {"manualControl", &Figure::manualControl},
    {"gravity", &Figure::gravity},
    {"bouncy", &Figure::bouncy},
    {"falling", &Figure::falling},
    {"teeter", &Figure::teeter},
    {"rootMoved", &Figure::rootMoved},
    {"rootStart", &Figure::rootStart},
    {"arriving", &Figure::arriving},
    {"idleRequest", &Figure::idleRequest},
    {"rawSetPos", &Figure::rawSetPos},
    {"engineRequest", &Figure::engineRequest},
    {"noCollide", &Figure::noCollide},
};

// The fields of a figure that its record in a DOS save does not hold exactly. Ticks are
// kept relative: `tick` is the script machine's, `anim` the texture animation clock.
json figureFields(const Figure& f, int64_t tick, int64_t anim) {
    json out;
    out["pos"] = orNull(f.pos);
    out["heading"] = f.heading;
    out["motion"] = orNull(f.motion);
    // The one frame a stopped figure holds (see stoppedOnJson); null for the whole motion.
    out["stoppedOn"] = f.frames ? stoppedOnJson(f.motionInfo.get(), *f.frames) : json(nullptr);
    out["idx"] = f.idx;
    out["loop"] = f.loop;
    out["phase"] = f.phase;
    out["speed"] = f.speed;
    out["go"] = f.go ? json{{"target", f.go->target}, {"z", f.go->z}, {"motion", f.go->motion}, {"radius", f.go->radius}}
                     : json(nullptr);
    if (f.afterGo) {
        const std::shared_ptr<MotionToken>& token = f.afterGo->token;
        out["afterGo"] = json{{"name", f.afterGo->name},
                              {"loop", f.afterGo->loop},
                              {"token", token ? json(token->id.value_or(-2)) : json(nullptr)}};
    } else {
        out["afterGo"] = nullptr;
    }
    out["viewCams"] = orNull(f.viewCams);
    out["aiType"] = orNull(f.aiType);
    out["enemy"] = orNull(f.enemy);
    for (const auto& [name, field] : figureFlags) out[name] = f.*field;
    out["confront"] = f.confront ? json{{"settled", f.confront->settled}, {"count", f.confront->count}}
                                 : json(nullptr);
    if (f.heldPose) {
        const Motion* held = f.assets && f.heldPose->motion ? f.assets->assets.motion(*f.heldPose->motion) : nullptr;
        out["heldPose"] = json{{"motion", orNull(f.heldPose->motion)},
                               {"stoppedOn", stoppedOnJson(held, f.heldPose->frames)},
                               {"idx", f.heldPose->idx},
                               {"fraction", f.heldPose->fraction}};
    } else {
        out["heldPose"] = nullptr;
    }
    json decals = json::object();
    for (const auto& [name, decal] : f.decals) {
        decals[name] = json{{"mode", decal.mode}, {"frame", orNull(decal.frame)}, {"prefix", orNull(decal.prefix)}};
    }
    out["decals"] = decals;
    out["recoilId"] = orNull(f.recoilId);
    out["motId"] = f.motId;
    out["duration"] = orNull(f.duration);
    out["durId"] = f.durId;
    out["comboName"] = f.comboName;
    out["comboCount"] = f.comboCount;
    out["taskName"] = orNull(f.taskName);
    out["vx"] = f.vx;
    out["vy"] = f.vy;
    out["vz"] = f.vz;
    out["step"] = f.step;
    out["elasticity"] = f.elasticity;
    out["rootDelta"] = f.rootDelta;
    out["appliedRootZ"] = f.appliedRootZ;
    out["hold"] = f.hold;
    out["pendingIdle"] = f.pendingIdle ? json{{"name", f.pendingIdle->name}, {"tick", f.pendingIdle->tick - tick}}
                                       : json(nullptr);
    out["autoTurnCount"] = f.autoTurnCount;
    out["prevPos"] = orNull(f.prevPos);
    out["lastGood"] = orNull(f.lastGood);
    out["storedHull"] = f.storedHull ? json{{"tick", f.storedHull->tick - tick},
                                            {"lo", f.storedHull->lo},
                                            {"hi", f.storedHull->hi}}
                                     : json(nullptr);
    json avoid = json::array();
    for (const Figure::Avoid& a : f.avoid) avoid.push_back(json{{"name", a.name}, {"radius", a.radius}});
    out["avoid"] = avoid;
    out["zCap"] = f.zCap;
    out["area"] = orNull(f.area);
    out["inTrig"] = orNull(f.inTrig);
    out["carrier"] = orNull(f.carrier);
    out["limbHolder"] = f.limbHolder ? json{{"holder", f.limbHolder->holder}, {"limb", f.limbHolder->limb}}
                                     : json(nullptr);
    out["anim"] = animJson(f.anim, anim);
    out["footOverride"] = orNull(f.footOverride);
    return out;
}

// The motion record `name` of the figure's type, shared with its assets; null when the
// type lacks it.
std::shared_ptr<const Motion> motionOf(const Figure& f, const std::string& name) {
    const Motion* found = f.assets ? f.assets->assets.motion(name) : nullptr;
    return found ? std::shared_ptr<const Motion>(f.assets, found) : nullptr;
}

// Lays the fields over a figure. Throws json::exception for a field of the wrong form;
// the figure may then be partly changed.
void setFigureFields(Figure& f, const json& in, int64_t tick, int64_t anim) {
    f.pos = optionalAt<Vec3>(in, "pos");
    f.heading = in.at("heading").get<double>();
    if (const std::optional<std::string> motion = optionalAt<std::string>(in, "motion")) {
        if (const std::shared_ptr<const Motion> info = motionOf(f, *motion)) {
            f.motion = info->name;
            f.frames = framesOf(info, atOrNull(in, "stoppedOn"));
            f.motionInfo = info;
        }
    } else {
        f.motion.reset();
        f.frames.reset();
        f.motionInfo.reset();
    }
    f.idx = in.at("idx").get<int64_t>();
    f.loop = in.at("loop").get<bool>();
    f.phase = in.at("phase").get<int64_t>();
    f.speed = in.at("speed").get<int64_t>();
    const json& go = in.at("go");
    f.go = go.is_null() ? nullptr
                        : std::make_shared<Go>(go.at("target").get<std::array<double, 2>>(), go.at("z").get<double>(),
                                               go.at("motion").get<std::string>(), go.at("radius").get<int64_t>());
    const json& after = in.at("afterGo");
    if (after.is_null()) {
        f.afterGo.reset();
    } else {
        std::shared_ptr<MotionToken> token;
        if (!after.at("token").is_null()) {
            token = std::make_shared<MotionToken>();
            const int64_t id = after.at("token").get<int64_t>();
            if (id != -2) token->id = id;
        }
        f.afterGo = Figure::AfterGo{after.at("name").get<std::string>(), after.at("loop").get<bool>(), token};
    }
    f.viewCams = optionalAt<std::vector<std::string>>(in, "viewCams");
    f.aiType = optionalAt<std::string>(in, "aiType");
    f.enemy = optionalAt<std::string>(in, "enemy");
    for (const auto& [name, field] : figureFlags) f.*field = in.at(name).get<bool>();
    const json& confront = in.at("confront");
    if (confront.is_null()) {
        f.confront.reset();
    } else {
        f.confront = std::make_shared<ConfrontTask>();
        f.confront->settled = confront.at("settled").get<bool>();
        f.confront->count = confront.at("count").get<int64_t>();
    }
    const json& held = in.at("heldPose");
    if (held.is_null()) {
        f.heldPose.reset();
    } else {
        HeldPose pose;
        pose.motion = optionalAt<std::string>(held, "motion");
        if (pose.motion) {
            if (const std::shared_ptr<const Motion> info = motionOf(f, *pose.motion)) {
                pose.frames = framesOf(info, atOrNull(held, "stoppedOn"));
            }
        }
        pose.idx = held.at("idx").get<int64_t>();
        pose.fraction = held.at("fraction").get<double>();
        f.heldPose = std::move(pose);
    }
    f.decals.clear();
    for (const auto& [name, decal] : in.at("decals").items()) {
        f.decals[name] = Figure::Decal{decal.at("mode").get<std::string>(), optionalAt<int64_t>(decal, "frame"),
                                       optionalAt<std::string>(decal, "prefix")};
    }
    f.recoilId = optionalAt<int64_t>(in, "recoilId");
    f.motId = in.at("motId").get<int64_t>();
    f.duration = optionalAt<int64_t>(in, "duration");
    f.durId = in.at("durId").get<int64_t>();
    f.comboName = in.at("comboName").get<std::string>();
    f.comboCount = in.at("comboCount").get<int64_t>();
    f.taskName = optionalAt<std::string>(in, "taskName");
    f.vx = in.at("vx").get<int64_t>();
    f.vy = in.at("vy").get<int64_t>();
    f.vz = in.at("vz").get<int64_t>();
    f.step = in.at("step").get<Int3L>();
    f.elasticity = in.at("elasticity").get<int64_t>();
    f.rootDelta = in.at("rootDelta").get<std::array<double, 2>>();
    f.appliedRootZ = in.at("appliedRootZ").get<int64_t>();
    f.hold = in.at("hold").get<int64_t>();
    const json& idle = in.at("pendingIdle");
    f.pendingIdle = idle.is_null() ? std::nullopt
                                   : std::optional(Figure::PendingIdle{idle.at("name").get<std::string>(),
                                                                       A::later(tick, idle.at("tick").get<int64_t>())});
    f.autoTurnCount = in.at("autoTurnCount").get<int64_t>();
    f.prevPos = optionalAt<Vec3>(in, "prevPos");
    f.lastGood = optionalAt<Vec3>(in, "lastGood");
    const json& hull = in.at("storedHull");
    f.storedHull = hull.is_null() ? std::nullopt
                                  : std::optional(Figure::StoredHull{A::later(tick, hull.at("tick").get<int64_t>()),
                                                                     hull.at("lo").get<Int3L>(),
                                                                     hull.at("hi").get<Int3L>()});
    f.avoid.clear();
    for (const json& a : in.at("avoid")) {
        f.avoid.push_back(Figure::Avoid{a.at("name").get<std::string>(), a.at("radius").get<int64_t>()});
    }
    f.zCap = in.at("zCap").get<int64_t>();
    f.area = optionalAt<int64_t>(in, "area");
    f.inTrig = optionalAt<std::vector<uint8_t>>(in, "inTrig");
    f.carrier = optionalAt<std::string>(in, "carrier");
    const json& limb = in.at("limbHolder");
    f.limbHolder = limb.is_null() ? std::nullopt
                                  : std::optional(Figure::LimbHolder{limb.at("holder").get<std::string>(),
                                                                     limb.at("limb").get<std::string>()});
    f.anim = animOf(in.at("anim"), anim);
    f.footOverride = optionalAt<int64_t>(in, "footOverride");
}

// --- Script values: an integer as a number, a text as {"text": ...}, a list as {"list": [...]} ---

json valueJson(const ScriptValue& value) {
    switch (value.kind()) {
        case ScriptValue::Kind::integer: return value.asInt();
        case ScriptValue::Kind::str: return json{{"text", value.asStr()}};
        case ScriptValue::Kind::list: {
            json items = json::array();
            for (const ScriptValue& item : value.asList()) items.push_back(valueJson(item));
            return json{{"list", items}};
        }
    }
    return nullptr;
}

ScriptValue valueOf(const json& in, int depth = 0) {
    if (depth > 64) bad("a script value is nested too deep");
    if (in.is_number_integer()) return ScriptValue(in.get<int64_t>());
    if (in.is_object() && in.contains("text")) return ScriptValue(in.at("text").get<std::string>());
    if (in.is_object() && in.contains("list")) {
        ScriptValue::List items;
        for (const json& item : listAt(in, "list")) items.push_back(valueOf(item, depth + 1));
        return ScriptValue(std::move(items));
    }
    bad("a script value is neither a whole number, a text nor a list");
}

// The script machine's globals and object slots whole: a save in the DOS format keeps
// only whole numbers, and only for the objects of its level files.
json scriptFields(const ScriptVM& machine) {
    json globals = json::object();
    for (const auto& [name, value] : machine.globals) globals[name] = valueJson(value);
    json objects = json::object();
    for (const auto& [key, record] : machine.objects) {
        json slots = json::array();
        for (const ScriptValue& value : record) slots.push_back(valueJson(value));
        objects[key] = slots;
    }
    return json{{"globals", globals}, {"objects", objects}};
}

void setScriptFields(ScriptVM& machine, const json& in) {
    std::map<std::string, ScriptValue> globals;
    for (const auto& [name, value] : objectAt(in, "globals").items()) globals.emplace(name, valueOf(value));
    ObjectRecords objects;
    for (const auto& [key, slots] : objectAt(in, "objects").items()) {
        if (!slots.is_array() || slots.size() != std::tuple_size_v<ScriptRecord>) {
            bad("object " + key + " does not hold ten values");
        }
        ScriptRecord record;
        for (size_t i = 0; i < record.size(); ++i) record[i] = valueOf(slots[i]);
        objects[key] = record;
    }
    machine.globals = std::move(globals);
    machine.objects = std::move(objects);
}

// --- The world's own small state ---

json worldFields(const World& w) {
    json phys = json::array();
    for (const Phys& p : w.data.phys) phys.push_back(json{{"name", p.name}, {"lo", p.lo}, {"hi", p.hi}, {"state", p.state}});
    return json{{"phys", phys},
                {"keysCaptured", w.keysCaptured},
                {"follow", w.follow},
                {"candidate", orNull(w.candidate)},
                {"selected", w.selected},
                {"forcedCamera", orNull(w.forcedCamera)},
                {"disabled", w.disabled},
                {"autoCamera", w.autoCamera},
                {"scriptAuto", w.scriptAuto}};
}

// Every value is read before any is laid over the world, so a field of the wrong form
// (a json::exception) leaves the world as it was.
void setWorldFields(World& w, const json& in) {
    // Moved floors: each box by its place in the level's list, when it is the same box.
    std::vector<Phys> phys = w.data.phys;
    const json& moved = in.at("phys");
    for (size_t i = 0; i < moved.size() && i < phys.size(); ++i) {
        if (moved[i].at("name").get<std::string>() != phys[i].name) continue;
        phys[i].lo = moved[i].at("lo").get<Vec3>();
        phys[i].hi = moved[i].at("hi").get<Vec3>();
        phys[i].state = moved[i].at("state").get<int64_t>();
    }
    auto keysCaptured = in.at("keysCaptured").get<std::vector<int64_t>>();
    auto follow = in.at("follow").get<std::string>();
    auto candidate = optionalAt<std::string>(in, "candidate");
    const auto selected = in.at("selected").get<bool>();
    auto forcedCamera = optionalAt<std::string>(in, "forcedCamera");
    auto disabled = in.at("disabled").get<std::set<std::string>>();
    const auto autoCamera = in.at("autoCamera").get<bool>();
    const auto scriptAuto = in.at("scriptAuto").get<bool>();

    w.data.phys = std::move(phys);
    w.motion.boxes.reset();
    w.motion.areaCache.reset();
    w.keysCaptured = std::move(keysCaptured);
    w.follow = std::move(follow);
    w.candidate = std::move(candidate);
    w.selected = selected;
    w.forcedCamera = std::move(forcedCamera);
    w.disabled = std::move(disabled);
    w.autoCamera = autoCamera;
    w.scriptAuto = scriptAuto;
}

// --- Processes ---

json waitJson(const SaveExtras::Wait& wait) {
    return json{{"kind", wait.kind}, {"until", wait.until}, {"figure", wait.figure}, {"number", wait.number},
                {"at", wait.at}};
}

json processJson(int64_t handle, const SaveExtras::Process& p) {
    json loops = json::array();
    for (const auto& [index, passes] : p.loops) loops.push_back(json::array({index, passes}));
    return json{{"handle", handle},
                {"block", p.block},
                {"pc", p.pc},
                {"wake", p.wake},
                {"origin", orNull(p.origin)},
                {"loops", loops},
                {"wait", p.wait ? waitJson(*p.wait) : json(nullptr)}};
}

json soundJson(const SaveExtras::Sound& s) {
    return json{{"handle", s.handle}, {"slot", s.slot},   {"priority", s.priority}, {"index", s.index},
                {"volume", s.volume}, {"pitch", s.pitch}, {"level", s.level},       {"rate", s.rate},
                {"length", orNull(s.length)}, {"t0", s.t0}, {"pos30", s.pos30},  {"loops", s.loops},
                {"key", orNull(s.key)},       {"keyVolume", s.keyVolume}};
}

// Puts a restored process back in the wait it was saved in; false when what the wait
// watches is not in the restored world (the process then goes on).
bool rewait(World& world, ScriptProcess& p, const SaveExtras::Wait& wait, int64_t tick) {
    using Kind = ScriptProcess::WaitKind;
    if (wait.kind == "yield") {
        p.waitPred = [] { return true; };
        return true;
    }
    if (wait.kind == "until") {
        p.waitUntil = A::later(tick, wait.until);
        p.waitPred = world.untilWait(p.waitUntil);
        p.waitKind = Kind::until;
        return true;
    }
    const std::shared_ptr<Figure> f = wait.figure.empty() ? nullptr : figureByUpper(world.figures, pyUpper(wait.figure));
    std::function<int64_t()> number;
    // A walk or a confrontation that was no longer the figure's when the game was saved
    // leaves a wait that ends at its next look, as it would have in the saved game.
    if (wait.kind == "go" && f) {
        const std::shared_ptr<Go> walk = wait.number == 1 ? f->go : nullptr;
        p.waitPred = world.goWait(f, walk);
        number = stillWalking(f, walk);
    } else if (wait.kind == "motion" && f) {
        std::shared_ptr<MotionToken> token;
        if (wait.number == -2 && f->afterGo && f->afterGo->token) {
            token = f->afterGo->token;
        } else {
            token = std::make_shared<MotionToken>();
            token->id = wait.number == -2 ? -1 : wait.number;
        }
        p.waitPred = world.motionWait(f, token);
        number = [token] { return token->id.value_or(-2); };
    } else if (wait.kind == "confront" && f) {
        const std::shared_ptr<ConfrontTask> task = wait.number == 1 ? f->confront : nullptr;
        p.waitPred = world.confrontWait(f, task);
        number = stillConfronting(f, task);
    } else if (wait.kind == "hand" && f) {
        p.waitPred = world.handWait(f, wait.number);
        number = [id = wait.number] { return id; };
    } else if (wait.kind == "caption") {
        p.waitPred = world.captionWait(wait.number);
        number = [handle = wait.number] { return handle; };
    } else {
        return false;
    }
    p.waitKind = Kind::statement;
    p.waitAt = wait.at;
    p.waitSubject = ScriptProcess::WaitSubject{wait.kind, f ? f->name : std::string(), number};
    return true;
}

// The audio part's piece for the sounds a member of format 2 kept (their `t0` relative to
// the tick): how each began is not known, so a loop starts again and a single sound
// stays silent, as such a member always loaded; no music and no lines.
json formerSounds(const SaveExtras& extras, int64_t tick) {
    json sounds = json::array();
    for (const SaveExtras::Sound& s : extras.sounds) {
        json sound = soundJson(s);
        sound["t0"] = A::later(tick, s.t0);
        sound["name"] = "";
        sound["began"] = nullptr;
        sound["rates"] = json::array();
        sound["released"] = nullptr;
        sounds.push_back(std::move(sound));
    }
    return json{{"sounds", sounds},
                {"roomAmbient", extras.roomAmbient},
                {"cameraAmbient", extras.cameraAmbient},
                {"music", {{"requests", json::array()}, {"current", nullptr}, {"dialogSong", -1}}},
                {"subtitles", {{"lines", json::array()}, {"captions", json::array()}, {"current", nullptr}, {"voice", nullptr}}}};
}

// The fields an older member kept among the world's that are now a part's own (the held
// keys and the combo clock the motion part's, the flying fragments the combat part's),
// laid into that part's piece where the piece lacks them.
void formerWorldFields(std::map<std::string, std::string>& parts, const std::string& worldText) {
    static const std::pair<const char*, std::vector<const char*>> owned[] = {
        {"motion", {"keysHeld", "keyMods", "inputWasActive", "playerInput", "comboTimer"}},
        {"combat", {"fragments"}},
    };
    const json fields = json::parse(worldText, nullptr, false);
    if (!fields.is_object()) return;
    for (const auto& [part, names] : owned) {
        json piece = parts.count(part) != 0 ? json::parse(parts.at(part), nullptr, false) : json::object();
        if (!piece.is_object() || piece.contains(names.front()) || !fields.contains(names.front())) continue;
        for (const char* name : names) {
            if (fields.contains(name)) piece[name] = fields.at(name);
        }
        parts[part] = piece.dump();
    }
}

// The parts that keep a piece of their own, in the order a load lays them. The picture's
// comes first, before anything else of the member: it holds the scripts' frozen periods,
// which the game clock leaves out, and the figures' and items' times are laid against
// that clock. The others come after the figures, items and sounds: the figures' motion
// and combat first, then the sound and music (sounds follow figures).
struct Piece {
    const char* name;
    json (*save)(const World&);
    void (*restore)(World&, const json&);
};
constexpr Piece pieces[] = {
    {"picture", [](const World& w) { return w.picture.savePiece(); },
     [](World& w, const json& piece) { w.picture.restorePiece(piece); }},
    {"motion", [](const World& w) { return w.motion.savePiece(); },
     [](World& w, const json& piece) { w.motion.restorePiece(piece); }},
    {"combat", [](const World& w) { return w.combat.savePiece(); },
     [](World& w, const json& piece) { w.combat.restorePiece(piece); }},
    {"audio", [](const World& w) { return w.audio.savePiece(); },
     [](World& w, const json& piece) { w.audio.restorePiece(piece); }},
};

// Lays a part's piece when the member has one; a piece that throws is named in a warning
// and leaves its part as it was.
void layPiece(const Piece& part, const std::map<std::string, std::string>& parts, World& world) {
    const auto found = parts.find(part.name);
    if (found == parts.end()) return;
    try {
        part.restore(world, json::parse(found->second));
    } catch (const std::exception& error) {
        world.warn(std::string("load: ") + SaveExtras::member + ": " + part.name + ": " + error.what());
    }
}

}  // namespace

Bytes SaveExtras::encode() const {
    json processList = json::array();
    for (const auto& [handle, process] : processes) processList.push_back(processJson(handle, process));
    json soundList = json::array();
    for (const Sound& sound : sounds) soundList.push_back(soundJson(sound));
    json figureMap = json::object();
    for (const auto& [key, fields] : figures) figureMap[key] = json::parse(fields);
    json itemMap = json::object();
    for (const auto& [key, fields] : items) itemMap[key] = json::parse(fields);
    json partMap = json::object();
    for (const auto& [name, piece] : parts) partMap[name] = json::parse(piece);
    const json document{{"format", 3},
                        {"game", game ? json{{"id", game->id}, {"name", game->name}} : json()},
                        {"script", script},
                        {"tick", tick},
                        {"nextHandle", nextHandle},
                        {"random", orNull(random)},
                        {"figureOrder", figureOrder},
                        {"figures", figureMap},
                        {"items", itemMap},
                        {"sounds", soundList},
                        {"values", json::parse(values)},
                        {"world", json::parse(world)},
                        {"roomAmbient", roomAmbient},
                        {"cameraAmbient", cameraAmbient},
                        {"processes", processList},
                        {"parts", partMap}};
    const std::string text = document.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    return Bytes(text.begin(), text.end());
}

SaveExtras SaveExtras::parse(ByteView bytes) {
    const json document = checkedDocument(bytes);
    if (!document.is_object()) bad("not a JSON object");
    SaveExtras out;
    try {
        // Format 2 came before the saved tick and the parts' pieces.
        const auto format = document.at("format").get<int64_t>();
        if (format != 2 && format != 3) bad("unknown format");
        out.script = document.at("script").get<std::string>();
        // The game the save was made in; members written before it was kept lack it.
        if (const auto game = document.find("game"); game != document.end() && !game->is_null()) {
            if (!game->is_object()) bad("\"game\" is not a JSON object");
            GameIdentity identity{game->at("id").get<std::string>(), game->at("name").get<std::string>()};
            if (!GameIdentity::isId(identity.id)) bad("\"game\" holds no game id");
            out.game = std::move(identity);
        }
        if (format >= 3) {
            out.tick = document.at("tick").get<int64_t>();
            // A game's clock counts 30 ticks a second from 0; a loaded game counts on from
            // it, so it must leave room to count (2^48 ticks are 300,000 years of play).
            if (out.tick < 0 || out.tick > (int64_t(1) << 48)) bad("\"tick\" is out of range");
            for (const auto& [name, piece] : objectAt(document, "parts").items()) {
                if (!piece.is_object()) bad("part " + name + " is not a JSON object");
                out.parts[name] = piece.dump(-1, ' ', false, json::error_handler_t::replace);
            }
        }
        out.nextHandle = document.at("nextHandle").get<int64_t>();
        out.random = wordsAt<uint32_t>(document, "random");
        if (out.random && out.random->size() != 625) bad("\"random\" does not hold 625 numbers");
        out.figureOrder = document.at("figureOrder").get<std::vector<std::string>>();
        for (const auto& [key, fields] : objectAt(document, "figures").items()) {
            if (!fields.is_object()) bad("figure " + key + " is not a JSON object");
            // One byte per trigger box: the only field of a figure narrower than 64 bits.
            if (fields.contains("inTrig")) (void)wordsAt<uint8_t>(fields, "inTrig", "figure " + key);
            out.figures[key] = fields.dump(-1, ' ', false, json::error_handler_t::replace);
        }
        for (const auto& [key, fields] : objectAt(document, "items").items()) {
            if (!fields.is_object()) bad("item " + key + " is not a JSON object");
            out.items[key] = fields.dump(-1, ' ', false, json::error_handler_t::replace);
        }
        for (const json& s : listAt(document, "sounds")) {
            Sound sound;
            sound.handle = s.at("handle").get<int64_t>();
            sound.slot = s.at("slot").get<int64_t>();
            sound.priority = s.at("priority").get<int64_t>();
            sound.index = s.at("index").get<int64_t>();
            sound.volume = s.at("volume").get<int64_t>();
            sound.pitch = s.at("pitch").get<int64_t>();
            sound.level = s.at("level").get<int64_t>();
            sound.rate = s.at("rate").get<int64_t>();
            sound.length = optionalAt<int64_t>(s, "length");
            sound.t0 = s.at("t0").get<int64_t>();
            sound.pos30 = s.at("pos30").get<int64_t>();
            sound.loops = s.at("loops").get<bool>();
            sound.key = optionalAt<std::string>(s, "key");
            sound.keyVolume = s.at("keyVolume").get<int64_t>();
            out.sounds.push_back(std::move(sound));
        }
        out.values = objectAt(document, "values").dump(-1, ' ', false, json::error_handler_t::replace);
        out.world = objectAt(document, "world").dump(-1, ' ', false, json::error_handler_t::replace);
        out.roomAmbient = document.at("roomAmbient").get<int64_t>();
        out.cameraAmbient = document.at("cameraAmbient").get<int64_t>();
        for (const json& entry : listAt(document, "processes")) {
            const int64_t handle = entry.at("handle").get<int64_t>();
            Process process;
            process.block = entry.at("block").get<std::string>();
            process.pc = entry.at("pc").get<int64_t>();
            process.wake = entry.at("wake").get<int64_t>();
            process.origin = optionalAt<int64_t>(entry, "origin");
            for (const json& loop : listAt(entry, "loops")) {
                if (!loop.is_array() || loop.size() != 2) {
                    bad("process " + std::to_string(handle) + ": a loop is not a pair of numbers");
                }
                process.loops.emplace_back(loop[0].get<int64_t>(), loop[1].get<int64_t>());
            }
            if (const json& wait = entry.at("wait"); !wait.is_null()) {
                process.wait = Wait{wait.at("kind").get<std::string>(), wait.at("until").get<int64_t>(),
                                    wait.at("figure").get<std::string>(), wait.at("number").get<int64_t>(),
                                    wait.at("at").get<int64_t>()};
            }
            if (!out.processes.emplace(handle, std::move(process)).second) {
                bad("process " + std::to_string(handle) + " is listed twice");
            }
        }
    } catch (const json::exception& error) {
        bad(error.what());
    }
    return out;
}

SaveExtras SaveExtras::of(const World& world, const ScriptVM& machine, ByteView scriptDat) {
    SaveExtras out;
    const int64_t tick = machine.tick;
    const int64_t anim = world.motion.animClock();
    if (world.resources) out.game = world.resources->identity();
    out.script = Sha256::hex(scriptDat);
    out.tick = tick;
    out.nextHandle = machine.nextHandle;
    const PyRandom::State random = world.rng.state();
    out.random = random.mt;
    out.random->push_back(uint32_t(random.index));
    for (const std::string& key : world.figures.keys()) {
        out.figureOrder.push_back(pyUpper(key));
        out.figures[pyUpper(key)] =
            figureFields(**world.figures.find(key), tick, anim).dump(-1, ' ', false, json::error_handler_t::replace);
    }

    for (const std::string& key : world.items.keys()) {
        const Item& item = **world.items.find(key);
        if (!item.anim.empty()) {
            out.items[key] = json{{"anim", animJson(item.anim, anim)}}.dump(-1, ' ', false,
                                                                             json::error_handler_t::replace);
        }
    }

    out.values = scriptFields(machine).dump(-1, ' ', false, json::error_handler_t::replace);
    out.world = worldFields(world).dump(-1, ' ', false, json::error_handler_t::replace);

    for (const ScriptProcessPtr& p : machine.processes()) {
        if (p->done || !p->block) continue;
        Process process;
        process.block = p->block->name;
        process.pc = p->pc;
        process.wake = p->wake - tick;
        if (p->origin) process.origin = *p->origin - tick;
        if (p->code) {
            const std::vector<Ins>& code = p->code->ins();
            for (const auto& [ins, passes] : p->loops) {
                if (p->code->holds(*ins)) process.loops.emplace_back(int64_t(ins - code.data()), passes);
            }
            std::sort(process.loops.begin(), process.loops.end());
        }
        if (p->waitPred) {
            Wait wait;
            switch (p->waitKind) {
                case ScriptProcess::WaitKind::yield: wait.kind = "yield"; break;
                case ScriptProcess::WaitKind::until:
                    wait.kind = "until";
                    wait.until = p->waitUntil - tick;
                    break;
                case ScriptProcess::WaitKind::statement:
                    if (!p->waitSubject) break;
                    wait.kind = p->waitSubject->kind;
                    wait.figure = pyUpper(p->waitSubject->figure);
                    wait.number = p->waitSubject->number ? p->waitSubject->number() : 0;
                    wait.at = p->waitAt;
                    break;
            }
            // A wait the engine cannot name is left to the statement issued again.
            if (wait.kind.empty()) continue;
            process.wait = wait;
        }
        out.processes.emplace(p->handle, std::move(process));
    }
    for (const Piece& part : pieces) {
        out.parts[part.name] = part.save(world).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return out;
}

std::optional<GameIdentity> SaveExtras::gameOf(ByteView bytes) noexcept {
    try {
        return parse(bytes).game;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<GameIdentity> SaveExtras::gameOf(const std::map<std::string, Bytes>& files) noexcept {
    for (const auto& [name, bytes] : files) {
        if (caseInsensitiveEqual(name, member)) return gameOf(bytes);
    }
    return std::nullopt;
}

std::optional<GameIdentity> SaveExtras::gameIn(const std::filesystem::path& folder) noexcept {
    try {
        const std::optional<std::filesystem::path> file = GameFolder(folder).resolve(member);
        if (!file) return std::nullopt;
        return gameOf(readWholeFile(*file));
    } catch (...) {
        return std::nullopt;
    }
}

bool SaveExtras::belongsTo(ByteView scriptDat) const { return script == Sha256::hex(scriptDat); }

bool SaveExtras::apply(const SaveExtras& extras, GameSession& session, ByteView scriptDat) {
    if (!extras.belongsTo(scriptDat)) return false;
    World& world = *session.world;
    ScriptVM& machine = *session.vm;
    layPiece(pieces[0], extras.parts, world);  // the picture's, before the clock is read
    const int64_t tick = machine.tick;
    const int64_t anim = world.motion.animClock();

    // The handles the saved game had given out stay given out (the DOS files count the
    // kernel's own tasks among them too); the next one is never below a live process's.
    int64_t next = extras.nextHandle;
    for (const ScriptProcessPtr& p : machine.processes()) {
        next = std::max(next, p->handle < std::numeric_limits<int64_t>::max() ? p->handle + 1 : p->handle);
    }
    machine.nextHandle = next;

    if (extras.random) {
        PyRandom::State state;
        state.mt.assign(extras.random->begin(), extras.random->end() - 1);
        state.index = int64_t(extras.random->back());
        if (state.index <= 624) world.rng.setState(state);
    }

    try {
        setScriptFields(machine, json::parse(extras.values));
    } catch (const std::exception& error) {
        world.warn(std::string("load: ") + member + ": values: " + error.what());
    }

    // The saved order first, then any figure it does not name, in the order they have.
    OrderedMap<std::shared_ptr<Figure>> ordered;
    std::map<std::string, std::string> byUpper;
    for (const std::string& key : world.figures.keys()) byUpper.emplace(pyUpper(key), key);
    for (const std::string& upper : extras.figureOrder) {
        const auto found = byUpper.find(upper);
        if (found == byUpper.end() || ordered.contains(found->second)) continue;
        ordered.set(found->second, *world.figures.find(found->second));
    }
    for (const std::string& key : world.figures.keys()) {
        if (!ordered.contains(key)) ordered.set(key, *world.figures.find(key));
    }
    world.figures = std::move(ordered);
    for (const auto& [upper, fields] : extras.figures) {
        const std::shared_ptr<Figure> figure = figureByUpper(world.figures, upper);
        if (!figure) continue;
        // Laid over a copy first, so that a field of the wrong form leaves the figure whole.
        try {
            Figure laid = *figure;
            setFigureFields(laid, json::parse(fields), tick, anim);
            *figure = std::move(laid);
        } catch (const json::exception& error) {
            world.warn(std::string("load: ") + member + ": figure " + upper + ": " + error.what());
        }
    }

    for (const auto& [key, fields] : extras.items) {
        const std::shared_ptr<Item>* item = world.items.find(key);
        if (!item) continue;
        try {
            (*item)->anim = animOf(json::parse(fields).at("anim"), anim);
        } catch (const json::exception& error) {
            world.warn(std::string("load: ") + member + ": item " + key + ": " + error.what());
        }
    }

    try {
        setWorldFields(world, json::parse(extras.world));
    } catch (const std::exception& error) {
        world.warn(std::string("load: ") + member + ": world: " + error.what());
    }

    // A member of format 2 kept the sounds playing beside the parts' pieces: they are
    // laid as the audio part's piece.
    std::map<std::string, std::string> parts = extras.parts;
    if (const auto audio = parts.find("audio"); audio == parts.end() || audio->second == "{}") {
        parts["audio"] = formerSounds(extras, tick).dump();
    }
    formerWorldFields(parts, extras.world);
    for (const Piece& part : std::span(pieces).subspan(1)) layPiece(part, parts, world);

    for (const ScriptProcessPtr& p : machine.processes()) {
        const auto found = extras.processes.find(p->handle);
        if (found == extras.processes.end() || p->done || !p->block || p->block->name != found->second.block) continue;
        const Process& saved = found->second;
        const int64_t placed = p->pc;
        if (p->code && saved.pc >= 0 && saved.pc <= int64_t(p->code->ins().size())) p->pc = saved.pc;
        p->wake = A::later(tick, saved.wake);
        p->origin = saved.origin ? std::optional(A::later(tick, *saved.origin)) : std::nullopt;
        p->loops.clear();
        if (p->code) {
            const std::vector<Ins>& code = p->code->ins();
            for (const auto& [index, passes] : saved.loops) {
                if (index < 0 || index >= int64_t(code.size())) continue;
                const Ins& ins = code[size_t(index)];
                if (ins.own == Ins::Own::loop && passes > 0) p->loops[&ins] = passes;
            }
        }
        p->clearWait();
        // A wait whose subject the restored world lacks: the statement is issued again.
        if (saved.wait && !rewait(world, *p, *saved.wait, tick)) p->pc = placed;
    }
    return true;
}

}  // namespace quorvane
