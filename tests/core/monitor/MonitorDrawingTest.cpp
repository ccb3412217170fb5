// Drawing a monitor screen: a whole synthetic screen in 8 bits and at 2x compared with
// expected pictures, the 2x picture against the 8-bit one enlarged, and the rules of
// single kinds: button frames by state, scales, gauges, pictures, labels, the grey
// underlay, the viewport's sampling, the pointer's place and the pack art's size rule.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/monitor/MonitorScreen.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"
#include "core/picture/HiResPack.h"
#include "core/picture/PixelPackBuilder.h"
#include "support/ExpectedPicture.h"
#include "support/GameFolderBuilder.h"
#include "support/MonitorWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::MonitorWriter;
using State = MonitorScreen::State;

const std::filesystem::path pictures = std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/core/monitor/expected";

// Greys 128 to 159 (so translucent frames blend over them), other colours all different.
Bytes showPalette() {
    Bytes palette(768);
    for (int i = 0; i < 256; ++i) {
        const bool grey = i >= 128 && i <= 159;
        palette[size_t(3 * i)] = uint8_t(grey ? (i - 128) * 2 : i % 64);
        palette[size_t(3 * i + 1)] = uint8_t(grey ? (i - 128) * 2 : (i * 5) % 64);
        palette[size_t(3 * i + 2)] = uint8_t(grey ? (i - 128) * 2 : 63 - (i * 3) % 64);
    }
    return palette;
}

// Runs of (count, colour) one after another.
Bytes runs(std::initializer_list<std::pair<size_t, uint8_t>> parts) {
    Bytes out;
    for (const auto& [count, colour] : parts) out.insert(out.end(), count, colour);
    return out;
}

Bytes block(int x, int y, int w, int h, uint8_t colour) { return MonitorWriter::frame(x, y, w, h, Bytes(size_t(w * h), colour)); }

// The background: colours 1 to 120 in bands on the left, the grey ramp on the right.
Bytes backgroundFrame() {
    Bytes pixels(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            pixels[size_t(y * 320 + x)] = uint8_t(x < 160 ? 1 + (x / 16 + y / 20 * 10) % 120 : 128 + (x + y) / 12 % 32);
        }
    }
    return MonitorWriter::frame(0, 0, 320, 200, pixels);
}

// The screen SHOW: every kind of element, each shown, and a five-frame pointer whose
// frames stand on the pointer position.
struct Show {
    test::GameFolderBuilder game;
    std::shared_ptr<MonitorScreen> screen;

    explicit Show(bool withBackground = true) {
        MonitorWriter file;
        file.palette = showPalette();
        if (withBackground) file.add("SHOW", {backgroundFrame()});
        const Bytes zero = MonitorWriter::frame(0, 0, 1, 1);
        file.add("OKAB", {zero, block(20, 20, 40, 20, 11), block(20, 20, 40, 20, 12), block(20, 20, 40, 20, 13)})
            .box("OKAL", 20, 20, 40, 20, MonitorWriter::style({21, 22, 23, 24, 25}, 7))
            .add("BARS", {zero, block(20, 60, 60, 8, 61), block(20, 70, 60, 8, 62)})
            .add("GAUX", {zero, block(100, 60, 8, 8, 71), block(110, 60, 8, 8, 72), block(120, 60, 8, 8, 73)})
            .add("LAMP", {zero, block(200, 10, 30, 20, 81), block(200, 10, 30, 20, 82)})
            .add("GLOW", {zero, block(250, 10, 30, 60, 40)})
            .box("LSTT", 20, 100, 120, 40, MonitorWriter::style({91, 92, 93, 94, 95}, 7))
            .box("CAMV", 180, 120, 80, 50);
        game.file("MONITORS/SHOW.CAM", file.build());
        MonitorWriter pointer;
        std::vector<Bytes> frames;
        for (int i = 0; i < 5; ++i) frames.push_back(block(122, 13, 4, 6, uint8_t(100 + i)));
        game.file("MONITORS/POINTER.CAM", pointer.add("ARROW", frames).build());
        game.file("DATA/7.FNT", test::monitorFont(7, 3));
        screen = MonitorScreen::open("SHOW", game.folder());
    }

