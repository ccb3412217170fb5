// The world's picture on a synthetic game: a room of three layers (a background, a
// three-frame door chosen by the script global _door_frame and a pillar in front of
// the figure) with the guard mid-stride, compared with expected pictures at 1x, 2x and
// 4x; which figures a view draws (the near limit, viewing cameras, explosion); cameras
// of other levels; the caption chosen by tick and by the subtitle setting; and the
// screen chosen for a redraw (options dialog, monitor screen, movie, shown picture,
// room), in the 320 x 200 picture and in the high-resolution one.
#include "core/world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/picture/HiResPack.h"
#include "core/picture/PixelPackBuilder.h"
#include "core/picture/SubtitleRenderer.h"
#include "support/CAMWriter.h"
#include "support/ExpectedPicture.h"
#include "support/FLCWriter.h"
#include "support/LevelWriter.h"
#include "support/ScriptedWorld.h"
#include "support/ScriptWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::CAMFileWriter;
using test::LevelWriter;
namespace CAMWriter = test::CAMWriter;
namespace LevelRecords = test::LevelRecords;

const std::filesystem::path expectedFolder = std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/core/picture/expected";

// 6-bit palette levels: scattered colours, a blue ramp 64 to 95 for the background and
// grey ramps for the door frames.
Bytes roomPalette() {
    Bytes levels(768);
    for (size_t i = 0; i < 256; ++i) {
        levels[3 * i] = uint8_t((i * 37) % 64);
        levels[3 * i + 1] = uint8_t((i * 13) % 64);
        levels[3 * i + 2] = uint8_t((i * 23) % 64);
    }
    for (size_t i = 64; i < 96; ++i) levels[3 * i] = 0, levels[3 * i + 1] = uint8_t(i - 64), levels[3 * i + 2] = 40;
    return levels;
}

// A w x h frame whose top-left lies at (left, top) when drawn at (0, 0).
CAMFrame block(int w, int h, int left, int top, const std::function<uint8_t(int, int)>& colour) {
    CAMFrame frame{w, h, -left, -top, Bytes(size_t(w * h)), Bytes(size_t(w * h), 1)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) frame.pixels[size_t(x + w * y)] = colour(x, y);
    }
    return frame;
}

// Frame k of the door: colour 100 + k inside a border of colour 120.
CAMFrame doorFrame(int k) {
    return block(40, 60, 200, 70, [k](int x, int y) {
        return uint8_t(x < 2 || y < 2 || x >= 38 || y >= 58 ? 120 : 100 + k);
    });
}

// The room of the view: BACK far behind everything, DOOR behind the guard, PILLAR in front.
Bytes hallRoom() {
    CAMFileWriter room;
    room.palette = roomPalette();
    room.add("BACK", CAMWriter::image({CAMWriter::encoded(block(320, 200, 0, 0, [](int, int y) {
                                           return uint8_t(64 + y * 32 / 200);
                                       }))}),
             30000);
    room.add("Door", CAMWriter::image({CAMWriter::encoded(doorFrame(0)), CAMWriter::encoded(doorFrame(1)),
                                       CAMWriter::encoded(doorFrame(2))}),
             20000);
    room.add("PILLAR", CAMWriter::image({CAMWriter::encoded(block(8, 200, 163, 0, [](int, int) { return 200; }))}),
             100);
    return room.build();
}

