// The windowed program as a person meets it, under Xvfb with Mesa's software OpenGL:
// it opens the synthetic game folder, runs a new game whose title script plays a
// full-screen movie, and writes the QUORVANE_SHOT picture of its window. The picture is
// compared with the CPU reference of the view's fragment function applied to the
// game's own 320 x 200 picture (the same game run here for as long), so letterbox,
// scale and the sharp-bilinear texel edges are all checked; display scales of 1.1 and
// 1.25 make the picture's scale fractional (3.75 device pixels per game pixel at 1.25),
// so that screen pixels straddle texel edges, and at 1.1 the widget's size in device
// pixels is fractional too, so its rounding must match the toolkit's.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/monitor/Settings.h"
#include "core/picture/Framebuffer.h"
#include "core/world/GameSession.h"
#include "host/PaletteShader.h"
#include "support/FLCWriter.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// A 320 x 200 picture with wide bands, one-pixel stripes and a checkerboard, so that
// texel edges fall everywhere; a palette without black in use.
Bytes moviePicture() {
    Bytes picture(320 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t c = uint8_t(16 + (x / 20) + 16 * (y / 25));
            if (x >= 200 && x < 240) c = uint8_t(x % 2 ? 200 : 201);
            if (y >= 150 && y < 170 && x < 100) c = uint8_t((x + y) % 2 ? 202 : 203);
            picture[size_t(x + 320 * y)] = c;
        }
    }
    return picture;
}

Bytes movie() {
    Bytes rgb(768);
    for (size_t i = 0; i < 256; ++i) {
        rgb[i * 3] = uint8_t(i);
        rgb[i * 3 + 1] = uint8_t(255 - i);
        rgb[i * 3 + 2] = uint8_t((i * 7) & 255);
    }
    namespace W = test::FLCWriter;
    const Bytes picture = moviePicture();
    return W::movie({1, 320, 200},
                    {W::frame({W::chunk(W::Type::color256, W::palette({{0, rgb}})),
                               W::chunk(W::Type::byteRun, W::encodeByteRun(picture, 320, 200))})});
}

const char* const movieScript =
    "{ GAME\n"
    "  STARTFLIC \"intro\"\n"
    "  RUNFLIC(\"nothing\")\n"
    "  WAIT 100000\n"
    "}\n";

std::optional<PaletteShader::Image> readPNG(const std::filesystem::path& file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGBA;
    PaletteShader::Image image;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) return std::nullopt;
    return image;
}

