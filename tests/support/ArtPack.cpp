/*
 * Draws a test room into the synthetic game and runs the real pack builder over a game folder. The
 * first function only adds files to the game's builder: picture, base palette, level and script,
 * tied together by the name HALL. The second reads a finished folder, so the room has to be in
 * place before that folder is made.
 */
#include "support/ArtPack.h"

#include "core/picture/PixelPackBuilder.h"
#include "core/picture/Upscaler.h"
#include "support/CAMWriter.h"
#include "support/IFFWriter.h"

namespace quorvane::test {

void patternedHall(SyntheticGame& game) {
    CAMFileWriter picture;
    picture.palette.resize(768);
    for (size_t i = 0; i < 256; ++i) {
        // The factors are odd, so colours repeat only every 64 entries; the indices drawn below
        // (16 to 23, 40, 50 and 51) all differ.
        picture.palette[i * 3] = uint8_t((i * 5) % 64);
        picture.palette[i * 3 + 1] = uint8_t((i * 11 + 20) % 64);
        picture.palette[i * 3 + 2] = uint8_t((i * 23 + 40) % 64);
    }
    Bytes pixels(320 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Bands 12 pixels wide cycle through eight colours: x + y = 100 gives 100 / 12 = 8, 8
            // % 8 = 0, colour 16.
            uint8_t c = uint8_t(16 + ((x + y) / 12) % 8);
            const int dx = x - 200, dy = y - 90;
            if (dx * dx + dy * dy < 50 * 50) c = 40;
            if (x >= 30 && x < 90 && y >= 130 && y < 180) c = uint8_t((x + y) % 2 ? 50 : 51);
            pixels[size_t(x + 320 * y)] = c;
        }
    }
    const CAMFrame frame{320, 200, 0, 0, pixels, Bytes(320 * 200, 1)};
    picture.add("HALL", CAMWriter::image({CAMWriter::encoded(frame)}), 0);
    game.builder.file("ROOMS/HALL.CAM", picture.build());
    // The base palette the pack builder reads.
    game.builder.file("DATA/PALETTE.IFF", IFFWriter::form("PALS", {IFFWriter::chunk("PALT", Bytes(772, 20))}));

    LevelRecords::Camera hall;
    hall.name = "HALL";
    hall.pos = {0, -4000, 1500};
    LevelWriter level;
    level.version().camera(hall).add("PHYS", LevelRecords::phys("FLOOR", {-8000, -8000, -100}, {8000, 8000, 0}, 1));
    game.level("TITLE", level);
    game.script("START.SCP",
                "{ GAME\n"
                "  CAMERA \"HALL\"\n"
                "  WAIT 100000\n"
                "}\n");
}

std::filesystem::path buildScale2xPack(const GameFolder& game, const std::filesystem::path& root, int factor) {
    const std::filesystem::path folder = root / (std::to_string(factor) + "x");
    Scale2xUpscaler upscaler;
    PixelPackBuilder::Options options;
    options.factor = factor;
    // The first callback answers false throughout, so the build is never cancelled.
    PixelPackBuilder(game, folder, upscaler, options)
        .run([] { return false; }, [](double) {}, [](const std::string&) {}, [](const std::string&) {});
    return folder;
}

}  // namespace quorvane::test
