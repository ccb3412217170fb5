// Flat sprite objects and explosions.
//
// MAKEFLATOBJECT puts a room sprite's frames in the level (at a point the scripts name)
// or on the screen; each tick an animation of three or more frames steps once and is
// gone when it has shown its last frame, while one or two frames stay until deleted.
// The view asks for the flat cels of its camera and hands them to the compositor.
//
// EXPLODE cuts the current figure's posed mesh into pieces. Every piece draws four
// numbers from the world's generator (direction x, y, z and its life), in that order,
// because the generator's sequence is part of a recorded session. The pieces fly,
// fall, bounce inside the physics box the figure stood in and end when the fragment
// clock (twice the script machine's tick, standing still while a show freezes the
// world) passes their end; the views draw them as extra figures.
#include <cmath>
#include <numbers>

#include "core/combat/Missile.h"
#include "core/picture/Scene.h"
#include "core/script/PyText.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

constexpr int64_t explodeWait = 150;    // ticks the exploding script waits
constexpr int64_t nearLimit = 200;      // fragments nearer the camera are not drawn
constexpr int64_t fragmentSpeed = 4505; // direction x this >> 8 is the start velocity
constexpr int64_t gravityPerTick = 240;

// Nearest integer, halves to even; saturated outside the 64-bit range.
int64_t nearest(double x) { return roundEven(x); }

// The words among the arguments (lists spliced one level deep), upper-cased.
std::vector<std::string> upperWords(const World::WordsAndNumbers& split) {
    std::vector<std::string> words;
    for (const std::string& w : split.words) words.push_back(pyUpper(w));
    return words;
}

// The new value of one axis of a fragment moving inside [lo, hi] of its box; false
// when it bounced and keeps its place.
bool moveAxis(int64_t& pos, int64_t& vel, int64_t lo, int64_t hi, bool confined, bool vertical) {
    const int64_t next = pos + ((vel * 25) >> 8);
    if (!confined || (lo < next && next < hi)) {
        pos = next;
        return true;
    }
    // A hard landing loses some of its speed before it turns.
    if (vertical && vel <= -1025) vel = (vel * 230) >> 8;
    vel = -vel;
    return false;
}

}  // namespace

void CombatPart::enterLevel() {
    fragments.clear();
    flatObjects.clear();
}

void CombatPart::cmdMakeFlatObject(ScriptProcess& process, const Args& args) {
    const WordsAndNumbers split = world.wordsAndNumbers(args);
    const std::vector<std::string> words = upperWords(split);
    if (words.size() < 2) {
        world.warn("MAKEFLATOBJECT: needs a CAM and a sequence");
        return;
    }
    const std::string& room = words[0];
    const std::string& sequence = words[1];
    if (sequence == "DELETE") {
        std::erase_if(flatObjects, [&](const std::shared_ptr<FlatObject>& f) { return f->cam == room; });
        return;
    }
    std::optional<std::array<int64_t, 3>> point;
    std::optional<FlatObject::ScreenAnchor> screen;
    if (words.size() == 2) {
        screen = FlatObject::ScreenAnchor{split.num(0), split.num(1), split.num(2)};
    } else {
        point = scriptPoint(process, ScriptValue(words[2]));
        if (!point) return;
    }
    const std::shared_ptr<Compositor> compositor = world.resources->compositor(room);
    const std::vector<CAMFrame>* frames = compositor ? compositor->frames(sequence) : nullptr;
    if (!frames || frames->empty()) {
        world.warn("MAKEFLATOBJECT " + room + " " + sequence + ": no such sequence");
        return;
    }
    flatObjects.push_back(std::make_shared<FlatObject>(room, *frames, point, screen));
}

void CombatPart::tickFlatObjects() {
    for (const std::shared_ptr<FlatObject>& object : flatObjects) {
        if (object->frames.size() > 2) object->frame += 1;
    }
    std::erase_if(flatObjects,
                  [](const std::shared_ptr<FlatObject>& f) { return f->frame >= int64_t(f->frames.size()); });
}

