// A small synthetic whole game in a temporary folder, enough to build GameResources
// and start a world: the executable with a cosine table, a caption font, an English
// sound bank with its name lists, the script lists and scripts (FIGURES.SCP with
// properties of the sample figure types, a TITLE level list and its script), the
// sample figure under the types "DUMMY" and "VOD" (the player's type), a room picture
// "HALL", and the level "TITLE" with two cameras, a physics box, a trigger box, a way
// point and a placed figure. Tests change or add files through `builder` and the
// helpers before they read the folder; `walkingPlayer`, `sounds` and `music` grow it
// into a game that a person can play and hear in the whole program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/world/GameResources.h"
#include "support/GameFolderBuilder.h"
#include "support/LevelWriter.h"
#include "support/MusicWriter.h"
#include "support/SampleArchiveWriter.h"
#include "support/ScriptWriter.h"

namespace quorvane::test {

class SyntheticGame {
public:
    SyntheticGame();

    // The default game's parts, for tests that extend or compare them.
    static LevelWriter titleLevel();
    static std::string figuresScript();
    static std::string titleScript();

    GameFolderBuilder builder;
    ScriptWriter scripts;  // the symbol lists written into SCRIPT/

    GameFolder folder() const { return builder.folder(); }
    // SCRIPT/<file> from source, with this game's symbol lists.
    SyntheticGame& script(std::string_view file, std::string_view source);
    // INITGAME/<NAME>.IFF.
    SyntheticGame& level(std::string_view name, const LevelWriter& level);
    // A room picture ROOMS/<name>.CAM of one background layer.
    SyntheticGame& room(std::string_view name);
    // A room picture of one full-screen background of colour `background` under
    // `palette` (768 bytes of 6-bit levels).
    SyntheticGame& room(std::string_view name, const Bytes& palette, uint8_t background);
    // A player to walk: the figure type "HERO" (MotionFigure's motions: WALK moves it 20
    // units a frame along -y), the level TITLE rebuilt as one free room "ROOM" with
    // the player "ALEX" standing at (0, 0, 0) and facing camera "HALL", which looks
    // along +y from 2500 units away, a solid wall "WALL" across the room that stops ALEX
    // walking towards the camera while he is still whole in its picture, and a title
    // script that makes ALEX the player and
    // then runs `then` (script lines, may be empty) before it waits. The room picture
    // HALL is a grey background under a palette where the figure's colours stand out.
    SyntheticGame& walkingPlayer(std::string_view then = "");
    // SOUND/ESAMPLES.FLX as given; its names must stay "DOOR" and "STEP", the sounds
    // "_door" and "_step" of the symbol lists.
    SyntheticGame& sounds(const SampleArchiveWriter& samples);
    // MUSIC/MUSIC.FLX as given.
    SyntheticGame& music(const MusicFlexWriter& flex);
    // INSTALL.OPT from key=value lines.
    SyntheticGame& installOptions(std::string_view text);
    // Rewrites the four symbol lists after `scripts` changed.
    SyntheticGame& writeLists();
    // The starting save set GAMEDAT beside the game folder, which saving needs: the
    // fixed files, a SCRIPT.DAT with six system slots and clean task records of every
    // class, and CHAOS.IFF with a player record of type "VOD"; TITLE's guard is then
    // written in the DOS game's full figure record layout, which the save writer patches.
    SyntheticGame& startingSaves();

    std::shared_ptr<GameResources> resources(GameResources::Services services = {}) const;
};

}  // namespace quorvane::test
