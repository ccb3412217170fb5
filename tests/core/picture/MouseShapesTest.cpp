// The pointer shapes read from a synthetic DATA/MOUSE.SHP and drawn with their hot spot
// on a position, clipped at every edge of the screen.
#include "core/picture/MouseShapes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/CraftedData.h"
#include "support/FNTWriter.h"
#include "support/Failure.h"
#include "support/GameFolderBuilder.h"

namespace quorvane {
namespace {

// Three shapes: an arrow with its hot spot at its top-left pixel, a marker with its hot
// spot at its centre, and an hourglass.
Bytes mouseFile() {
    test::FNTWriter shapes;
    // The two sizes differ so that a swap shows: 11 set here as height is read back as boxWidth,
    // and 12 set as maxWidth as boxHeight.
    shapes.height = 11;
    shapes.maxWidth = 12;
    // Zeros are transparent, so of these nine cells only the five coloured ones can change the
    // screen. The last two arguments are the hot spot's x and y.
    shapes.add({{1, 2, 0}, {3, 4, 0}, {5, 0, 0}}, 0, 0);
    shapes.add({{0, 7, 0}, {7, 8, 7}, {0, 7, 0}}, 1, 1);
    shapes.add({{9, 9}, {9, 9}}, 0, 0);
    return shapes.build();
}

// Rows are 320 pixels long, so (1, 2) is index 641. Nothing is checked here: an x of 320 would
// read the start of the next row.
uint8_t at(const Framebuffer& frame, int x, int y) { return frame.pixels[size_t(x + 320 * y)]; }

TEST(MouseShapes, ReadsTheGameFile) {
    test::GameFolderBuilder game;
    game.file("DATA/MOUSE.SHP", mouseFile());
    const MouseShapes shapes(game.folder().read("DATA/MOUSE.SHP"));
    EXPECT_EQ(shapes.boxWidth, 11);
    EXPECT_EQ(shapes.boxHeight, 12);
    ASSERT_EQ(shapes.shapes.size(), 3u);
    EXPECT_EQ(shapes.shapes[MouseShapes::marker].xOrigin, 1);

    // A damaged file fails as the font reader does.
    const Bytes data = mouseFile();
    // The cuts leave an empty file, three bytes, half the file, and all but the last byte.
    for (size_t cut : {size_t(0), size_t(3), data.size() / 2, data.size() - 1}) {
        const Bytes part(data.begin(), data.begin() + long(cut));
        // The expected message is taken from CaptionFont on the same bytes, so the test holds the
        // two readers to the same failure without fixing its wording.
        std::string fontFailure = test::formatFailureOf([&] { CaptionFont font(part); });
        EXPECT_EQ(test::formatFailureOf([&] { MouseShapes s(part); }), fontFailure) << cut;
    }
}

TEST(MouseShapes, CraftedShapesHoldLittleOrAreRefusedByName) {
    // Files of 12 to 21 KB that came to 50 to 110 MB of shapes.
    namespace Crafted = test::CraftedData;
    const struct Case {
        const char* what;
        Bytes file;
        int64_t mostHeld;  // 0: refused
    } cases[] = {
        {"2000 shapes naming one", Crafted::fontOfOneTallGlyph(2000, 1000), 256 << 10},
        {"600 shapes over one block of rows", Crafted::fontOfOverlappingGlyphs(600, 3000, 1), 1 << 20},
        {"25 wide shapes over one block of rows", Crafted::fontOfOverlappingGlyphs(25, 2000, 255), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::GameFolderBuilder game;
        game.file("DATA/MOUSE.SHP", c.file);
        if (c.mostHeld == 0) {
            // The message must start with the file's path, which load can add because it knows
            // which file it reads; the limit in it is 4 MiB.
            EXPECT_EQ(test::formatFailureOf([&] { MouseShapes::load(game.folder()); }),
                      "DATA/MOUSE.SHP: FNT font would hold more than 4194304 bytes");
            continue;
        }
        const MouseShapes shapes = MouseShapes::load(game.folder());
        EXPECT_LE(shapes.heldBytes(), c.mostHeld);
        // The lower bound keeps the check above from passing on a count that leaves out the glyph
        // records themselves.
        EXPECT_GE(shapes.heldBytes(), int64_t(shapes.shapes.size() * sizeof(CaptionFont::Glyph)));
        // They still draw.
        Framebuffer frame;
        shapes.draw(MouseShapes::arrow, 10, 10, frame);
    }
}

// A missing or unreadable file makes load throw, while a readable one with too few shapes loads
// and is reported by problem() instead.
TEST(MouseShapes, TheGameFileIsNamedWithWhatIsWrong) {
    const Bytes whole = mouseFile();
    test::FNTWriter two;
    two.height = 11;
    two.maxWidth = 12;
    two.add({{1}}).add({{2}});
    const struct Case {
        std::string what;
        // With nullopt the file is never written to the game folder.
        std::optional<Bytes> file;
        // Compared as a prefix, so the "missing" case can stop before whatever follows "not found
        // in ".
        std::string failure;  // of load; empty: it loads
        std::string problem;
    } cases[] = {
        {"whole", whole, "", ""},
        {"two shapes", two.build(), "", "DATA/MOUSE.SHP: 2 shapes, of the 3 the pointer uses"},
        {"cut short", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)),
         "DATA/MOUSE.SHP: " + test::formatFailureOf([&] { CaptionFont font(Bytes(whole.begin(), whole.begin() + long(whole.size() / 2))); }),
         ""},
        {"missing", std::nullopt, "DATA/MOUSE.SHP not found in ", ""},
    };
    for (const Case& c : cases) {
        test::GameFolderBuilder game;
        if (c.file) game.file("DATA/MOUSE.SHP", *c.file);
        try {
            const MouseShapes shapes = MouseShapes::load(game.folder());
            EXPECT_EQ(c.failure, "") << c.what;
            EXPECT_EQ(shapes.problem(), c.problem) << c.what;
        } catch (const FormatError& failure) {
            // Needed beside the prefix check below, which an empty expected text would pass
            // whatever the message.
            EXPECT_FALSE(c.failure.empty()) << c.what;
            EXPECT_EQ(std::string(failure.what()).rfind(c.failure, 0), 0u) << c.what << ": " << failure.what();
        }
    }
}

// The arrow at (-1, -1) shows how clipping works: its pixel (1, 1), colour 4, lands on (0, 0), and
// the rest is off the screen or transparent. Shape numbers 3 and -1 lie outside the file's three
// shapes and must draw nothing.
TEST(MouseShapes, DrawsClippedAtEveryEdge) {
    const MouseShapes shapes(mouseFile());
    const struct Case {
        int shape, x, y;
        std::vector<std::array<int, 3>> changed;  // x, y, colour of every changed pixel
    } cases[] = {
        {MouseShapes::arrow, 0, 0, {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}, {0, 2, 5}}},
        {MouseShapes::arrow, 318, 198, {{318, 198, 1}, {319, 198, 2}, {318, 199, 3}, {319, 199, 4}}},
        {MouseShapes::arrow, -1, -1, {{0, 0, 4}}},
        {MouseShapes::arrow, 319, -2, {{319, 0, 5}}},
        {MouseShapes::marker, 0, 0, {{0, 0, 8}, {1, 0, 7}, {0, 1, 7}}},  // hot spot at its centre
        {MouseShapes::marker, 319, 199, {{319, 198, 7}, {318, 199, 7}, {319, 199, 8}}},
        {MouseShapes::hourglass, 5, 7, {{5, 7, 9}, {6, 7, 9}, {5, 8, 9}, {6, 8, 9}}},
        {MouseShapes::hourglass, 320, 0, {}},
        {MouseShapes::hourglass, 0, 200, {}},
        {MouseShapes::hourglass, -2, -2, {}},
        {3, 10, 10, {}},
        {-1, 10, 10, {}},
    };
    for (const Case& c : cases) {
        Framebuffer frame;
        shapes.draw(c.shape, c.x, c.y, frame);
        Framebuffer expected;
        // Expected pixels are laid on a second fresh frame and whole frames compared, so a stray
        // pixel, such as one wrapped to the next row, fails too.
        for (const auto& [x, y, colour] : c.changed) expected.pixels[size_t(x + 320 * y)] = uint8_t(colour);
        EXPECT_EQ(frame.pixels, expected.pixels) << "shape " << c.shape << " at " << c.x << "," << c.y;
    }
    // Colour 0 is transparent.
    Framebuffer frame;
    // No shape uses colour 6, so a transparent cell wrongly written as 0 would show against it.
    frame.pixels.fill(6);
    shapes.draw(MouseShapes::arrow, 0, 0, frame);
    // Both cells are 0 within the arrow's 3 x 3 box: the end of its first row and the middle of
    // its last.
    EXPECT_EQ(at(frame, 2, 0), 6);
    EXPECT_EQ(at(frame, 1, 2), 6);
}

}  // namespace
}  // namespace quorvane
