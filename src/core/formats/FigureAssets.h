// Figure assets: everything needed to draw and animate one figure type, loaded from the
// game's BODY folder. The type's BED description names the mesh (REAL), skeleton
// (SKEL), skin (SKIN) and motion files (LIST, else MOTN); BODY/<type>.COL, when there,
// holds the collision volumes.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/ColVolume.h"
#include "core/formats/EORMesh.h"
#include "core/formats/GameFolder.h"
#include "core/formats/Motion.h"
#include "core/formats/Skeleton.h"
#include "core/formats/Skin.h"

namespace quorvane {

// A figure type refused because its files decode to more than the budget it was loaded
// with; what() names its BED like any FormatError.
class FigureBudgetError : public FormatError {
public:
    using FormatError::FormatError;
};

struct FigureAssets {
    std::string type;  // as passed in, not upper-cased
    EORMesh mesh;
    Skeleton skeleton;
    Skin skin;
    std::vector<Motion> motions;  // every name once, upper-cased; the first file's motion wins
    std::vector<ColVolume> col;   // empty without a collision file
    bool colFound = false;        // whether BODY/<type>.COL is there
    // What was skipped while loading, each naming its file ("BODY/WALK.MOT not found,
    // listed in BODY/VOD.BED"); the type loads without it.
    std::vector<std::string> problems;

    // Loads the type from game's BODY folder. Fails with FormatError "<path> not found in
    // <folder>" for a missing BED, and the same followed by ", named by <KEY> in
    // BODY/<type>.BED" for a missing mesh, skeleton or skin file; "BODY/<type>.BED has
    // no <KEY>" for a missing REAL, SKEL or SKIN line, a reader's failure with the path
    // of the file it read before its message ("BODY/VOD.SKL: tag LIMB not found"), or
    // the file system's error. Motion files that are not there are skipped, and so is a
    // BED without motion files; `problems` names them, a mesh, skeleton, skin or motion
    // file cut short that still reads, a collision file that is not there (such figures
    // cannot be hit), and one cut short, without volumes, or with a volume on a limb
    // the skeleton lacks or of a negative size.
    //
    // With a `budget`, a type whose files decode to more bytes than that (heldBytes) is
    // refused with FigureBudgetError "BODY/<type>.BED: the figure type's files decode to more
    // than <budget> bytes"; motion files are counted from their heads before they are
    // decoded, so the load never holds much more than the budget.
    FigureAssets(std::string_view type, const GameFolder& game,
                 int64_t budget = std::numeric_limits<int64_t>::max());

    // The bytes the loaded type holds: mesh, skeleton, skin, motions and volumes.
    int64_t heldBytes() const;
    // What the type's motion files would decode to, from their heads alone
    // (Motion::claimedBytes of each file its BED lists that is there; a motion whose
    // name an earlier one took counts too); 0 when the BED cannot be read. Lets a cache
    // make room before the type is loaded.
    static int64_t claimedMotionBytes(std::string_view type, const GameFolder& game);

    // The first motion whose name equals `name` upper-cased, or null.
    const Motion* motion(std::string_view name) const;
    // "STAND", else the first motion, else null.
    const Motion* initialMotion() const;
    // The mesh's vertices posed for `frame` with the skin's links.
    std::vector<Vec3> pose(const MotionFrame& frame) const;
};

}  // namespace quorvane
