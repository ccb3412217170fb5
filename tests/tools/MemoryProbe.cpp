// quorvane_memory_probe FOLDER: the engine run once over everything a game folder holds,
// for a test that compares the peak memory of two such runs (a game and the same game
// with crafted files). A new game on the folder is played through with the complete
// synthetic game's inputs, its picture drawn every tick; then every room picture of
// ROOMS is built as the view would build it, every screen of MONITORS opened, every
// figure type of BODY loaded, every font of DATA and the pointer shapes read, each
// twice, as a long run would come back to them.
// Failures of single files are the engine's to report and are passed over; the
// status is 1 only when the game itself cannot start.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/monitor/MonitorScreen.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/MouseShapes.h"
#include "core/text/Text.h"
#include "core/world/GameResources.h"
#include "core/world/GameSession.h"
#include "support/CompleteGame.h"

namespace {

using namespace quorvane;

// The names (upper-cased, without extension) of the files of `folder` with `extension`.
std::vector<std::string> namesIn(const GameFolder& game, const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    const auto path = game.resolve(folder);
    if (!path) return names;
    for (const auto& entry : std::filesystem::directory_iterator(*path)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > extension.size() &&
            caseInsensitiveEqual(file.substr(file.size() - extension.size()), extension)) {
            names.push_back(pyUpper(file.substr(0, file.size() - extension.size())));
        }
    }
    return names;
}

int probe(const std::string& folder) {
    const GameFolder game(folder);
    const auto resources = std::make_shared<GameResources>(game);
    {
        const std::shared_ptr<GameSession> session = GameSession::newGame(resources);
        Framebuffer picture;
        test::play(*session, test::CompleteGame::playthrough(), test::CompleteGame::endTick(),
                   [&](World& world) { world.picture.renderPresentation(picture); });
    }
    for (int round = 0; round < 2; ++round) {
        for (const std::string& room : namesIn(game, "ROOMS", ".CAM")) (void)resources->compositor(room);
        for (const std::string& screen : namesIn(game, "MONITORS", ".CAM")) {
            try {
                (void)MonitorScreen::open(screen, game);
            } catch (const std::exception&) {
                // a damaged screen is refused; the run goes on
            }
        }
        for (const std::string& type : namesIn(game, "BODY", ".BED")) (void)resources->asset(type);
        // Every font as the screens and the dialog read it, and the pointer shapes.
        for (const std::string& font : namesIn(game, "DATA", ".FNT")) {
            try {
                (void)resources->font("DATA/" + font + ".FNT");
            } catch (const std::exception&) {
                // a damaged font is refused; the run goes on
            }
        }
        try {
            (void)MouseShapes::load(game);
        } catch (const std::exception&) {
            // the same
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane_memory_probe FOLDER\n");
        return 2;
    }
    try {
        return probe(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane_memory_probe: %s\n", e.what());
        return 1;
    }
}
