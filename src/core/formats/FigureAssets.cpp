// Loading a figure type from the BODY folder.
#include "core/formats/FigureAssets.h"

#include <set>

#include "core/formats/Bed.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

Bytes requiredFile(const Bed& bed, std::string_view type, const std::string& key, const GameFolder& game) {
    const auto it = bed.entries.find(key);
    if (it == bed.entries.end() || it->second.empty()) {
        throw FormatError(std::string(type) + ".BED has no " + key);
    }
    return game.read("BODY/" + it->second.front());
}

}  // namespace

FigureAssets::FigureAssets(std::string_view type_, const GameFolder& game) : type(type_) {
    const Bed bed(ByteView(game.read("BODY/" + type + ".BED")));
    mesh = EORMesh(requiredFile(bed, type, "REAL", game));
    skeleton = Skeleton(requiredFile(bed, type, "SKEL", game));
    skin = Skin(requiredFile(bed, type, "SKIN", game));

    std::vector<std::string> files;
    if (const auto list = bed.entries.find("LIST"); list != bed.entries.end()) {
        files = list->second;
    } else if (const auto motn = bed.entries.find("MOTN"); motn != bed.entries.end()) {
        files = motn->second;
    }
    std::set<std::string> taken;
    for (const std::string& file : files) {
        const auto path = game.resolve("BODY/" + file);
        if (!path) continue;
        for (Motion& motion : Motion::load(readWholeFile(*path))) {
            motion.name = pyUpper(motion.name);
            if (taken.insert(motion.name).second) motions.push_back(std::move(motion));
        }
    }

    if (const auto path = game.resolve("BODY/" + type + ".COL")) col = ColVolume::load(readWholeFile(*path));
}

const Motion* FigureAssets::motion(std::string_view name) const {
    const std::string wanted = pyUpper(name);
    for (const Motion& m : motions) {
        if (m.name == wanted) return &m;
    }
    return nullptr;
}

const Motion* FigureAssets::initialMotion() const {
    if (const Motion* stand = motion("STAND")) return stand;
    return motions.empty() ? nullptr : &motions.front();
}

std::vector<Vec3> FigureAssets::pose(const MotionFrame& frame) const {
    return skeleton.pose(mesh.verts, skin.links, frame);
}

}  // namespace quorvane
