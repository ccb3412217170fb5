// A script that waits in a caption's pause, counts a LOOP, walks and plays a motion,
// written into a synthetic game for the save tests.
#include "support/PausedWalk.h"

#include "support/LevelWriter.h"
#include "support/ObjRecWriter.h"

namespace quorvane::test {

LevelWriter hallWithAlex(const std::string& type) {
    ObjRecPlan alex;
    alex.name = type;
    alex.inst = "ALEX";
    alex.flags = 1;
    alex.locals = {30, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    alex.viewCams = {"HALL"};
    LevelRecords::Camera hall;
    hall.name = "HALL";
    hall.pos = {0, -800, 80};
    hall.extra = {200, 0, 100000, 0, 0, 0};
    LevelWriter level;
    level.version()
        .camera(hall)
        .add("PHYS", LevelRecords::phys("ROOM", {-6000, -6000, 0}, {6000, 6000, 6000}, 0))
        .add("PHYS", LevelRecords::phys("GROUND", {-6000, -6000, -200}, {6000, 6000, 0}, 1))
        .add("FIGR", alex.build());
    return level;
}

void writePausedWalk(SyntheticGame& synthetic) {
    for (const char* name : {"_count", "_done"}) synthetic.scripts.variable(name, "0");
    synthetic.writeLists();
    synthetic.startingSaves();
    synthetic.walkingPlayer(
        "  ~0 = SETCURRENTFIGURE(\"ALEX\")\n"
        "  CAPTION \"Hold on\" PAUSE\n"
        ": AGAIN\n"
        "  _count += 1\n"
        "  WAIT 3\n"
        "  LOOP AGAIN 4\n"
        "  GO 10 0 0 \"walk\"\n"
        "  MOTION \"wave\"\n"
        "  _done = 1\n");
    synthetic.level("TITLE", hallWithAlex());
}

}  // namespace quorvane::test
