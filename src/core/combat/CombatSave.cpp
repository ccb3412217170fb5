// CombatPart's piece of a save: what the world's combat holds that the DOS files
// of a save do not keep:
//   - where each figure's motion-event walk stands in its motion, so that a loaded game
//     fires each event of a motion under way once, as the saved one would, neither again
//     from the list's start nor skipping any;
//   - the pieces of exploded figures still flying, each by the figure and polygons it was
//     cut from (the figure stays, exploded) rather than by its mesh.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/combat/CombatPart.h"
#include "core/formats/JsonOptional.h"
#include "core/script/ScriptArithmetic.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

namespace {

namespace A = ScriptArithmetic;

// A piece as the explosion cuts it (World::spawnShrapnel): polygons [first, last) of
// the figure's mesh on their own, their corners renumbered in the order of the vertices
// they use, which stand at `rel`; none when `rel` does not hold one place per vertex.
std::optional<EORMesh> pieceOf(const EORMesh& mesh, int64_t first, int64_t last, const std::vector<Vec3>& rel) {
    if (first < 0 || first > last || last > int64_t(mesh.polys.size())) return std::nullopt;
    std::vector<int> used;
    for (int64_t p = first; p < last; ++p) {
        used.insert(used.end(), mesh.polys[size_t(p)].vi.begin(), mesh.polys[size_t(p)].vi.end());
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    if (used.size() != rel.size()) return std::nullopt;
    EORMesh piece = mesh;
    piece.polys.clear();
    for (int64_t p = first; p < last; ++p) {
        EORPoly poly = mesh.polys[size_t(p)];
        for (int& v : poly.vi) v = int(std::lower_bound(used.begin(), used.end(), v) - used.begin());
        piece.polys.push_back(std::move(poly));
    }
    piece.verts = rel;
    return piece;
}

// The exploded figure and the polygons a flying piece was cut from: the explosion cuts
// a mesh of n polygons into pieces of 1, 2, 3, 4, 5, 1, ... polygons starting every ten.
std::optional<std::pair<std::string, std::array<int64_t, 2>>> sourceOf(const World& w, const Fragment& f) {
    for (const std::string& key : w.figures.keys()) {
        const std::shared_ptr<Figure>* found = w.figures.find(key);
        if (!found || !*found || !(*found)->exploded || !(*found)->assets) continue;
        const EORMesh& mesh = (*found)->assets->assets.mesh;
        const auto count = int64_t(mesh.polys.size());
        int64_t k = 1;
        for (int64_t s = 0; s < count - 10; s += 10) {
            const int64_t last = std::min(count, s + k);
            const std::optional<EORMesh> piece = pieceOf(mesh, s, last, f.rel);
            if (piece && piece->polys == f.mesh.polys) return std::pair{pyUpper(key), std::array<int64_t, 2>{s, last}};
            k = k == 5 ? 1 : k + 1;
        }
    }
    return std::nullopt;
}

// The flying pieces of exploded figures, each by the figure and polygons it was cut
// from (the figure stays, exploded) rather than by its mesh; its end of life relative
// to the animation clock (at least 1: a piece whose end is now or 1 ahead ends at the
// next tick either way, and a loaded game's clock may stand at 0, which as an end would
// mean finished), null once finished. A piece of no figure's is not kept.
json fragmentsJson(const World& w) {
    json out = json::array();
    const int64_t clock = w.motion.animClock();
    for (const std::shared_ptr<Fragment>& f : w.combat.fragments) {
        const auto source = sourceOf(w, *f);
        if (!source) continue;
        json rel = json::array();
        for (const Vec3& v : f->rel) rel.push_back({v[0], v[1], v[2]});
        out.push_back(json{{"source", source->first},
                           {"polys", source->second},
                           {"rel", rel},
                           {"pos", f->pos},
                           {"vel", f->vel},
                           {"end", f->end == 0 ? json(nullptr) : json(std::max<int64_t>(f->end - clock, 1))},
                           {"angle", f->angle},
                           {"area", orNull(f->area)}});
    }
    return out;
}

// The pieces kept by `fragmentsJson`, their ends relative to `clock`, the loaded game's
// animation clock; one whose figure, mesh or polygons the loaded game lacks is passed
// over. None when the piece keeps none.
std::vector<std::shared_ptr<Fragment>> fragmentsOf(const World& w, const json& in, int64_t clock) {
    std::vector<std::shared_ptr<Fragment>> out;
    if (!in.contains("fragments")) return out;
    const json& list = in.at("fragments");
    if (!list.is_array()) throw json::type_error::create(302, "\"fragments\" is not a list", nullptr);
    for (const json& item : list) {
        auto f = std::make_shared<Fragment>();
        const auto source = item.at("source").get<std::string>();
        const auto polys = item.at("polys").get<std::array<int64_t, 2>>();
        for (const json& v : item.at("rel")) {
            f->rel.push_back({v.at(0).get<double>(), v.at(1).get<double>(), v.at(2).get<double>()});
        }
        f->pos = item.at("pos").get<std::array<int64_t, 3>>();
        f->vel = item.at("vel").get<std::array<int64_t, 3>>();
        const std::optional<int64_t> end = optionalAt<int64_t>(item, "end");
        f->end = end ? A::later(clock, *end) : 0;
        if (end && f->end == 0) f->end = 1;  // 0 would mean finished
        f->angle = item.at("angle").get<int64_t>();
        f->area = optionalAt<int64_t>(item, "area");
        // A piece flies within the level's reach: places, speeds and its angle far
        // beyond it would overflow as it moves.
        constexpr int64_t reach = int64_t(1) << 31;
        const auto within = [&](int64_t v) { return v > -reach && v < reach; };
        bool sane = within(f->angle);
        for (size_t i = 0; i < 3; ++i) sane = sane && within(f->pos[i]) && within(f->vel[i]);
        for (const Vec3& v : f->rel) {
            for (const double c : v) sane = sane && std::isfinite(c) && std::abs(c) < double(reach);
        }
        const std::shared_ptr<Figure> figure = figureByUpper(w.figures, source);
        if (!sane || !figure || !figure->assets) continue;
        std::optional<EORMesh> piece = pieceOf(figure->assets->assets.mesh, polys[0], polys[1], f->rel);
        if (!piece) continue;
        f->mesh = std::move(*piece);
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

json CombatPart::savePiece() const {
    // The marks of the figures in the world whose walk is in their motion of now; any
    // other mark would only make the walk start at the first byte, as none does.
    json cues = json::object();
    for (const std::shared_ptr<Figure>& figure : world.figures.values()) {
        const auto mark = world.itemState.cueSeen.find(figure->name);
        if (mark == world.itemState.cueSeen.end() || mark->second.id != figure->motId) continue;
        cues[figure->name] = json{{"motId", mark->second.id},
                                  {"motion", figure->motion ? json(*figure->motion) : json(nullptr)},
                                  {"pos", mark->second.pos},
                                  {"last", mark->second.last}};
    }
    return json{{"cues", cues}, {"fragments", fragmentsJson(world)}};
}

void CombatPart::restorePiece(const json& piece) {
    struct Cue {
        std::string figure;
        std::optional<std::string> motion;
        CueMark mark;
    };
    std::vector<Cue> cues;
    // The flying pieces; a piece written before it kept them has none, and they are then
    // as the restore left them.
    std::optional<std::vector<std::shared_ptr<Fragment>>> fragments;
    if (piece.contains("fragments")) fragments = fragmentsOf(world, piece, world.motion.animClock());
    if (const auto found = piece.find("cues"); found != piece.end()) {
        for (const auto& [name, cue] : found->items()) {
            const json& motion = cue.at("motion");
            cues.push_back(Cue{name, motion.is_null() ? std::nullopt : std::optional(motion.get<std::string>()),
                               CueMark{cue.at("motId").get<int64_t>(), cue.at("pos").get<int64_t>(),
                                       cue.at("last").get<int64_t>()}});
        }
    }
    // A mark is taken up only by the motion instance it was made in (the figure's motion
    // and its count of motions started, which the figure's own fields brought back); a
    // position before the list's start or a frame before "none yet" is no walk's.
    for (const Cue& cue : cues) {
        if (cue.mark.pos < 0 || cue.mark.last < -1) continue;
        for (const std::shared_ptr<Figure>& figure : world.figures.values()) {
            if (figure->name != cue.figure || figure->motId != cue.mark.id || figure->motion != cue.motion) continue;
            world.itemState.cueSeen[cue.figure] = cue.mark;
            break;
        }
    }
    if (fragments) this->fragments = std::move(*fragments);
}

}  // namespace quorvane