// The guard stands 300 units in front of camera HALL (and of CAM2, which looks the same
// way from the same place); camera FAR belongs to another level.
LevelWriter viewLevel() {
    LevelRecords::Camera hall;
    hall.name = "Hall";
    hall.pos = {2000, 700, 80};
    LevelRecords::Camera second = hall;
    second.name = "CAM2";
    LevelRecords::Figure guard;
    guard.type = "DUMMY";
    guard.instance = "GUARD";
    guard.pos = {2000, 1000, 0};
    guard.flags = 1;
    guard.values = {30, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    LevelWriter level;
    level.version().camera(hall).camera(second).figure(guard);
    return level;
}

// A one-frame movie of colour 5 on a palette of (c, c, c).
Bytes movie() {
    namespace FLC = test::FLCWriter;
    FLC::PalettePacket packet;
    for (int c = 0; c < 256; ++c) packet.rgb.insert(packet.rgb.end(), {uint8_t(c), uint8_t(c), uint8_t(c)});
    const std::vector<Bytes> subs{FLC::chunk(FLC::Type::color256, FLC::palette({packet})),
                                  FLC::chunk(FLC::Type::byteRun, FLC::encodeByteRun(Bytes(64, 5), 8, 8))};
    return FLC::movie({1, 8, 8}, {FLC::frame(subs)});
}

struct ViewWorld : test::ScriptedWorld {
    ViewWorld()
        : test::ScriptedWorld([](test::SyntheticGame& game) {
              game.builder.file("ROOMS/HALL.CAM", hallRoom());
              game.room("CAM2").room("FAR").room("PICTURE");
              game.level("TITLE", viewLevel());
              LevelRecords::Camera far;
              far.name = "Far";
              far.pos = {0, 0, 0};
              LevelWriter other;
              other.version().camera(far);
              game.level("OTHER", other);
              game.builder.file("SHOW/INTRO.SHO", movie());
          }) {
        // Seen by every camera.
        guard().viewCams.reset();
    }

    Figure& guard() { return **world->figures.find("GUARD"); }

    // The guard mid-stride: frame 1 of WALK, half played.
    void walk() {
        Figure& figure = guard();
        const Motion* motion = figure.assets->assets.motion("WALK");
        figure.heldPose = HeldPose{"WALK", FrameList::owning(motion->frames), 1, 0.5};
    }

    std::vector<std::string> drawn(const std::string& camera) {
        std::vector<std::string> names;
        if (const auto input = world->picture.drawInput(camera)) {
            for (const DrawFigure& figure : input->figures) names.push_back(figure.name);
        }
        return names;
    }

    Framebuffer presentation() {
        Framebuffer frame;
        world->picture.renderPresentation(frame);
        return frame;
    }
};

using Names = std::vector<std::string>;

TEST(WorldView, RoomPictureMatchesTheExpectedPicture) {
    ViewWorld v;
    v.walk();
    v.vm->setGlobal("_door_frame", ScriptValue(int64_t(2)));
    const Framebuffer frame = v.presentation();
    EXPECT_TRUE(test::matchesExpected(test::indexed(frame), expectedFolder, "world_view_hall"));

    // The same picture through the camera's own name in any case, and as a viewport.
    Framebuffer direct;
    v.world->picture.render(std::optional<std::string>("hall"), direct);
    EXPECT_EQ(direct, frame);
    const std::shared_ptr<Framebuffer> viewport = v.world->picture.viewportFrame("Hall");
    ASSERT_TRUE(viewport);
    EXPECT_EQ(*viewport, frame);
}

TEST(WorldView, HighResolutionRoomPicturesMatchTheExpectedPictures) {
    ViewWorld v;
    v.walk();
    v.vm->setGlobal("_door_frame", ScriptValue(int64_t(1)));
    const Framebuffer indexed = v.presentation();
    // The pack holds the background and door frame 1 at both scales, and at 4x a pillar
    // one pixel too wide, which must be ignored in favour of the enlarged game frame.
    test::TempDir temp;
    for (const int s : {2, 4}) {
        const PixelPackBuilder pack(temp.path() / std::to_string(s));
        const auto put = [&](const std::string& key, int w, int h, const std::function<uint8_t(int, int)>& colour) {
            Bytes pixels(size_t(w * h)), mask(size_t(w * h), 1);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) pixels[size_t(x + w * y)] = colour(x, y);
            }
            pack.write(key, PixelPackBuilder::encode(w, h, pixels, mask));
        };
        put("rooms/HALL/BACK.0", 320 * s, 200 * s, [s](int x, int y) {
            return uint8_t(64 + ((x / (8 * s) + y / (8 * s)) % 2 == 0 ? y * 32 / (200 * s) : 31 - y * 32 / (200 * s)));
        });
        put("rooms/HALL/DOOR.1", 40 * s, 60 * s, [](int x, int y) { return uint8_t((x / 3 + y / 3) % 2 ? 140 : 101); });
        if (s == 4) put("rooms/HALL/PILLAR.0", 8 * s + 1, 200 * s, [](int, int) { return uint8_t(7); });
    }
    for (const int s : {2, 4}) {
        HiResPack pack(temp.path() / std::to_string(s), s);
        const std::optional<HiResFrame> picture = v.world->picture.hiResFrame(indexed, pack);
        ASSERT_TRUE(picture) << s;
        ASSERT_EQ(picture->scale, s);
        // The part around the guard, the door and the pillar.
        const test::Crop crop{120 * s, 50 * s, 130 * s, 100 * s};
        EXPECT_TRUE(test::matchesExpected(test::indexed(*picture, indexed.palette, crop), expectedFolder,
                                          "world_view_hall_" + std::to_string(s) + "x"));
    }
    // A picture kept from redraw to redraw, first of the other scale and full of another
    // colour, ends equal to a fresh one; a pack of another scale cannot draw into it.
    HiResFrame kept(4);
    std::fill(kept.pixels.begin(), kept.pixels.end(), uint8_t(9));
    for (const int s : {2, 4}) {
        HiResPack pack(temp.path() / std::to_string(s), s);
        ASSERT_TRUE(v.world->picture.hiResFrame(indexed, pack, kept)) << s;
        EXPECT_EQ(kept, *v.world->picture.hiResFrame(indexed, pack)) << s;
        EXPECT_THROW(HiResFrame(6 - s).draw({}, pack), std::invalid_argument) << s;
    }

    // Without the guard an empty pack enlarges the game's pixels: the picture is the
    // 320 x 200 one enlarged.
    v.guard().viewCams = std::vector<std::string>{};
    HiResPack empty(temp.path() / "none", 2);
    EXPECT_EQ(v.world->picture.hiResFrame(v.presentation(), empty), HiResFrame(v.presentation(), 2));
}