std::vector<FlatCel> CombatPart::flatCels(const Camera& camera) {
    std::vector<FlatCel> cels;
    for (const std::shared_ptr<FlatObject>& object : flatObjects) {
        if (object->frame < 0 || object->frame >= int64_t(object->frames.size())) continue;
        int64_t x = 0, y = 0;
        double depth = 0;
        if (object->point) {
            const std::array<int64_t, 3>& p = *object->point;
            const Scene::Point s = Scene::project({double(p[0]), double(p[1]), double(p[2])}, camera);
            if (!std::isfinite(s[0]) || !std::isfinite(s[1]) || !std::isfinite(s[2]) || !(s[2] > 0)) continue;
            if (std::abs(s[0]) >= 1e9 || std::abs(s[1]) >= 1e9) continue;
            x = int64_t(s[0]);
            y = int64_t(s[1]);
            depth = s[2];
        } else if (object->screen) {
            x = object->screen->x;
            y = object->screen->y;
            depth = double(object->screen->depth);
        } else {
            continue;
        }
        cels.push_back(FlatCel{depth, object->frames[size_t(object->frame)], int(x - object->w / 2),
                               int(y - object->h / 2)});
    }
    return cels;
}

void CombatPart::cmdExplode(ScriptProcess& process, const Args& args) {
    std::vector<std::string> words;
    for (const ScriptValue& arg : args) {
        if (arg.isStr()) words.push_back(pyUpper(arg.asStr()));
    }
    const std::string object = words.empty() ? "CURFIG" : words[0];
    const auto asPlayer = [this](std::string name) {
        name = pyUpper(name);
        return name == "PLAYER" && world.playerName() ? *world.playerName() : name;
    };
    const std::string current = process.curFig ? asPlayer(*process.curFig) : std::string();
    if (current.empty() || (object != "CURFIG" && asPlayer(object) != current)) {
        world.warn("EXPLODE " + object + ": not the current figure (error 0x4c)");
        return;
    }
    bool wait = true;
    if (words.size() >= 2 && !words[1].empty()) {
        if (words[1] == "CONTINUE") {
            wait = false;
        } else {
            world.warn("EXPLODE " + words[1] + ": unknown option (error 0x66)");
        }
    }

    std::shared_ptr<Figure> target;
    if (const auto* living = world.figures.find(current)) {
        target = *living;
    } else if (const auto dead = world.deadFigures.find(current); dead != world.deadFigures.end()) {
        target = dead->second;
    }
    if (target && !target->exploded) {
        target->exploded = true;
        for (const std::shared_ptr<Item>& item : world.items.values()) {
            if (item->owner == target->name) item->hidden = true;
        }
        spawnShrapnel(*target);
    }

    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (wait && machine) {
        const int64_t until = machine->tick + explodeWait;
        process.waitPred = world.untilWait(until);
        process.waitKind = ScriptProcess::WaitKind::until;
        process.waitUntil = until;
    }
}

void CombatPart::spawnShrapnel(Figure& figure) {
    if (!figure.pos || !figure.frames || !figure.assets) return;
    const std::optional<std::vector<Vec3>> posedVerts = world.picture.posed(figure);
    const EORMesh& mesh = figure.assets->assets.mesh;
    const auto count = int64_t(mesh.polys.size());
    if (!posedVerts || count <= 10) return;
    const std::vector<Vec3>& verts = *posedVerts;
    const auto at = [&verts](int index) {
        return index >= 0 && size_t(index) < verts.size() ? verts[size_t(index)] : Vec3{0, 0, 0};
    };
    const int64_t t2 = world.motion.animClock();

    int64_t k = 1;
    for (int64_t s = 0; s < count - 10; s += 10) {
        const int64_t last = std::min(count, s + k);
        // The piece's centre is the mean of its polygons' centroids.
        Vec3 centre{0, 0, 0};
        std::vector<int> used;
        for (int64_t p = s; p < last; ++p) {
            const EORPoly& poly = mesh.polys[size_t(p)];
            Vec3 centroid{0, 0, 0};
            for (const int v : poly.vi) {
                for (size_t a = 0; a < 3; ++a) centroid[a] += at(v)[a];
                used.push_back(v);
            }
            for (size_t a = 0; a < 3; ++a) centre[a] += poly.vi.empty() ? 0.0 : centroid[a] / double(poly.vi.size());
        }
        for (size_t a = 0; a < 3; ++a) centre[a] /= double(last - s);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());

        auto fragment = std::make_shared<Fragment>();
        fragment->mesh = mesh;
        fragment->mesh.polys.clear();
        for (int64_t p = s; p < last; ++p) {
            EORPoly poly = mesh.polys[size_t(p)];
            for (int& v : poly.vi) v = int(std::lower_bound(used.begin(), used.end(), v) - used.begin());
            fragment->mesh.polys.push_back(std::move(poly));
        }
        for (const int v : used) {
            const Vec3 w = at(v);
            fragment->rel.push_back({w[0] - centre[0], w[1] - centre[1], w[2] - centre[2]});
        }
        fragment->mesh.verts = fragment->rel;

        const int64_t a = world.rng.randbelow(513) - 256;
        const int64_t b = world.rng.randbelow(515) - 257;
        const int64_t c = world.rng.randbelow(517) - 258;
        const double length = std::sqrt(double(a * a + b * b + c * c));
        std::array<int64_t, 3> direction{0, 0, 0};
        if (length > 0) {
            direction = {int64_t(double(a) * 256 / length), int64_t(double(b) * 256 / length),
                         int64_t(double(c) * 256 / length)};
        }
        for (size_t i = 0; i < 3; ++i) fragment->vel[i] = (direction[i] * fragmentSpeed) >> 8;
        fragment->end = t2 + (5 - k) * 60 + world.rng.randbelow(60);
        for (size_t i = 0; i < 3; ++i) fragment->pos[i] = nearest(centre[i]);
        fragment->area = figure.area;
        fragments.push_back(std::move(fragment));

        k = k == 5 ? 1 : k + 1;
    }
}

