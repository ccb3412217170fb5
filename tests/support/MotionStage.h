// A world for tests of the figure statements and position queries, on the real script
// machine: the synthetic game's TITLE level with more boxes and way points, and the
// figure type "MOVER" (MotionFigure's motions and a cycling TAUNT1, no RUN).
//
// Boxes, each under its own way points (x and y in the middle of the box):
//   ROOMA   free (10000, 0, 100) to (11000, 1000, 5000); HOVER at z 612, ROOMAPT at z 2000
//   ROOMB   free z 0 to 9000 over x 12000 to 13000, SHELF solid z 6000 to 6500 over it;
//           UNDER at z 1000, OVER at z 7000
//   ROOMC   free z 1000 to 5000 over x 14000 to 15000, QPIT free z -2000 to 900;
//           PITLOW at z 500, PITHIGH at z 2000
//   ROOMD   as ROOMC over x 16000 to 17000 (QD), with SLABD solid z 0 to 800 and then
//           CAPD solid z 3000 to 3100; SLABD at z 500
//   ROOME   as ROOMC over x 18000 to 19000 (QE), with SLABE solid z 0 to 800 last;
//           SLABE at z 500
//   WALKWAY free (20000, 0, 0) to (30000, 10000, 5000); EAST (25000, 2000, 0),
//           WEST (22000, 6000, 0), SKY (25000, 6000, 4000), HERE (25000, 6000, 0)
//   NOWHERE (50000, 50000, 700) above no box; A1 to A9 along y = 9000 of the walkway.
// Script coordinates 200 200 3 lie above no box; 41 1 8 lie in ROOMA.
#pragma once

#include <memory>
#include <string>

#include "support/ScriptedWorld.h"

namespace quorvane::test {

struct MotionStage {
    MotionStage();

    ScriptedWorld s;

    // A MOVER figure in the world, playing STAND, foot offset 0, with hit points.
    std::shared_ptr<Figure> add(const std::string& name, std::optional<Vec3> pos, double heading = 0);
    // One game tick: the script machine, then the world.
    void tick(int count = 1);
    // Ticks until the process is done, at most `limit`; the ticks taken, or -1.
    int tickUntilDone(const ScriptProcess& process, int limit = 400);
};

}  // namespace quorvane::test
