// Loading a figure type from the BODY folder.
#include "core/formats/FigureAssets.h"

#include <exception>
#include <set>

#include "core/formats/Bed.h"
#include "core/formats/IFF.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// A reader's result; its FormatError gains the path of the file it read, so that the
// message names the damaged file.
template <class Read>
auto fromFile(const std::string& path, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const FormatError& error) {
        throw FormatError(path + ": " + error.what());
    }
}

// The path of a required body file named by the BED.
std::string requiredPath(const Bed& bed, std::string_view type, const std::string& key) {
    const auto it = bed.entries.find(key);
    if (it == bed.entries.end() || it->second.empty()) {
        throw FormatError("BODY/" + std::string(type) + ".BED has no " + key);
    }
    return "BODY/" + it->second.front();
}

// The bytes of a required body file. One that is not there is told with the BED line
// that names it: a description cut short names a file by what is left of its name.
Bytes readRequired(const GameFolder& game, const std::string& path, const std::string& key, const std::string& bedPath) {
    try {
        return game.read(path);
    } catch (const FormatError& error) {
        if (game.resolve(path)) throw;
        throw FormatError(std::string(error.what()) + ", named by " + key + " in " + bedPath);
    }
}

// A required IFF body file read with `read`. A file cut short is one of the `problems`
// when it still reads (part of a mesh, skeleton or skin is better than no figure, as
// for motions), and the cause before the reader's failure when it does not.
template <class Read>
auto fromIFFFile(const std::string& path, ByteView data, std::vector<std::string>& problems, Read&& read)
    -> decltype(read()) {
    const std::string cut = IFF::cutShort(data);
    const auto checked = [&] {
        try {
            return read();
        } catch (const FormatError& error) {
            if (cut.empty()) throw;
            throw FormatError(cut + " (" + error.what() + ")");
        }
    };
    auto result = fromFile(path, checked);
    if (!cut.empty()) problems.push_back(path + ": " + cut);
    return result;
}

// What makes a collision file's volumes miss blows they should take: a tail shorter
// than a record (the file lost its end), no volume at all, and the first volume whose
// limb the skeleton does not have or whose half size is negative (no point is inside).
std::vector<std::string> colProblems(ByteView data, const std::vector<ColVolume>& volumes, size_t limbs) {
    std::vector<std::string> found;
    if (data.size() % 6 != 0) {
        found.push_back("cut short: " + std::to_string(data.size()) + " bytes, not whole 6-byte records");
    }
    if (volumes.empty()) found.push_back("lists no collision volumes");
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (size_t(volumes[i].limb) >= limbs) {
            found.push_back("volume " + std::to_string(i) + " is on limb " + std::to_string(volumes[i].limb) +
                            ", the skeleton has " + std::to_string(limbs));
            break;
        }
    }
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (volumes[i].half < 0) {
            found.push_back("volume " + std::to_string(i) + " has a negative half size " +
                            std::to_string(volumes[i].half));
            break;
        }
    }
    return found;
}

// The motion files a BED lists: LIST, else MOTN, else none.
std::vector<std::string> motionFiles(const Bed& bed) {
    if (const auto list = bed.entries.find("LIST"); list != bed.entries.end()) return list->second;
    if (const auto motn = bed.entries.find("MOTN"); motn != bed.entries.end()) return motn->second;
    return {};
}

}  // namespace

int64_t FigureAssets::claimedMotionBytes(std::string_view type, const GameFolder& game) {
    try {
        const auto bedPath = game.resolve("BODY/" + std::string(type) + ".BED");
        if (!bedPath) return 0;
        int64_t bytes = 0;
        for (const std::string& file : motionFiles(Bed(ByteView(readWholeFile(*bedPath))))) {
            if (const auto path = game.resolve("BODY/" + file)) bytes += Motion::claimedBytes(readWholeFile(*path));
        }
        return bytes;
    } catch (const std::exception&) {
        return 0;  // the load tells what is wrong
    }
}

