// MotionPart: animated textures. A mesh texture may carry several frames of pixels; ANIMATE
// starts, changes or stops the animation of one such texture on one figure or item by
// storing a `TextureAnim` under the texture's key (its name upper-cased, cut to eight
// characters). Once a tick `stepTextures` advances every entry whose time has come on
// the animation clock, which runs at two units a tick and stands still while the show
// statements keep the world frozen, so that a frozen scene does not flicker on. A step
// goes forward, backward or to a random frame; an out-of-range frame is then wrapped,
// bounced back (yo-yo) or clamped, and a one-shot animation stops on its new frame.
// Random frames draw from the world's generator in the order the figures, the items
// and each object's textures (by key) are walked, so replays draw alike.
#include <algorithm>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

// The step bits (0 none, 1 forward, 2 backward, 3 random), the correction bits and the
// one-shot bit of an animation's mode.
constexpr int64_t stepBits = 3;
constexpr int64_t correctionBits = 28;
constexpr int64_t yoyo = 4;
constexpr int64_t toLimit = 8;
constexpr int64_t resetOnly = 16;
constexpr int64_t once = 32;
constexpr int64_t defaultPeriod = 15;

// A texture key: the name upper-cased and cut to its first eight characters.
std::string textureKey(const std::string& name) {
    std::u32string upper = codePoints(pyUpper(name));
    if (upper.size() > 8) upper.resize(8);
    std::string out;
    for (const char32_t c : upper) appendUtf8(out, c);
    return out;
}

// The number of frames of the mesh's animated texture with that key; none when the mesh
// has no such texture or it has no frames.
std::optional<int64_t> frameCount(const EORMesh& mesh, const std::string& key) {
    for (const auto& [index, frames] : mesh.frames) {
        if (index < 0 || size_t(index) >= mesh.textures.size()) continue;
        if (pyUpper(mesh.textures[size_t(index)].name) != key) continue;
        if (frames.empty()) return std::nullopt;
        return int64_t(frames.size());
    }
    return std::nullopt;
}

// One step of an entry whose time has come, at clock `clock`.
void stepEntry(TextureAnim& a, int64_t clock, PyRandom& rng) {
    switch (a.mode & stepBits) {
        case 1: ++a.frame; break;
        case 2: --a.frame; break;
        case 3: a.frame = rng.randbelow(a.n); break;
        default: break;
    }
    switch (a.mode & correctionBits) {
        case 0:
            if (a.frame >= a.n) a.frame = 0;
            if (a.frame < 0) a.frame = a.n - 1;
            break;
        case yoyo: {
            const int64_t e = std::min(a.frame, a.n - 1);
            if (e < 1) {
                a.frame = 0;
                a.mode = (a.mode & ~stepBits) | 1;
            } else {
                const bool atTop = a.frame >= a.n - 1;
                a.frame = e;
                if (atTop) a.mode = (a.mode & ~stepBits) | 2;
            }
            break;
        }
        case toLimit: a.frame = std::clamp<int64_t>(a.frame, 0, a.n - 1); break;
        default: break;
    }
    a.next = clock + a.period;
    if ((a.mode & once) != 0) a.mode = 0;
}

}  // namespace

const std::map<std::string, int64_t, std::less<>>& MotionPart::animWords() {
    static const std::map<std::string, int64_t, std::less<>> words{
        {"FREEZE", 0}, {"INCREMENT", 1}, {"DECREMENT", 2}, {"RANDOM", 3}, {"LOOP", 0},
        {"YOYO", 4},   {"TO_LIMIT", 8},  {"RESET", 16},    {"ONCE", 32},
    };
    return words;
}

int64_t MotionPart::animClock() const {
    int64_t tick = 0;
    if (world.picture.show.frozenSince) {
        tick = *world.picture.show.frozenSince;
    } else if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        tick = machine->tick;
    }
    return 2 * (tick - world.picture.show.frozenTicks);
}

void MotionPart::cmdAnimate(ScriptProcess& process, const Args& args) {
    if (args.size() < 2 || !args[1].isStr()) return;
    const Referent object = world.combat.scriptObject(process, args[0]);
    // A figure's textures are its type's mesh's; an item's those of its type's mesh from
    // the item mesh cache.
    std::shared_ptr<const EORMesh> itemShape;
    const EORMesh* mesh = nullptr;
    std::map<std::string, TextureAnim>* anim = nullptr;
    if (object.figure) {
        if (object.figure->assets) mesh = &object.figure->assets->assets.mesh;
        anim = &object.figure->anim;
    } else if (object.item) {
        itemShape = world.combat.itemMesh(object.item->type);
        mesh = itemShape.get();
        anim = &object.item->anim;
    }
    if (!mesh) return;
    const std::string key = textureKey(args[1].asStr());
    const std::optional<int64_t> count = frameCount(*mesh, key);
    if (!count) return;

    int64_t mode = 0;
    std::optional<int64_t> period;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i].isStr()) {
            const auto bits = animWords().find(pyUpper(args[i].asStr()));
            if (bits != animWords().end()) mode |= bits->second;
        } else if (args[i].isInt() && !period) {
            period = args[i].asInt();
        }
    }
    TextureAnim entry;
    entry.mode = mode;
    entry.period = period && *period > 0 ? *period : defaultPeriod;
    const auto existing = anim->find(key);
    entry.frame = mode == resetOnly || existing == anim->end() ? 0 : existing->second.frame;
    entry.n = existing == anim->end() ? *count : existing->second.n;
    entry.next = animClock() + entry.period;
    (*anim)[key] = entry;
}

void MotionPart::stepTextures() {
    const int64_t clock = animClock();
    const auto stepAll = [&](std::map<std::string, TextureAnim>& anim) {
        for (auto& [key, a] : anim) {
            if (a.n > 0 && a.mode != 0 && clock >= a.next) stepEntry(a, clock, world.rng);
        }
    };
    for (const std::shared_ptr<Figure>& f : world.figures.values()) stepAll(f->anim);
    for (const std::shared_ptr<Item>& item : world.items.values()) stepAll(item->anim);
}

}  // namespace quorvane
