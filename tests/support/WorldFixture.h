// Helpers for tests of the world: figure types with chosen motions written into a
// synthetic game, motion frames, a world made on a synthetic game, and a script machine
// attached to a world with blocks loaded by name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/world/World.h"
#include "support/BodyWriter.h"
#include "support/GameFolderBuilder.h"
#include "support/SyntheticGame.h"

namespace quorvane::test {

// A frame of the sample figure's five limbs: the root at height `rootZ`, the first
// limb at `first`, every other limb angle `others`.
MotionFrame limbFrame(int32_t rootZ, Int3 first = {0, 0, 0}, int32_t others = 0);
// A motion of such frames; `codes` holding 254 makes it loop, an empty list leaves the
// loop mark out; flags bit 0 turns, bit 1 rises.
BodyWriter::MotionPlan motionPlan(const std::string& name, std::vector<MotionFrame> frames,
                                  std::vector<uint8_t> codes = {}, int flags = 0);
// Writes figure type `type` with the sample figure's body and the given motions.
void addFigureType(GameFolderBuilder& game, const std::string& type,
                   const std::vector<BodyWriter::MotionPlan>& motions);
// The figure type "MORTAL": STAND (looping), WALK (one-shot), DIE (one-shot, three
// frames), SWAY (no loop mark; last frame within 20 of the first) and LURCH (no loop
// mark; last frame 21 away).
void addMortal(GameFolderBuilder& game);

std::shared_ptr<World> makeWorld(const SyntheticGame& game, const std::string& level = "TITLE",
                                 GameResources::Services services = {},
                                 std::optional<std::filesystem::path> stateDirectory = std::nullopt);

// A script machine made with the world as its engine (which attaches it).
std::shared_ptr<ScriptVM> attachMachine(const std::shared_ptr<World>& world);
// Loads a block of that name that waits 1000 ticks, so that a process of it stays in
// the machine's table.
void addBlock(ScriptVM& machine, const std::string& name);

// What a spawned process started with.
struct Spawned {
    std::string block;
    std::optional<std::string> curFig;
    std::optional<std::string> curItem;
    std::string owner;

    bool operator==(const Spawned&) const = default;
};
// The script processes the machine holds, in creation order (native pseudo-processes
// left out).
std::vector<Spawned> spawned(const ScriptVM& machine);

}  // namespace quorvane::test