FigureAssets::FigureAssets(std::string_view type_, const GameFolder& game, int64_t budget) : type(type_) {
    const std::string bedPath = "BODY/" + type + ".BED";
    const Bytes bedData = game.read(bedPath);
    const Bed bed = fromFile(bedPath, [&] { return Bed(ByteView(bedData)); });
    const std::string meshPath = requiredPath(bed, type, "REAL");
    const Bytes meshData = readRequired(game, meshPath, "REAL", bedPath);
    mesh = fromIFFFile(meshPath, meshData, problems, [&] { return EORMesh(meshData); });
    const std::string skeletonPath = requiredPath(bed, type, "SKEL");
    const Bytes skeletonData = readRequired(game, skeletonPath, "SKEL", bedPath);
    skeleton = fromIFFFile(skeletonPath, skeletonData, problems, [&] { return Skeleton(skeletonData); });
    const std::string skinPath = requiredPath(bed, type, "SKIN");
    const Bytes skinData = readRequired(game, skinPath, "SKIN", bedPath);
    skin = fromIFFFile(skinPath, skinData, problems, [&] { return Skin(skinData); });
    const auto overBudget = [&] {
        return FigureBudgetError(bedPath + ": the figure type's files decode to more than " + std::to_string(budget) +
                           " bytes");
    };
    int64_t held = heldBytes();
    if (held > budget) throw overBudget();

    const std::vector<std::string> files = motionFiles(bed);
    if (files.empty()) problems.push_back(bedPath + " lists no motion files");
    std::set<std::string> taken;
    for (const std::string& file : files) {
        const auto path = game.resolve("BODY/" + file);
        if (!path) {
            problems.push_back("BODY/" + file + " not found, listed in " + bedPath);
            continue;
        }
        const Bytes data = readWholeFile(*path);
        // A file over the per-file limit is refused by its own reader, naming it.
        const int64_t claimed = Motion::claimedBytes(data);
        if (claimed <= Motion::maxFrameBytes && held + claimed > budget) throw overBudget();
        const std::string cut = IFF::cutShort(data);
        if (!cut.empty()) problems.push_back("BODY/" + file + ": " + cut);
        // A file cut short that no longer reads at all is told as cut short, the cause,
        // with the reader's failure after it.
        const auto load = [&] {
            try {
                return Motion::load(data);
            } catch (const FormatError& error) {
                if (cut.empty()) throw;
                throw FormatError(cut + " (" + error.what() + ")");
            }
        };
        for (Motion& motion : fromFile("BODY/" + file, load)) {
            motion.name = pyUpper(motion.name);
            if (taken.insert(motion.name).second) {
                held += motion.heldBytes();
                motions.push_back(std::move(motion));
            }
        }
    }

    const std::string colPath = "BODY/" + type + ".COL";
    if (const auto path = game.resolve(colPath)) {
        colFound = true;
        const Bytes data = readWholeFile(*path);
        col = fromFile(colPath, [&] { return ColVolume::load(data); });
        for (std::string& problem : colProblems(data, col, skeleton.limbs.size())) {
            problems.push_back(colPath + ": " + std::move(problem));
        }
    } else {
        // Allowed, but such figures cannot be hit; said at once rather than at the
        // first blow, which may never come.
        problems.push_back(colPath + " not found: blows cannot hit figures of type " + type);
    }
}

int64_t FigureAssets::heldBytes() const {
    int64_t bytes = int64_t(sizeof(FigureAssets)) + mesh.heldBytes();
    for (const Limb& limb : skeleton.limbs) bytes += int64_t(sizeof(Limb) + limb.name.size());
    bytes += int64_t(skin.links.size() * sizeof(int));
    for (const Motion& m : motions) bytes += m.heldBytes();
    bytes += int64_t(col.size() * sizeof(ColVolume));
    for (const std::string& problem : problems) bytes += int64_t(problem.size());
    return bytes;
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
