/*
 * Sets up a scripted world whose title level holds separate columns of boxes, and adds a figure
 * type to place in them. The constructor prepares the files through a callback on the synthetic
 * game; add() then puts figures straight into the world without a script statement. Tests advance
 * time with tick(), which moves the script machine and the world together.
 */
#include "support/MotionStage.h"

#include "support/LevelWriter.h"
#include "support/MotionFigure.h"
#include "support/WorldFixture.h"

namespace quorvane::test {

namespace {

using LevelRecords::phys;
using LevelRecords::wayp;

// The rooms stand 1000 apart in x, so each way point meets only the boxes of its own column. The
// last argument of phys is 0 for free space and 1 for solid. ROOMC and QPIT leave z 900 to 1000
// uncovered between them. Boxes keep the order of these calls, which the header relies on when it
// names a slab as coming last.
LevelWriter stageLevel() {
    LevelWriter level = SyntheticGame::titleLevel();
    level.add("PHYS", phys("ROOMA", {10000, 0, 100}, {11000, 1000, 5000}, 0))
        .add("WAYP", wayp("HOVER", {10500, 500, 612}))
        .add("WAYP", wayp("ROOMAPT", {10500, 500, 2000}))
        .add("PHYS", phys("ROOMB", {12000, 0, 0}, {13000, 1000, 9000}, 0))
        .add("PHYS", phys("SHELF", {12000, 0, 6000}, {13000, 1000, 6500}, 1))
        .add("WAYP", wayp("UNDER", {12500, 500, 1000}))
        .add("WAYP", wayp("OVER", {12500, 500, 7000}))
        .add("PHYS", phys("ROOMC", {14000, 0, 1000}, {15000, 1000, 5000}, 0))
        .add("PHYS", phys("QPIT", {14000, 0, -2000}, {15000, 1000, 900}, 0))
        .add("WAYP", wayp("PITLOW", {14500, 500, 500}))
        .add("WAYP", wayp("PITHIGH", {14500, 500, 2000}))
        .add("PHYS", phys("ROOMD", {16000, 0, 1000}, {17000, 1000, 5000}, 0))
        .add("PHYS", phys("QD", {16000, 0, -2000}, {17000, 1000, 900}, 0))
        .add("PHYS", phys("SLABD", {16000, 0, 0}, {17000, 1000, 800}, 1))
        .add("PHYS", phys("CAPD", {16000, 0, 3000}, {17000, 1000, 3100}, 1))
        .add("WAYP", wayp("SLABD", {16500, 500, 500}))
        .add("PHYS", phys("ROOME", {18000, 0, 1000}, {19000, 1000, 5000}, 0))
        .add("PHYS", phys("QE", {18000, 0, -2000}, {19000, 1000, 900}, 0))
        .add("PHYS", phys("SLABE", {18000, 0, 0}, {19000, 1000, 800}, 1))
        .add("WAYP", wayp("SLABE", {18500, 500, 500}))
        .add("PHYS", phys("WALKWAY", {20000, 0, 0}, {30000, 10000, 5000}, 0))
        .add("WAYP", wayp("EAST", {25000, 2000, 0}))
        .add("WAYP", wayp("WEST", {22000, 6000, 0}))
        .add("WAYP", wayp("SKY", {25000, 6000, 4000}))
        .add("WAYP", wayp("HERE", {25000, 6000, 0}))
        .add("WAYP", wayp("NOWHERE", {50000, 50000, 700}));
    // A1 stands at x 21500 and A9 at x 25500, all inside the walkway.
    for (int i = 1; i <= 9; ++i) level.add("WAYP", wayp("A" + std::to_string(i), {21000 + 500 * i, 9000, 0}));
    return level;
}

}  // namespace

MotionStage::MotionStage()
    : s([](SyntheticGame& game) {
          std::vector<BodyWriter::MotionPlan> plans = MotionFigure::motions();
          // Added before addTo() writes the motion file, with the looping code 254 given directly.
          plans.push_back(motionPlan("TAUNT1", {limbFrame(50), limbFrame(50)}, {254}));
          MotionFigure::addTo(game.builder, "MOVER", plans);
          // The MOVER block is appended to the standard figure script, so the types already there
          // stay defined.
          game.script("FIGURES.SCP", SyntheticGame::figuresScript() + "{ MOVER\n<EXTENT = 20 20 100>\n}\n");
          game.level("TITLE", stageLevel());
      }) {}

// The figure is registered under its name in the world, and its script object is filled in
// separately, as no CREATEFIGURE runs here. The asset for MOVER must be available, which the
// constructor's files provide.
std::shared_ptr<Figure> MotionStage::add(const std::string& name, std::optional<Vec3> pos, double heading) {
    auto f = std::make_shared<Figure>(name, "MOVER", s.world->asset("MOVER"), pos, heading, 512, 200, std::nullopt,
                                      std::nullopt, std::map<std::string, TextureAnim>{});
    f->setMotion("STAND", true, false, false, false);
    f->footOverride = 0;
    s.world->figures.set(name, f);
    // Slot 0 of the script object holds the hit points, here 10.
    s.vm->objects[s.world->objectKey(name)][0] = ScriptValue(int64_t(10));
    return f;
}

// The script machine goes first, so what a statement changes is seen by the world step of the same
// tick.
void MotionStage::tick(int count) {
    for (int i = 0; i < count; ++i) {
        s.vm->tickOnce();
        s.world->step();
    }
}

// The check comes before each tick, so a process already done gives 0, and one that finishes
// during the second tick gives 2.
int MotionStage::tickUntilDone(const ScriptProcess& process, int limit) {
    for (int t = 0; t < limit; ++t) {
        if (process.done) return t;
        tick();
    }
    // Catches a process that finished in the very last tick, which returns `limit` instead of -1.
    return process.done ? limit : -1;
}

}  // namespace quorvane::test