TEST(WorldView, FiguresNearerThan200UnitsAreLeftOutWhole) {
    ViewWorld v;
    const std::optional<std::vector<Vec3>> vertices = v.world->picture.posed(v.guard());
    ASSERT_TRUE(vertices);
    double nearest = 1e300;
    for (const Vec3& p : *vertices) nearest = std::min(nearest, p[1]);
    struct Case {
        double gap;
        bool drawn;
    } cases[] = {{200, false}, {200.5, true}, {-50, false}, {1000, true}};
    for (const Case& c : cases) {
        Camera& hall = v.world->data.cameras.at("HALL");
        hall.pos[1] = nearest - c.gap;
        ASSERT_EQ(nearest - hall.pos[1], c.gap);
        EXPECT_EQ(v.drawn("HALL"), c.drawn ? Names{"GUARD"} : Names{}) << c.gap;
    }
}

TEST(WorldView, FiguresShowInTheirViewingCamerasOnly) {
    struct Case {
        const char* what;
        std::function<void(Figure&)> change;
        Names hall, cam2;
    } cases[] = {
        {"no list", [](Figure&) {}, {"GUARD"}, {"GUARD"}},
        {"empty list", [](Figure& f) { f.viewCams = std::vector<std::string>{}; }, {}, {}},
        {"CAM2 only", [](Figure& f) { f.viewCams = std::vector<std::string>{"CAM2"}; }, {}, {"GUARD"}},
        {"lower-case name", [](Figure& f) { f.viewCams = std::vector<std::string>{"cam2"}; }, {}, {}},
        {"exploded", [](Figure& f) { f.exploded = true; }, {}, {}},
        {"no position", [](Figure& f) { f.pos.reset(); }, {}, {}},
        {"no motion", [](Figure& f) { f.frames.reset(); }, {}, {}},
    };
    for (const Case& c : cases) {
        ViewWorld v;
        v.guard().viewCams.reset();
        c.change(v.guard());
        EXPECT_EQ(v.drawn("HALL"), c.hall) << c.what;
        EXPECT_EQ(v.drawn("CAM2"), c.cam2) << c.what;
    }
}

TEST(WorldView, CamerasOfOtherLevelsAndMissingOnes) {
    ViewWorld v;
    // FAR lives only in level OTHER: found through the level index.
    const auto far = v.world->picture.drawInput("FAR");
    ASSERT_TRUE(far);
    EXPECT_EQ(far->camera.name, "Far");
    EXPECT_TRUE(v.world->picture.viewportFrame("far"));
    // No room picture, or a picture without a camera: no view, a black screen.
    EXPECT_FALSE(v.world->picture.drawInput("NOWHERE"));
    EXPECT_FALSE(v.world->picture.drawInput("PICTURE"));
    EXPECT_FALSE(v.world->picture.viewportFrame("NOWHERE"));
    for (const std::optional<std::string>& camera : {std::optional<std::string>(), std::optional<std::string>("PICTURE")}) {
        Framebuffer frame;
        frame.pixels.fill(9);
        frame.palette.fill(9);
        v.world->picture.render(camera, frame);
        EXPECT_EQ(frame, Framebuffer{}) << camera.value_or("none");
    }
}

