/*
 * Builds small worlds for tests from values given in code. Frames from limbFrame go into motion
 * plans, which addFigureType writes with the sample body as files of a synthetic game. A World is
 * then made on that game's resources and a script machine attached to it. Blocks loaded into the
 * machine can be started as processes, which spawned() turns into plain values for comparison.
 */
#include "support/WorldFixture.h"

#include "support/SampleFigure.h"
#include "support/ScriptWriter.h"

namespace quorvane::test {

MotionFrame limbFrame(int32_t rootZ, Int3 first, int32_t others) {
    MotionFrame frame{{0, 0, rootZ}, {0, 0, 0}, {}};
    frame.limbs.push_back(first);
    // Starts at 1 because the first limb is already in: five entries, matching the limbCount
    // motionPlan sets.
    for (int i = 1; i < 5; ++i) frame.limbs.push_back({others, others, others});
    return frame;
}

BodyWriter::MotionPlan motionPlan(const std::string& name, std::vector<MotionFrame> frames, std::vector<uint8_t> codes,
                                  int flags) {
    BodyWriter::MotionPlan plan;
    plan.name = name;
    plan.frameTime = 4;
    plan.flags = flags;
    plan.codes = std::move(codes);
    // Fixed, so each frame passed in needs five limbs, as limbFrame makes them.
    plan.limbCount = 5;
    plan.frames = std::move(frames);
    return plan;
}

void addFigureType(GameFolderBuilder& game, const std::string& type,
                   const std::vector<BodyWriter::MotionPlan>& motions) {
    // The BED names the other four files without a folder; all five are written to BODY under the
    // same type name.
    game.file("BODY/" + type + ".BED", BodyWriter::bed({{"REAL", {type + ".EOR"}},
                                                        {"SKEL", {type + ".SKL"}},
                                                        {"SKIN", {type + ".SKN"}},
                                                        {"LIST", {type + ".MTN"}}}));
    game.file("BODY/" + type + ".EOR", SampleFigure::mesh().build());
    game.file("BODY/" + type + ".SKL", BodyWriter::skeleton(SampleFigure::limbs()));
    game.file("BODY/" + type + ".SKN", BodyWriter::skin(SampleFigure::links()));
    game.file("BODY/" + type + ".MTN", BodyWriter::motionFile(motions));
}

void addMortal(GameFolderBuilder& game) {
    // DIE moves only the root, down 10 a frame; the other motions turn only the four limbs after
    // the first. SWAY and LURCH are alike but for their last frame, 20 against 21, so tests can
    // tell the two sides of that boundary apart.
    addFigureType(game, "MORTAL",
                  {motionPlan("STAND", {limbFrame(0), limbFrame(0, {0, 0, 0}, 8)}, {254}),
                   motionPlan("WALK", {limbFrame(0), limbFrame(0, {0, 0, 0}, 30), limbFrame(0, {0, 0, 0}, 60)}, {1}),
                   motionPlan("DIE", {limbFrame(0), limbFrame(-10), limbFrame(-20)}, {1}),
                   motionPlan("SWAY", {limbFrame(0), limbFrame(0, {0, 0, 0}, 40), limbFrame(0, {0, 0, 0}, 20)}),
                   motionPlan("LURCH", {limbFrame(0), limbFrame(0, {0, 0, 0}, 40), limbFrame(0, {0, 0, 0}, 21)})});
}

std::shared_ptr<World> makeWorld(const SyntheticGame& game, const std::string& level, GameResources::Services services,
                                 std::optional<std::filesystem::path> stateDirectory) {
    return std::make_shared<World>(game.resources(std::move(services)), level, std::nullopt,
                                   std::move(stateDirectory));
}

std::shared_ptr<ScriptVM> attachMachine(const std::shared_ptr<World>& world) {
    // Each machine gets its own new ScriptDefs, so no two made here share one.
    return ScriptVM::make(world, std::make_shared<ScriptDefs>());
}

void addBlock(ScriptVM& machine, const std::string& name) {
    const ScriptWriter writer;
    // The name is pasted in as it stands, so it must be one the script syntax accepts as a block
    // name.
    const std::string source = "{ " + name + "\n  WAIT 1000\n}\n";
    machine.load(std::make_shared<const DecodedScript>(writer.decoded(source, name + ".scr")));
}

std::vector<Spawned> spawned(const ScriptVM& machine) {
    std::vector<Spawned> out;
    for (const ScriptProcessPtr& p : machine.processes()) {
        // A process without a block is left out too, and that test must come first because the
        // second reads through the pointer.
        if (!p->block || p->block->kind == "native") continue;
        out.push_back(Spawned{p->block->name, p->curFig, p->curItem, p->owner});
    }
    return out;
}

}  // namespace quorvane::test
