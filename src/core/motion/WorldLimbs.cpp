// MotionPart: figures held in a limb, and items put away from a hand. GRABCRITTER ties a
// figure to a limb of the current figure and RELEASEFROMLIMB lets it go. Every tick,
// after the figures have moved, `placeLimbHeld` puts each held figure on the point the
// holder's limb reaches in the holder's current frame: the limb's end, moved by the
// held figure's "ON_<LIMB>" property (angles in degrees, lengths in centimetres) and
// turned into the world by the holder's heading. The held figure's own motion and
// physics are overridden; when its holder leaves the world it is let go where it was
// last put. FREEHAND stows an item held in the left hand at once, and plays the
// put-down motion for the right hand, whose own events deal with the item.
#include <algorithm>

#include "core/combat/ItemRules.h"
#include "core/picture/Scene.h"
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

// An upper-cased name argument; none for a missing, non-text or empty one.
std::optional<std::string> nameArg(const Args& args, size_t i) {
    if (i >= args.size() || !args[i].isStr() || args[i].asStr().empty()) return std::nullopt;
    return pyUpper(args[i].asStr());
}

// The index of the skeleton's first limb with that name (upper-cased).
std::optional<size_t> limbIndex(const Skeleton& skeleton, const std::string& limb) {
    for (size_t k = 0; k < skeleton.limbs.size(); ++k) {
        if (pyUpper(skeleton.limbs[k].name) == limb) return k;
    }
    return std::nullopt;
}

bool plainInteger(const std::string& word) { return World::motionNumber(word).isNumber; }

// The seven numbers of a hold property: seven plain integers in the order I, J, K,
// LENGTH, X, Y, Z, else number words; a missing name counts 0.
std::map<std::string, int64_t> holdNumbers(const std::vector<ScriptValue>& values) {
    std::vector<std::string> words;
    for (const ScriptValue& v : values) words.push_back(pyStr(v));
    if (words.size() == 7 && std::all_of(words.begin(), words.end(), plainInteger)) {
        static const char* const names[] = {"I", "J", "K", "LENGTH", "X", "Y", "Z"};
        std::map<std::string, int64_t> out;
        // A value past 64 bits counts 0, as an unreadable word does.
        for (size_t i = 0; i < 7; ++i) out[names[i]] = World::motionNumber(words[i]).value.value_or(0);
        return out;
    }
    return ItemRules::parseNumbers(words);
}

// Centimetres to engine units as the DOS engine scaled them: (cm x 80 / 10) x 256 / 100.
double engineLength(int64_t centimetres) { return double(wrapMul(wrapMul(centimetres, 80) / 10, 256) / 100); }

// Degrees to 1/256 of a turn, truncated.
int64_t turnUnits(int64_t degrees) { return wrapMul(degrees, 32) / 45; }


}  // namespace

// --- GRABCRITTER, RELEASEFROMLIMB and FREEHAND ---

void MotionPart::cmdGrabCritter(ScriptProcess& process, const Args& args) {
    const std::optional<std::string> held = nameArg(args, 0);
    const std::optional<std::string> limb = nameArg(args, 1);
    if (!held || !limb) {
        world.warn("GRABCRITTER: needs an object and a limb (error 0x123)");
        return;
    }
    const std::shared_ptr<Figure> holder = world.figure(process.curFig);
    if (!holder) {
        world.warn("GRABCRITTER: no current figure (error 0x4d)");
        return;
    }
    if (const std::shared_ptr<Figure> f = world.figure(held)) f->limbHolder = Figure::LimbHolder{holder->name, *limb};
}

void MotionPart::cmdReleaseFromLimb(ScriptProcess& process, const Args& args) {
    const std::optional<std::string> limb = nameArg(args, 0);
    if (!limb) {
        world.warn("RELEASEFROMLIMB: needs a limb (error 0x4f)");
        return;
    }
    const std::shared_ptr<Figure> holder = world.figure(process.curFig);
    if (!holder) {
        world.warn("RELEASEFROMLIMB: no current figure (error 0x4d)");
        return;
    }
    if (!holder->assets || !limbIndex(holder->assets->assets.skeleton, *limb)) {
        world.warn("RELEASEFROMLIMB " + *limb + ": " + holder->type + " has no such limb (error 0x126)");
        return;
    }
    const Figure::LimbHolder grip{holder->name, *limb};
    for (const std::shared_ptr<Figure>& f : world.figures.values()) {
        if (f->limbHolder == grip) {
            f->limbHolder.reset();
            return;
        }
    }
}

