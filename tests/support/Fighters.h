// Figure types that fight, for tests of blows: a two-limb skeleton (a body standing up
// from the root and an arm reaching forward at the root's height), a collision volume
// around the end of the body, a ten-frame strike motion that strikes with the arm,
// stances whose frames guard or expose the middle band, and recoil and death motions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/Motion.h"
#include "support/BodyWriter.h"
#include "support/GameFolderBuilder.h"

namespace quorvane::test::Fighters {

inline constexpr const char* type = "FIGHTER";
inline constexpr int bodyLimb = 0;
inline constexpr int armLimb = 1;
inline constexpr int32_t bodyLength = 100;
inline constexpr int32_t armLength = 200;
inline constexpr int32_t volumeHalf = 60;
inline constexpr int strikeStrength = 25;

// BODY (root, turned to point up) and ARM (root-like, turned to point forward).
std::vector<Limb> limbs();
// One frame with the root at height 50 and the block flag word of each band (top,
// middle, bottom) in the low 16 bits of the root angles.
MotionFrame frame(int32_t top = 0, int32_t middle = 0, int32_t bottom = 0);
// The flag word that gives both sides of a band the same two-bit value.
constexpr int32_t bothSides(int32_t value) { return value | (value << 8); }
// STAND (no flags), GUARD (middle band guarded on both sides), EXPOSED (middle band
// always a super recoil), PUNCH (strike, 10 frames, strength 25, striking with the
// arm), JAB (as PUNCH, strength 10), SUPER_REC_ML, SUPER_REC_MR, RECOIL_TL, RECOIL_TR
// and DIE (one-shot, 3 frames each), ATK_STAND (looping).
std::vector<BodyWriter::MotionPlan> motions();
// Writes BODY/<name>.BED and the body files, with the collision volume around the
// body's end.
void addTo(GameFolderBuilder& game, const std::string& name = type,
           const std::vector<BodyWriter::MotionPlan>& plans = motions());

}  // namespace quorvane::test::Fighters