    MonitorScreen::Element& element(const std::string& name) { return *screen->element(name); }

    // Everything shown as the scripts would show it.
    void fill() {
        screen->defineButton("OKAB", "OK", 5, 0);  // selectedHighlight: frame 2 of 3
        element("OKAL").active = true;
        element("OKAL").text = "OK";
        element("OKAL").state = State::selectedHighlight;
        screen->setScale("BARS", 100, 1);
        screen->setScale("BARS", 50, 2);
        screen->setGauge("GAUX", 2);
        screen->setFrame("LAMP", 1);
        screen->setFrame("GLOW", 1);
        screen->translucentKinds = {'W'};
        MonitorScreen::Element& list = element("LSTT");
        list.active = true;
        list.entries = {{"ONE", "first line"}, {"TWO", "second"}, {"THREE", "third"}};
        list.selected = 1;
        viewport();
        screen->pointer = {150, 150};
        screen->pointerFrame = 2;
    }

    // The viewport CAMV shows the camera HALL: greys in a diagonal pattern.
    void viewport() {
        screen->defineViewport("CAMV", "HALL");
        screen->viewportFrame = [](const std::string& camera) -> std::shared_ptr<Framebuffer> {
            if (camera != "HALL") return nullptr;
            auto view = std::make_shared<Framebuffer>();
            for (size_t i = 0; i < 256; ++i) view->palette[3 * i] = view->palette[3 * i + 1] = uint8_t(i);
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) view->pixels[size_t(y * 320 + x)] = uint8_t((x + 2 * y) % 256);
            }
            return view;
        };
    }
};

TEST(MonitorDrawing, AWholeScreenIn8BitsAndAt2x) {
    Show show;
    show.fill();
    Framebuffer picture;
    picture.pixels.fill(99);  // everything is drawn afresh
    show.screen->render(picture, nullptr);
    EXPECT_TRUE(test::matchesExpected(test::indexed(picture), pictures, "monitor_screen"));

    // Without pack art the 2x picture is the 8-bit one enlarged, text and all.
    const test::TempDir packFolder;
    HiResPack pack(packFolder.path(), 2);
    HiResFrame hi(2);
    show.screen->render(hi, pack, nullptr, nullptr);
    EXPECT_TRUE(test::matchesExpected(test::indexed(hi, picture.palette), pictures, "monitor_screen_2x"));
    EXPECT_EQ(hi, HiResFrame(picture, 2));
}