void MotionPart::cmdFreeHand(ScriptProcess& process, const Args& args) {
    const std::shared_ptr<Figure> f = world.figure(process.curFig);
    if (!f) {
        world.warn("FREEHAND: no current figure (error 0x4d)");
        return;
    }
    const std::optional<std::string> hand = nameArg(args, 0);
    if (!hand) {
        world.warn("FREEHAND: needs a hand (error 0x4f)");
        return;
    }
    std::shared_ptr<Item> item;
    for (const std::shared_ptr<Item>& candidate : world.items.values()) {
        if (candidate->owner == f->name && candidate->slot == *hand) {
            item = candidate;
            break;
        }
    }
    if (!item) return;
    if (*hand != "RTHAND") {
        world.combat.stowItem(*f, *item);
        return;
    }
    f->manualControl = false;
    if (!f->setMotion("PUT_DOWN_RTHAND", false, false, true, false)) return;
    const int64_t motId = f->motId;
    process.waitPred = world.handWait(f, motId);
    process.waitKind = ScriptProcess::WaitKind::statement;
    process.waitSubject = ScriptProcess::WaitSubject{"hand", f->name, [motId] { return motId; }};
}

// --- Placing held figures ---

std::optional<Vec3> MotionPart::limbHeldPose(const Figure& holder, const Figure& held, const std::string& limb) {
    if (!holder.pos || !holder.frames || holder.frames->empty() || !holder.assets) return std::nullopt;
    const Skeleton& skeleton = holder.assets->assets.skeleton;
    const std::optional<size_t> k = limbIndex(skeleton, pyUpper(limb));
    if (!k) return std::nullopt;
    const std::vector<MotionFrame>& frames = *holder.frames;
    const MotionFrame& frame = frames[size_t(std::clamp<int64_t>(holder.idx, 0, int64_t(frames.size()) - 1))];
    const SkeletonPose pose = skeleton.solve(&frame);
    if (*k >= pose.start.size() || *k >= pose.rot.size()) return std::nullopt;
    const Vec3& start = pose.start[*k];
    const Mat3& rot = pose.rot[*k];
    const auto len = double(skeleton.limbs[*k].length);

    // The held figure's own hold property first, else its type's.
    const std::string property = "ON_" + pyUpper(limb);
    const GameResources::FigureProps& props = world.resources->figureProps();
    const auto lookup = [&](const std::string& block) -> const std::vector<ScriptValue>* {
        const auto found = props.find(pyUpper(block));
        if (found == props.end()) return nullptr;
        const auto values = found->second.find(property);
        return values == found->second.end() || values->second.empty() ? nullptr : &values->second;
    };
    const std::vector<ScriptValue>* values = lookup(held.name);
    if (!values) values = lookup(held.type);
    std::map<std::string, int64_t> n;
    if (values) n = holdNumbers(*values);
    const auto number = [&n](const char* name) { return n.count(name) ? n.at(name) : int64_t(0); };

    const Mat3 turned = rot.rotated(turnUnits(number("K")), 2)
                            .rotated(turnUnits(number("I")), 0)
                            .rotated(turnUnits(number("J")), 1);
    const Vec3 offset{engineLength(number("X")), engineLength(number("Y")), engineLength(number("Z"))};
    const Vec3 local =
        plus(plus(plus(start, scaled(rot.r[1], len)), rot.apply(offset)), scaled(turned.r[1], engineLength(number("LENGTH"))));
    return Scene::place({local}, *holder.pos, -holder.heading).front();
}

void MotionPart::placeLimbHeld() {
    for (const std::shared_ptr<Figure>& f : world.figures.values()) {
        if (!f->limbHolder) continue;
        const auto* holder = world.figures.find(f->limbHolder->holder);
        if (!holder) {
            f->limbHolder.reset();
            continue;
        }
        const std::optional<Vec3> p = limbHeldPose(**holder, *f, f->limbHolder->limb);
        if (!p) continue;
        f->pos = p;
        f->prevPos = p;
        f->lastGood = p;
    }
}

}  // namespace quorvane