void CombatPart::tickFragments() {
    const int64_t t2 = world.motion.animClock();
    std::erase_if(fragments, [](const std::shared_ptr<Fragment>& f) { return f->end == 0; });
    for (const std::shared_ptr<Fragment>& fragment : fragments) {
        // An area is the index of a physics record; anything else leaves it unconfined.
        const Phys* box = nullptr;
        if (fragment->area && *fragment->area >= 0 && *fragment->area < int64_t(world.data.phys.size()))
            box = &world.data.phys[size_t(*fragment->area)];
        bool bounced = false;
        for (size_t axis = 0; axis < 3; ++axis) {
            const int64_t lo = box ? truncated(box->lo[axis]) : 0;
            const int64_t hi = box ? truncated(box->hi[axis]) : 0;
            if (!moveAxis(fragment->pos[axis], fragment->vel[axis], lo, hi, box != nullptr, axis == 2)) bounced = true;
        }
        if (bounced) {
            if (const std::optional<int64_t> sound = world.audio.ambientId("_METAL_HITS_" + box->name)) {
                const Vec3 at{double(fragment->pos[0]), double(fragment->pos[1]), double(fragment->pos[2])};
                world.audio.playSound(*sound, world.audio.positionalVolume(at, 255), 0, false, 1, nullptr, nullptr);
            }
        }
        if (fragment->end < t2) fragment->end = 0;
        fragment->angle += 15;
        fragment->vel[2] -= gravityPerTick;
    }
}

std::vector<DrawFigure> CombatPart::fragmentFigures(const Camera& camera) {
    std::vector<DrawFigure> out;
    for (const std::shared_ptr<Fragment>& fragment : fragments) {
        const double radians = double(fragment->angle) * std::numbers::pi / 180.0;
        const double s = std::sin(radians), c = std::cos(radians);
        const Vec3 pos{double(fragment->pos[0]), double(fragment->pos[1]), double(fragment->pos[2])};
        std::vector<Scene::Point> points;
        bool visible = true;
        for (const Vec3& v : fragment->rel) {
            const Scene::Point p{v[0] + pos[0], v[1] * c - v[2] * s + pos[1], v[1] * s + v[2] * c + pos[2]};
            const double depth = Scene::project(p, camera)[2];
            if (!(depth > double(nearLimit))) {
                visible = false;
                break;
            }
            points.push_back(p);
        }
        if (!visible) continue;
        // The fragment's mesh is made once when it flies off; the pointer keeps it alive.
        std::shared_ptr<const EORMesh> mesh(fragment, &fragment->mesh);
        out.push_back(DrawFigure{"SHRAPNEL", std::move(mesh), std::move(points), {}, std::nullopt});
    }
    return out;
}

}  // namespace quorvane
