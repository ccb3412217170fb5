// CombatPart's piece of a save: what the world's combat holds that the DOS files
// of a save do not keep: where each figure's motion-event walk stands in its motion,
// so that a loaded game fires each event of a motion under way once, as the saved one
// would, neither again from the list's start nor skipping any.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/combat/CombatPart.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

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
    return json{{"cues", cues}};
}

void CombatPart::restorePiece(const json& piece) {
    struct Cue {
        std::string figure;
        std::optional<std::string> motion;
        CueMark mark;
    };
    std::vector<Cue> cues;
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
}

}  // namespace quorvane
