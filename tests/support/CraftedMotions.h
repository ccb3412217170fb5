// Crafted body files that make a few KB of motions stand for many MB of decoded frames:
// plain pose records of size 0, so that every frame of a motion reads the one record
// that is there. Each case is written over a game folder whose figure type `type`
// already has its body files (a BED naming REAL, SKEL and SKIN, as the synthetic games'
// types do); tests of memory bounds, and the child-process run that measures the
// program's peak size, use them.
#pragma once

#include <string>

#include "core/formats/Bytes.h"
#include "support/GameFolderBuilder.h"
#include "support/LevelWriter.h"

namespace quorvane::test::CraftedMotions {

// The most frames a motion can have (its count is 16-bit).
inline constexpr int maxFrames = 65535;
// Limbs of a crafted frame: 65,535 frames of 5 limbs decode to just under the 8 MB a
// motion file may hold (Motion::maxFrameBytes).
inline constexpr int heavyLimbs = 5;

// A motion file of one motion `name` of `frames` frames of `limbs` limbs, all read from
// one plain record (record size 0), about 150 bytes whatever the count. `loops` marks it
// looping; its frame time is `frameTime`.
Bytes overlappingMotion(const std::string& name, int frames = maxFrames, int limbs = heavyLimbs,
                        int frameTime = 4, bool loops = true);

// BODY/<type>.BED rewritten to list `motionFiles` (LIST) in place of its own motion
// files, keeping its REAL, SKEL and SKIN.
void relist(GameFolderBuilder& game, const std::string& type, const std::vector<std::string>& motionFiles);

// Ten motion files in the type's body description, each one motion of 65,535 frames
// (CRAFT0 ... CRAFT9, about 8 MB decoded each, 80 MB together); the type's own motion
// files follow them, so its STAND and the rest stay.
void manyMotionFiles(GameFolderBuilder& game, const std::string& type);

// `count` new figure types <type>0 ... <type><count - 1>, each the body of `type` with
// one motion file holding a STAND of 65,535 frames (about 8 MB decoded each).
void manyFigureTypes(GameFolderBuilder& game, const std::string& type, int count = 10);

// The type's STAND made a motion of 65,535 frames (about 8 MB decoded), ahead of its
// own motion files: every figure of the type stands in it.
void heavyStand(GameFolderBuilder& game, const std::string& type);

// The type's STAND made a looping motion of 65,535 frames of frame time 0: a figure
// standing steps one frame every tick, so each tick's picture poses a frame not posed
// before.
void endlessStand(GameFolderBuilder& game, const std::string& type);

// `count` placed figures of `type` (CROWD0, CROWD1, ...) added to a level, in rows of
// ten 300 units apart from `corner` along +x and +y.
void crowd(LevelWriter& level, const std::string& type, int count = 50, LevelPoint corner = {3000, 3000, 0});
// The same figures added at the end of the level file INITGAME/<level>.IFF already in
// the folder (a FORM of records, as LevelWriter writes it). With heavyStand on the type,
// fifty figures stand in one STAND of 65,535 frames.
void crowd(GameFolderBuilder& game, const std::string& level, const std::string& type, int count = 50,
           LevelPoint corner = {3000, 3000, 0});

}  // namespace quorvane::test::CraftedMotions
