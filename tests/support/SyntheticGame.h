// A small synthetic whole game in a temporary folder, enough to build GameResources
// and start a world: the executable with a cosine table, a caption font, an English
// sound bank with its name lists, the script lists and scripts (FIGURES.SCP with
// properties of the sample figure types, a TITLE level list and its script), the
// sample figure under the types "DUMMY" and "VOD" (the player's type), a room picture
// "HALL", and the level "TITLE" with two cameras, a physics box, a trigger box, a way
// point and a placed figure. Tests change or add files through `builder` and the
// helpers before they read the folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/world/GameResources.h"
#include "support/GameFolderBuilder.h"
#include "support/LevelWriter.h"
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
