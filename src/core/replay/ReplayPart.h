// ReplayPart: what the session recording, its replay and the bug report read of the
// world — the canonical state text and its digest (WorldDigest) and the status lines
// saying where the player is (WorldStatus). World holds one as `world.replay`; it keeps
// no state of its own and only reads the world. The recorder itself stays with World,
// whose input entry points write to it.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

class World;

class ReplayPart {
public:
    explicit ReplayPart(World& world) : world(world) {}

    World& world;

    // The canonical text of the simulated state, one line per world, figure, item,
    // global, object record and live process; two worlds with the same text are taken
    // to be in the same state. Reads only.
    std::string stateText() const;
    // The SHA-256 of the state text, 64 lower-case hexadecimal digits.
    std::string stateDigest() const;
    // The status lines of a bug report: level, camera, tick and difficulty, god mode,
    // the player, the other figures, the running scripts, the last keys and warnings.
    std::vector<std::string> whereAmI() const;
};

}  // namespace quorvane