// The program runs with Mesa, fontconfig and Qt, whose process-lifetime allocations the
// leak checker of a sanitizer build would report: the window runs without it (the unit
// tests keep it for our own code).
bool haveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Window, RunsTheGameAndItsShotMatchesTheReferenceDrawing) {
    if (!haveCommand("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    test::SyntheticGame game;
    game.builder.file("SHOW/INTRO.SHO", movie());
    game.script("START.SCP", movieScript);
    test::TempDir home;
    const std::filesystem::path shot = home.path() / "shot.png";

    // The game's own picture after the same script ran: the movie's frame through the
    // presentation with the shell's settings.
    const auto session = GameSession::newGame(game.resources());
    session->world->configureSettings(std::make_shared<Settings>(Settings::load(game.folder())));
    for (int i = 0; i < 30; ++i) session->tick();
    Framebuffer frame;
    session->world->renderPresentation(frame);
    session->world->applyPresentation(frame);
    ShownPicture picture;
    picture.pixels.assign(frame.pixels.begin(), frame.pixels.end());
    picture.palette = frame.palette;
    ASSERT_NE(picture.pixels[0], 0) << "the movie does not show";

    for (const char* scaleFactor : {"1.1", "1.25"}) {
        SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scaleFactor);
        std::filesystem::remove(shot);
        const std::string command =
            "cd '" + home.path().string() + "' && env -u QUORVANE_LOAD -u QUORVANE_CAMERA -u QUORVANE_CRASH_AFTER HOME='" +
            home.path().string() + "' XDG_CONFIG_HOME='" + (home.path() / "config").string() + "' XDG_DATA_HOME='" +
            (home.path() / "data").string() + "' XDG_STATE_HOME='" + (home.path() / "state").string() +
            "' QUORVANE_DATA='" + game.builder.root().string() + "' QUORVANE_SHOT='" + shot.string() +
            "' QUORVANE_SHOT_AFTER=3 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 QT_SCALE_FACTOR=" + scaleFactor + " timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' '" +
            QUORVANE_BINARY "' > '" + (home.path() / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream outFile(home.path() / "out.txt");
        const std::string output((std::istreambuf_iterator<char>(outFile)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        const auto actual = readPNG(shot);
        ASSERT_TRUE(actual) << output;
        ASSERT_GE(actual->width, 640);
        EXPECT_NE(std::fmod(PaletteShader::layout(actual->width, actual->height, true).scale, 1.0), 0.0);
        EXPECT_EQ(output.find("without the shader"), std::string::npos) << output;

        const PaletteShader::Image expected = PaletteShader::render(picture, actual->width, actual->height, true);
        // Away from the picture's outer edge (where rasterisation rules may take or leave a
        // row of pixels) every pixel matches to within rounding.
        const PaletteShader::Layout layout = PaletteShader::layout(actual->width, actual->height, true);
        const double left = (actual->width - layout.pictureWidth()) / 2, top = (actual->height - layout.pictureHeight()) / 2;
        int mismatches = 0;
        int coloured = 0;
        for (int y = 0; y < actual->height; ++y) {
            for (int x = 0; x < actual->width; ++x) {
                const double cx = x + 0.5 - left, cy = y + 0.5 - top;
                const bool nearEdge = std::abs(cx) < 1.5 || std::abs(cy) < 1.5 ||
                                      std::abs(cx - layout.pictureWidth()) < 1.5 ||
                                      std::abs(cy - layout.pictureHeight()) < 1.5;
                const size_t i = (size_t(y) * size_t(actual->width) + size_t(x)) * 4;
                int worst = 0;
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(actual->rgba[i + c]) - int(expected.rgba[i + c])));
                if (worst > 2 && !nearEdge) ++mismatches;
                if (expected.rgba[i] + expected.rgba[i + 1] + expected.rgba[i + 2] > 0) ++coloured;
            }
        }
        EXPECT_GT(coloured, actual->width * actual->height / 2);
        EXPECT_EQ(mismatches, 0);
        if (mismatches != 0) {
            // Both pictures beside each other for a person to compare.
            const std::filesystem::path out = std::filesystem::current_path();
            std::filesystem::copy_file(shot, out / "WindowTest.actual.png", std::filesystem::copy_options::overwrite_existing);
            if (const auto png = PaletteShader::encodePNG(expected)) {
                std::ofstream(out / "WindowTest.expected.png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
            }
            ADD_FAILURE() << "pictures written to " << out;
        }
    }
}

TEST(Window, AShotRunThatGetsNoPictureFails) {
    if (!haveCommand("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    test::SyntheticGame game;
    test::TempDir home;
    // A shot path that is a folder cannot be written: the shot fails, and so does the run.
    home.mkdir("taken");
    const std::string command =
        "cd '" + home.path().string() + "' && env HOME='" + home.path().string() + "' XDG_CONFIG_HOME='" +
        (home.path() / "config").string() + "' XDG_DATA_HOME='" + (home.path() / "data").string() +
        "' XDG_STATE_HOME='" + (home.path() / "state").string() + "' QUORVANE_DATA='" + game.builder.root().string() +
        "' QUORVANE_SHOT='" + (home.path() / "taken").string() +
        "' QUORVANE_SHOT_AFTER=1 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' '" +
        QUORVANE_BINARY "' > '" + (home.path() / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream outFile(home.path() / "out.txt");
    const std::string output((std::istreambuf_iterator<char>(outFile)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_NE(output.find("QUORVANE_SHOT"), std::string::npos) << output;
}

}  // namespace
}  // namespace quorvane
