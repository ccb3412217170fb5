// High-resolution art fixtures: a room picture with edges in every direction (so that
// the Scale2x upscaler's art differs from the game's pixels merely enlarged) and a pack
// of the synthetic game built with that upscaler.
#pragma once

#include <filesystem>

#include "core/formats/GameFolder.h"
#include "support/SyntheticGame.h"

namespace quorvane::test {

// Replaces the synthetic game's room HALL by a full 320 x 200 picture (diagonal bands,
// a disc and a dithered patch on a palette of distinct colours) and its level TITLE by
// one with only the HALL camera and no figures, shown by the title script, so that the
// picture holds still; it also writes the base palette DATA/PALETTE.IFF.
void patternedHall(SyntheticGame& game);

// Builds the whole pack of `factor` (2 or 4) of the game into `root`/"<factor>x" with the
// Scale2x upscaler and returns that folder.
std::filesystem::path buildScale2xPack(const GameFolder& game, const std::filesystem::path& root, int factor);

}  // namespace quorvane::test