TEST(WorldView, LayerFramesComeFromScriptGlobals) {
    struct Case {
        const char* what;
        std::optional<ScriptValue> value;
        std::optional<int64_t> frame;
    } cases[] = {
        {"unset", std::nullopt, std::nullopt},
        {"3", ScriptValue(int64_t(3)), 3},
        {"-1", ScriptValue(int64_t(-1)), -1},
        {"a text", ScriptValue(std::string("3")), std::nullopt},
    };
    for (const Case& c : cases) {
        ViewWorld v;
        if (c.value) v.vm->setGlobal("_door_frame", *c.value);
        const auto input = v.world->picture.drawInput("HALL");
        ASSERT_TRUE(input);
        const auto found = input->frames.find("DOOR");
        EXPECT_EQ(found == input->frames.end() ? std::nullopt : std::optional<int64_t>(found->second), c.frame)
            << c.what;
        EXPECT_EQ(input->frames.count("BACK"), 0u);
    }
    // Without a machine no global is read.
    ViewWorld v;
    v.vm->setGlobal("_door_frame", ScriptValue(int64_t(2)));
    v.vm.reset();
    EXPECT_TRUE(v.world->picture.drawInput("HALL")->frames.empty());
}

TEST(WorldView, RootMovementWithinAFrameIsCutTowardZero) {
    ViewWorld v;
    const auto frameAt = [](int32_t x, int32_t y) { return MotionFrame{{x, y, 50}, {0, 0, 0}, {}}; };
    const std::vector<MotionFrame> frames{frameAt(0, 0), frameAt(3, -3), frameAt(10, 7)};
    struct Case {
        int64_t index;
        double fraction;
        Vec3 root;
    } cases[] = {
        {0, 0, {0, 0, 0}},        // nothing played yet
        {0, 0.5, {1, -1, 0}},     // 1.5 and -1.5 cut toward zero
        {1, 0.5, {3, 5, 0}},      // 3 + 3.5 gives 6, -3 + 5 gives 2
        {2, 0.5, {0, 0, 0}},      // the last frame has no next one
        {1, -0.5, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v.world->picture.subframeRoot(v.guard(), frames, c.index, c.fraction), c.root) << c.index << " " << c.fraction;
    }
}

TEST(WorldView, TheCaptionIsTheNewestRunningSubtitle) {
    struct Case {
        int64_t now;
        bool subtitles;
        std::optional<int64_t> handle;  // of the event shown
    } cases[] = {
        {99, true, 1},     // only the older one has started
        {100, true, 2},    {129, true, 2},
        {130, true, 1},    // the newer one ended; the older still runs
        {200, true, std::nullopt},
        {120, false, 1},   // speech passed over, the CAPTION shown
        {170, false, std::nullopt},
    };
    for (const Case& c : cases) {
        ViewWorld v;
        v.world->audio.subtitleLog = {SubtitleEvent{50, 1, 7, "CAPTION", 160}, SubtitleEvent{100, 2, 7, "SPEECH", 130}};
        v.world->audio.captionHandles = {1};
        v.world->settings->subtitles = c.subtitles;
        v.vm->tick = c.now;
        const std::optional<SubtitleEvent> event = v.world->picture.captionEvent();
        EXPECT_EQ(event ? std::optional<int64_t>(event->handle) : std::nullopt, c.handle) << c.now;
    }
}

