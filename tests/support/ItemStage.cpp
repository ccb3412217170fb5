/*
 * Sets up a small game in which figures can hold, pick up and put down items. The free functions
 * write the parts: a holder's body files, box-shaped items, a room picture and a level. Stage puts
 * them all into one synthetic game and then loads the caller's blocks if there are any. After that
 * its methods work on the running world, creating figures by script and items directly, with lying
 * and held both starting from item.
 */
#include "support/ItemStage.h"

#include "support/CAMWriter.h"
#include "support/EORWriter.h"
#include "support/SampleFigure.h"

namespace quorvane::test::ItemStage {

// Three limbs, so each frame in holderMotion carries three angle triples and its limb count is 3;
// all of these change together.
std::vector<Limb> holderLimbs() {
    return {
        Limb{"BODY", -1, {64, 0, 0}, {0, 0, 0}, 200, {0, 0, 0}},
        Limb{"RTHAND", -1, {0, 0, 0}, {0, 0, 0}, handLength, {0, 0, 0}},
        Limb{"LTHAND", -1, {0, 0, 0}, {0, 0, 0}, handLength, {0, 0, 0}},
    };
}

// As no limb turns and the root stays at zero, a motion differs from another only in its name,
// length and whether it loops.
BodyWriter::MotionPlan holderMotion(const std::string& name, int count, bool loops) {
    BodyWriter::MotionPlan plan;
    plan.name = name;
    plan.frameTime = 1;
    if (loops) plan.codes = {254};
    plan.limbCount = 3;
    plan.frames.assign(size_t(count), MotionFrame{{0, 0, 0}, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    return plan;
}

void addHolder(GameFolderBuilder& game, const std::string& type) {
    game.file("BODY/" + type + ".BED", BodyWriter::bed({{"REAL", {type + ".EOR"}},
                                                        {"SKEL", {type + ".SKL"}},
                                                        {"SKIN", {type + ".SKN"}},
                                                        {"LIST", {type + ".MTN"}}}));
    game.file("BODY/" + type + ".EOR", SampleFigure::mesh().build());
    game.file("BODY/" + type + ".SKL", BodyWriter::skeleton(holderLimbs()));
    game.file("BODY/" + type + ".SKN", BodyWriter::skin(std::vector<int>(SampleFigure::links().size(), 0)));
    // STAND loops, while each hand has its own one-shot motion of three frames for picking up and
    // for putting down.
    game.file("BODY/" + type + ".MTN",
              BodyWriter::motionFile({holderMotion("STAND", 2, true), holderMotion("PICK_UP_LTHAND", 3, false),
                                      holderMotion("PICK_UP_RTHAND", 3, false),
                                      holderMotion("PUT_DOWN_LTHAND", 3, false),
                                      holderMotion("PUT_DOWN_RTHAND", 3, false)}));
}

// The box is centred on its origin in x and y and stands on height 0, so half = 100 and height =
// 200 give a cube with sides of 200.
void addBoxItem(GameFolderBuilder& game, const std::string& type, int32_t half, int32_t height, int colour) {
    EORBuilder b;
    b.verts = {{-half, -half, 0},      {half, -half, 0},      {half, half, 0},      {-half, half, 0},
               {-half, -half, height}, {half, -half, height}, {half, half, height}, {-half, half, height}};
    // Corners 0 to 3 go round the bottom and 4 to 7 round the top in the same order, so corner n +
    // 4 lies above corner n. The first two faces are the bottom and the top, the rest the sides.
    const std::vector<std::vector<int>> faces = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (size_t f = 0; f < faces.size(); ++f) {
        // Each face has its own colour index: a box with colour 200 uses 200 to 205, which leaves
        // the key's 210 to 215 distinct.
        const Bytes face = EORRecords::face(2, colour + int(f), faces[f]);
        b.quadFaces.insert(b.quadFaces.end(), face.begin(), face.end());
    }
    game.file("ITEMS/" + type + ".IFF", b.build());
}

Bytes roomPicture() {
    CAMFileWriter picture;
    picture.palette = Bytes(768);
    // The remainder keeps each component between 0 and 63. Entry 1, used for the wall, becomes 37,
    // 13, 23 and entry 2, used for the floor, 10, 26, 46.
    for (size_t i = 0; i < 256; ++i) {
        picture.palette[3 * i] = uint8_t((i * 37) % 64);
        picture.palette[3 * i + 1] = uint8_t((i * 13) % 64);
        picture.palette[3 * i + 2] = uint8_t((i * 23) % 64);
    }
    // A dark wall over a lighter floor.
    CAMFrame frame{320, 200, 0, 0, Bytes(320 * 200), Bytes(320 * 200, 1)};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) frame.pixels[size_t(x + 320 * y)] = uint8_t(y < 100 ? 1 : 2);
    }
    picture.add("CAM1", CAMWriter::image({CAMWriter::encoded(frame)}), 0);
    return picture.build();
}

LevelWriter room() {
    LevelRecords::Camera camera;
    camera.name = "CAM1";
    camera.pos = {0, -6000, 1000};
    // A wall whose surface reflects (bit value 4 of byte 21).
    Bytes mirror = LevelRecords::phys("MIRROR", {-6000, -20000, floorTop}, {-5000, 20000, 20000}, 1);
    mirror[21] = 4;
    LevelWriter level;
    // SPACE begins at floorTop, exactly where the FLOOR slab ends. WALL starts at x = 5000 and the
    // mirror ends at x = -5000, which leaves a gap 10000 wide with the camera and the waypoint
    // between them.
    level.version()
        .camera(camera)
        .add("PHYS", LevelRecords::phys("SPACE", {-20000, -20000, floorTop}, {20000, 20000, 20000}, 0))
        .add("PHYS", LevelRecords::phys("FLOOR", {-20000, -20000, -1000}, {20000, 20000, floorTop}, 1))
        .add("PHYS", LevelRecords::phys("WALL", {5000, -20000, floorTop}, {6000, 20000, 20000}, 1))
        .add("PHYS", mirror)
        .add("WAYP", LevelRecords::wayp("SPOT", {700, 800, 0}));
    return level;
}

Stage::Stage(const std::string& blocks)
    : s([](SyntheticGame& game) {
          addHolder(game.builder);
          addBoxItem(game.builder, "BOX", 100, 200, 200);
          addBoxItem(game.builder, "KEY", 50, 100, 210);
          game.builder.file("ROOMS/CAM1.CAM", roomPicture());
          game.script("FIGURES.SCP", SyntheticGame::figuresScript() + "{ HOLDER\n<EXTENT = 20 20 180>\n}\n");
          game.level("TITLE", room());
      }) {
    if (!blocks.empty()) s.load(blocks);
}

// The figure is made by running a script line and then looked up by name, so the result is null if
// the lookup finds nothing. The name goes into the script between quotes and must not contain one
// itself.
std::shared_ptr<Figure> Stage::holder(const std::string& name, const Vec3& at, double heading) {
    s.run("CREATEFIGURE \"" + std::string(holderType) + "\" \"" + name + "\"\n");
    const std::shared_ptr<Figure> made = s.world->figure(std::optional<std::string>(name));
    if (made) {
        s.world->motion.setPos(*made, at, true);
        made->heading = heading;
    }
    return made;
}

// Adds the item with no place or owner set here; lying and held fill those in.
std::shared_ptr<Item> Stage::item(const std::string& name, const std::string& type) {
    return s.world->addItem(std::make_shared<Item>(name, type, std::nullopt));
}

std::shared_ptr<Item> Stage::lying(const std::string& name, const std::string& type, const Vec3& at) {
    std::shared_ptr<Item> made = item(name, type);
    made->pos = at;
    // An identity matrix leaves the item unrotated, so its box stays aligned with the axes of the
    // room.
    made->matrix = Mat3::identity;
    return made;
}

std::shared_ptr<Item> Stage::held(const std::string& name, const std::string& type, const Figure& owner,
                                  const std::string& slot) {
    std::shared_ptr<Item> made = item(name, type);
    // The link to the holder is the figure's name, not a pointer, so it must match the name the
    // world knows the figure by. The position is left alone.
    made->owner = owner.name;
    made->slot = slot;
    return made;
}

}  // namespace quorvane::test::ItemStage