TEST(MonitorDrawing, ButtonsShowTheFrameOfTheirState) {
    const struct {
        int frames;
        State state;
        std::optional<uint8_t> colour;  // frame i has colour 10 + i
    } cases[] = {
        {3, State::normal, 11},   {3, State::highlight, 12}, {3, State::selected, 12}, {3, State::selectedHighlight, 12},
        {4, State::selected, 13}, {3, State::disabled, 11},  {6, State::disabled, 15}, {5, State::disabled, 11},
        {3, State::invisible, std::nullopt}, {1, State::normal, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, state " + std::to_string(int(c.state)));
        test::GameFolderBuilder game;
        std::vector<Bytes> frames{MonitorWriter::frame(0, 0, 1, 1)};
        for (int i = 1; i < c.frames; ++i) frames.push_back(block(20, 20, 10, 10, uint8_t(10 + i)));
        game.file("MONITORS/B.CAM", MonitorWriter().add("OKAB", frames).build());
        const std::shared_ptr<MonitorScreen> screen = MonitorScreen::open("B", game.folder());
        screen->pointerFrame = 0;
        screen->element("OKAB")->active = true;
        screen->element("OKAB")->state = c.state;
        screen->translucentKinds = {'B'};  // buttons are opaque all the same
        Framebuffer picture;
        screen->render(picture, nullptr);
        EXPECT_EQ(picture.pixels[25 * 320 + 25], c.colour.value_or(0));
    }
}

TEST(MonitorDrawing, ScalesGaugesPicturesAndLabelsDrawTheirFrames) {
    Show show(false);
    show.screen->pointerFrame = 0;
    const auto row = [&](int y, int from, int to) {
        Framebuffer picture;
        show.screen->render(picture, nullptr);
        return Bytes(picture.pixels.begin() + y * 320 + from, picture.pixels.begin() + y * 320 + to);
    };
    // Scale {2: 50, 1: 100}: frame 1 whole, the left half of frame 2.
    show.screen->setScale("BARS", 50, 2);
    show.screen->setScale("BARS", 100, 1);
    EXPECT_EQ(row(62, 18, 82), runs({{2, 0}, {60, 61}, {2, 0}}));
    EXPECT_EQ(row(72, 18, 82), runs({{2, 0}, {30, 62}, {32, 0}}));
    // 0, a sliver (60 x 1 / 100 is no column), a key beyond the frames, one below.
    show.element("BARS").scale = {{1, 0}, {2, 1}, {5, 100}, {-1, 100}};
    EXPECT_EQ(row(62, 18, 82), runs({{64, 0}}));
    EXPECT_EQ(row(72, 18, 82), runs({{64, 0}}));
    show.element("BARS").scale = {{0, 100}};  // frame 0 counts for a scale
    EXPECT_EQ(row(0, 0, 2), runs({{1, 7}, {1, 0}}));

    // A gauge shows frames 1 up to its frame; beyond the last, all of them.
    show.screen->setGauge("GAUX", 2);
    EXPECT_EQ(row(62, 100, 128), runs({{8, 71}, {2, 0}, {8, 72}, {10, 0}}));
    show.element("GAUX").frame = 9;
    EXPECT_EQ(row(62, 100, 128), runs({{8, 71}, {2, 0}, {8, 72}, {2, 0}, {8, 73}}));

    // A picture shows its frame; frame 0 and frames beyond show nothing.
    for (const auto& [frame, colour] : std::vector<std::pair<int64_t, uint8_t>>{{1, 81}, {2, 82}, {0, 0}, {3, 0}}) {
        show.screen->setFrame("LAMP", frame);
        EXPECT_EQ(row(15, 210, 211), Bytes(1, colour)) << frame;
    }

    // A label's frames are not drawn, unless it is a gauge.
    show.element("OKAL").active = true;
    show.element("OKAL").frame = 1;
    EXPECT_EQ(row(30, 30, 31), Bytes(1, 0));
    show.element("OKAL").gauge = true;
    EXPECT_EQ(row(30, 30, 31), Bytes(1, 7));
}

TEST(MonitorDrawing, TheUnderlayTurnsToDimGreys) {
    const struct {
        std::array<uint8_t, 3> rgb;
        uint8_t grey;
    } cases[] = {
        {{255, 0, 0}, 145}, {{0, 0, 0}, 128},     {{0, 0, 12}, 128},    {{0, 13, 0}, 129}, {{13, 12, 200}, 142},
        {{128, 0, 0}, 137}, {{0, 250, 255}, 145}, {{250, 250, 0}, 145}, {{64, 64, 64}, 132},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MonitorScreen::underlayGrey(c.rgb.data()), c.grey) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
    }

    // The underlay shows under the screen (which has no background here), at 2x too.
    Show show(false);
    show.screen->pointerFrame = 0;
    Framebuffer underlay;
    underlay.palette[3 * 7] = 255;  // colour 7 red, the rest black
    underlay.pixels.fill(0);
    for (size_t i = 0; i < 320; ++i) underlay.pixels[i] = 7;
    Framebuffer picture;
    show.screen->render(picture, &underlay);
    EXPECT_EQ(picture.pixels[5], 145);
    EXPECT_EQ(picture.pixels[320 * 5], 128);
    EXPECT_EQ(Bytes(picture.palette.begin(), picture.palette.end()), show.screen->palette);

    const test::TempDir packFolder;
    HiResPack pack(packFolder.path(), 2);
    HiResFrame hi(2);
    show.screen->render(hi, pack, &underlay, nullptr);
    EXPECT_EQ(hi, HiResFrame(picture, 2));
    // A high-resolution underlay of the same scale is used pixel by pixel.
    HiResFrame fine(2);
    fine.pixels[1] = 7;
    show.screen->render(hi, pack, &underlay, &fine);
    EXPECT_EQ(hi.pixels[0], 128);
    EXPECT_EQ(hi.pixels[1], 145);
    EXPECT_EQ(hi.pixels[size_t(hi.width())], 128);
    // One of another scale is not.
    HiResFrame other(3);
    show.screen->render(hi, pack, &underlay, &other);
    EXPECT_EQ(hi, HiResFrame(picture, 2));
}