// The screen a redraw shows, first match winning, with stand-ins for what the monitor
// code draws; the caption runs throughout and only the last three screens show it.
TEST(WorldView, TheScreenOfARedrawFollowsItsPriorities) {
    const auto roomOnly = [](ViewWorld& v) {
        Framebuffer room;
        v.world->picture.render(std::optional<std::string>("HALL"), room);
        return room;
    };
    const auto withCaption = [](ViewWorld& v, Framebuffer frame) {
        v.world->picture.drawCaption(frame);
        return frame;
    };
    const auto picture = [](ViewWorld& v) {
        const std::optional<PictureArt> art = v.world->picture.shownPictureArt();
        Framebuffer frame;
        std::copy(art->palette.begin(), art->palette.end(), frame.palette.begin());
        frame.blit(art->frame, 0, 0);
        return frame;
    };
    const auto openOptions = [](ViewWorld& v, const char* page) {
        auto options = std::make_shared<Options>(nullptr, v.world->settings, 1, nullptr, nullptr, nullptr);
        options->closed = false;
        options->screen = page;
        v.world->setOptions(options);
    };
    const auto openMonitor = [](ViewWorld& v) {
        auto screen = std::make_shared<MonitorScreen>("SCREEN", v.game.folder());
        screen->palette = Bytes(768, 3);
        screen->background = CAMFrame{2, 1, 0, 0, Bytes{4, 5}, Bytes{1, 1}};
        v.world->setMonitor(screen);
    };
    const auto monitorPicture = [](ViewWorld&) {
        Framebuffer frame;
        frame.palette.fill(3);
        frame.pixels[0] = 4, frame.pixels[1] = 5;
        return frame;
    };
    struct Case {
        const char* what;
        std::function<void(ViewWorld&)> set;
        std::function<Framebuffer(ViewWorld&)> expected;
    } cases[] = {
        {"options on the credits page over the room",
         [&](ViewWorld& v) { openOptions(v, "credits"); },
         [&](ViewWorld& v) { return withCaption(v, roomOnly(v)); }},
        {"options over a monitor screen",
         [&](ViewWorld& v) { openMonitor(v), openOptions(v, "main"); }, monitorPicture},
        {"options over a shown picture",
         [&](ViewWorld& v) { v.world->shownPicture = "PICTURE", openOptions(v, "main"); }, picture},
        {"a monitor screen over a movie",
         [&](ViewWorld& v) { openMonitor(v), v.world->picture.startFlic("INTRO"); }, monitorPicture},
        {"a movie over a shown picture",
         [&](ViewWorld& v) { v.world->shownPicture = "PICTURE", v.world->picture.startFlic("INTRO"); },
         [&](ViewWorld& v) {
             Framebuffer frame;
             v.world->picture.renderFlic(*v.world->picture.show.flic, frame);
             return withCaption(v, frame);
         }},
        {"a shown picture over the room", [&](ViewWorld& v) { v.world->shownPicture = "PICTURE"; },
         [&](ViewWorld& v) { return withCaption(v, picture(v)); }},
        {"an unreadable picture leaves the room", [&](ViewWorld& v) { v.world->shownPicture = "MISSING"; },
         [&](ViewWorld& v) { return withCaption(v, roomOnly(v)); }},
        {"the room", [](ViewWorld&) {}, [&](ViewWorld& v) { return withCaption(v, roomOnly(v)); }},
    };
    for (const Case& c : cases) {
        ViewWorld v;
        v.world->audio.subtitleLog = {SubtitleEvent{0, 1, 7, "AA", 1000}};
        c.set(v);
        const Framebuffer expected = c.expected(v);
        EXPECT_EQ(v.presentation(), expected) << c.what;
    }
}

TEST(WorldView, TheHighResolutionScreenFollowsTheSamePriorities) {
    test::TempDir temp;
    HiResPack pack(temp.path(), 2);
    const auto picture = [](ViewWorld& v) { return HiResFrame(v.presentation(), 2); };
    struct Case {
        const char* what;
        bool caption;
        std::function<void(ViewWorld&)> set;
        std::optional<std::function<HiResFrame(ViewWorld&)>> expected;  // none: no picture
    } cases[] = {
        {"the credits page", true,
         [](ViewWorld& v) {
             auto options = std::make_shared<Options>(nullptr, v.world->settings, 1, nullptr, nullptr, nullptr);
             options->closed = false;
             options->screen = "credits";
             v.world->setOptions(options);
         },
         std::nullopt},
        {"a movie without a caption", false, [](ViewWorld& v) { v.world->picture.startFlic("INTRO"); }, std::nullopt},
        {"a movie with a caption", true, [](ViewWorld& v) { v.world->picture.startFlic("INTRO"); }, picture},
        {"a picture without pack art, with its caption", true,
         [](ViewWorld& v) { v.world->shownPicture = "PICTURE"; }, picture},
        {"the room with its caption (no figure)", true,
         [](ViewWorld& v) { v.guard().viewCams = std::vector<std::string>{}; }, picture},
        {"a level without cameras", true,
         [](ViewWorld& v) {
             v.world->data.cameras.clear();
             v.world->data.cameraOrder.clear();
             v.world->camera.reset();
             v.world->defaultCamera.reset();
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        ViewWorld v;
        if (c.caption) v.world->audio.subtitleLog = {SubtitleEvent{0, 1, 7, "AA", 1000}};
        c.set(v);
        const Framebuffer indexed = v.presentation();
        const std::optional<HiResFrame> actual = v.world->picture.hiResFrame(indexed, pack);
        if (!c.expected) {
            EXPECT_FALSE(actual) << c.what;
        } else {
            ASSERT_TRUE(actual) << c.what;
            EXPECT_EQ(*actual, (*c.expected)(v)) << c.what;
        }
    }
}

}  // namespace
}  // namespace quorvane
