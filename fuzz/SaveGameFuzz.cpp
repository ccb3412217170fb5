// A whole save (an .IM1 file) loaded into the complete synthetic game, played a few
// ticks and saved again: every input loads or is refused with a load failure, a game
// that loads plays and saves (or refuses the save with its message), and a save the
// engine wrote loads again. The game is the one the seed writer puts in the seeds
// folder's "_replay_complete".
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "FuzzTarget.h"
#include "ScratchFolder.h"
#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/save/Im1.h"
#include "core/world/GameSession.h"

using namespace quorvane;

namespace {

namespace fs = std::filesystem;

const std::shared_ptr<GameResources>& resources() {
    static const auto made = std::make_shared<GameResources>(GameFolder(QUORVANE_FUZZ_GAME));
    return made;
}


}  // namespace

QUORVANE_FUZZ_TARGET(data, size) {
    static const fuzz::ScratchFolder folder;
    const fs::path saves = folder.root() / "saves";
    std::error_code ignored;
    fs::remove_all(saves, ignored);
    fs::create_directories(saves);

    std::shared_ptr<GameSession> session;
    try {
        Im1::unpack(ByteView(data, size), saves / "GAME1.d");
        session = GameSession::fromNativeState(resources(), saves / "GAME1.d");
    } catch (const FormatError&) {
        return 0;
    } catch (const std::system_error&) {
        return 0;
    } catch (const std::exception& e) {
        fuzz::finding(typeid(e).name(), e.what());
    }
    fuzz::expectNoFailure([&] {
        World& world = *session->world;
        world.saving.savesDir = saves;
        for (int tick = 0; tick < 8; ++tick) session->tick();
        if (!world.saving.saveNative(2)) return;
        fuzz::check(world.saving.loadNative(2) != nullptr, "a save the engine wrote loads");
    });
    return 0;
}