TEST(MonitorDrawing, TheViewportShrinksTheCameraPictureIntoItsBox) {
    Show show(false);
    show.viewport();
    show.screen->pointerFrame = 0;
    MonitorScreen::Element& box = show.element("CAMV");
    const std::shared_ptr<Framebuffer> camera = show.screen->viewportFrame("HALL");
    const struct {
        int64_t x, y, width, height;
        int stepX, stepY;  // camera pixels per picture pixel
    } cases[] = {{80, 50, 160, 100, 2, 2}, {0, 14, 320, 200, 1, 1}, {-40, 0, 320, 100, 1, 2}};
    for (const auto& c : cases) {
        box.x = c.x;
        box.y = c.y;
        box.width = c.width;
        box.height = c.height;
        Framebuffer picture;
        show.screen->render(picture, nullptr);
        int wrong = 0;
        for (int64_t Y = std::max<int64_t>(c.y, 0); Y < std::min<int64_t>(c.y + c.height, 200); Y += 7) {
            for (int64_t X = std::max<int64_t>(c.x, 0); X < std::min<int64_t>(c.x + c.width, 320); X += 5) {
                const uint8_t source = camera->pixels[size_t((Y - c.y) * c.stepY * 320 + (X - c.x) * c.stepX)];
                wrong += picture.pixels[size_t(Y * 320 + X)] != show.screen->greyIndex(*camera, source);
            }
        }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y;
    }
    // Without a grey ramp, or without the camera's picture, the box shows what is under it.
    for (const int variant : {0, 1}) {
        Show bare(false);
        bare.fill();
        if (variant == 0) bare.screen->greyRamp.clear();
        if (variant == 1) bare.screen->defineViewport("CAMV", "NOWHERE");
        Framebuffer picture;
        bare.screen->render(picture, nullptr);
        EXPECT_EQ(picture.pixels[130 * 320 + 200], 0) << variant;
    }
}

TEST(MonitorDrawing, ThePointerStandsOffItsPositionByItsOwnShift) {
    test::GameFolderBuilder game;
    game.file("MONITORS/P.CAM", MonitorWriter().add("P", {block(0, 0, 2, 2, 3)}).build());
    // Hot spots (0, 0): the frame stands at (x - 122, y - 13).
    game.file("MONITORS/POINTER.CAM",
              MonitorWriter().add("ARROW", {block(0, 0, 2, 2, 1), block(0, 0, 2, 2, 201), block(0, 0, 2, 2, 202)}).build());
    const std::shared_ptr<MonitorScreen> screen = MonitorScreen::open("P", game.folder());
    screen->pointer = {200, 100};
    const struct {
        int64_t frame;
        uint8_t colour;
    } cases[] = {{1, 201}, {2, 202}, {0, 0}, {3, 0}, {-1, 0}};
    for (const auto& c : cases) {
        screen->pointerFrame = c.frame;
        Framebuffer picture;
        screen->render(picture, nullptr);
        EXPECT_EQ(picture.pixels[87 * 320 + 78], c.colour) << c.frame;
        EXPECT_EQ(picture.pixels[87 * 320 + 77], 0);
    }
    // A pointer put far away by a script draws nothing and breaks nothing.
    screen->pointerFrame = 1;
    for (const ScreenPoint far : {ScreenPoint{INT64_MIN, 0}, ScreenPoint{0, INT64_MAX}}) {
        screen->pointer = far;
        Framebuffer picture;
        screen->render(picture, nullptr);
        const test::TempDir packFolder;
        HiResPack pack(packFolder.path(), 2);
        HiResFrame hi(2);
        screen->render(hi, pack, nullptr, nullptr);
        EXPECT_EQ(hi, HiResFrame(picture, 2));
    }
}

TEST(MonitorDrawing, PackArtIsUsedOnlyAtExactlyTheScaledSize) {
    const struct {
        const char* what;
        int width, height;
        bool used;
    } cases[] = {{"640 x 400", 640, 400, true}, {"641 x 400", 641, 400, false}, {"320 x 200", 320, 200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Show show;
        show.screen->pointerFrame = 1;
        show.screen->pointer = {10, 20};
        const test::TempDir packFolder;
        const size_t size = size_t(c.width) * size_t(c.height);
        Bytes mask(size, 1);
        mask[0] = 0;  // a hole shows what is under the art
        packFolder.write("monitors/SHOW/SHOW.0.frm", PixelPackBuilder::encode(c.width, c.height, Bytes(size, 250), mask));
        // The pointer's art: 8 x 12 for its 4 x 6 frames.
        packFolder.write("monitors/POINTER/ARROW.1.frm", PixelPackBuilder::encode(8, 12, Bytes(96, 251), Bytes(96, 1)));
        HiResPack pack(packFolder.path(), 2);
        HiResFrame hi(2);
        show.screen->render(hi, pack, nullptr, nullptr);
        Framebuffer picture;
        show.screen->render(picture, nullptr);
        const HiResFrame enlarged(picture, 2);
        EXPECT_EQ(hi.pixels[0], c.used ? 0 : enlarged.pixels[0]);
        EXPECT_EQ(hi.pixels[1], c.used ? 250 : enlarged.pixels[1]);
        EXPECT_EQ(hi.pixels[size_t(300 * hi.width() + 500)], c.used ? 250 : enlarged.pixels[size_t(300 * hi.width() + 500)]);
        EXPECT_EQ(hi.pixels[size_t(40 * hi.width() + 20)], 251);  // the pointer at (10, 20) x 2
        EXPECT_EQ(hi.pixels[size_t(51 * hi.width() + 27)], 251);
        const size_t beside = size_t(52 * hi.width() + 28);
        EXPECT_EQ(hi.pixels[beside], c.used ? 250 : enlarged.pixels[beside]);
    }
}

TEST(MonitorDrawing, HighResolutionBlendsTranslucentKindsOfEveryElement) {
    // At 2x the translucent rule reaches scales and gauges too.
    Show show;
    show.fill();
    show.screen->pointerFrame = 0;
    show.screen->translucentKinds = {'W', 'S'};
    const test::TempDir packFolder;
    HiResPack pack(packFolder.path(), 2);
    HiResFrame hi(2);
    show.screen->render(hi, pack, nullptr, nullptr);
    Framebuffer picture;
    show.screen->render(picture, nullptr);
    // The bar stands on background colours below 128: copied, as in 8 bits.
    EXPECT_EQ(hi.pixels[size_t(124 * hi.width() + 60)], 61);
    // The glow stands on greys: blended in both.
    const uint8_t under = uint8_t(128 + (260 + 20) / 12 % 32);
    const uint8_t blended = uint8_t((40 & 0xE0) + Framebuffer::translucent[40 & 31][under - 128]);
    EXPECT_EQ(picture.pixels[20 * 320 + 260], blended);
    EXPECT_EQ(hi.pixels[size_t(40 * hi.width() + 520)], blended);
}

}  // namespace
}  // namespace quorvane
