// High-resolution art pack files and their reader: art keys, the image file format
// both ways (and against Python's zlib), the completion marker, the builder's check of
// built images and the reader's cache.
#include "core/picture/HiResPack.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/picture/HDArt.h"
#include "core/picture/PixelPackBuilder.h"
#include "support/Python.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::TempDir;
using test::toBytes;

// Writes the high four bits first, so byte 0x0A becomes "0a". That is the form Python's
// bytes.hex() prints, which lets the tests compare the two texts directly.
std::string hex(ByteView bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Reads two digits at a time and ignores an odd last character. The line feed that Python's print
// puts after the even number of digits is dropped this way, so callers need not trim it.
Bytes unhex(std::string_view text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// A w x h image whose pixels count up and whose mask has holes.
CAMFrame pattern(int w, int h) {
    CAMFrame frame;
    frame.width = w;
    frame.height = h;
    // The pixel value wraps at 256: i = 36 gives 255 and i = 37 gives 6. Every fifth pixel, from
    // the first on, is transparent but still has a colour, so a round trip also shows that colours
    // under the mask are kept. With w or h 0 both arrays stay empty.
    for (int i = 0; i < w * h; ++i) {
        frame.pixels.push_back(uint8_t(i * 7 + 3));
        frame.mask.push_back(i % 5 == 0 ? 0 : 1);
    }
    return frame;
}

Bytes encoded(const CAMFrame& frame) {
    return PixelPackBuilder::encode(frame.width, frame.height, frame.pixels, frame.mask);
}

// Raw DEFLATE through Python's zlib, with `magic`, w and h in front.
Bytes pythonFile(std::string_view magic, int w, int h, ByteView payload) {
    // The -15 asks zlib for a bare stream without its own header and checksum, and '<HH' packs w
    // and h as little-endian 16-bit numbers. Neither size is checked against the payload, which
    // lets the damage tests write headers that disagree with their stream. The result is printed
    // as hex because it comes back as text.
    const std::string script =
        "import sys, zlib, struct\n"
        "data = sys.stdin.buffer.read()\n"
        "c = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
        "out = b'" + std::string(magic) + "' + struct.pack('<HH', " + std::to_string(w) + ", " + std::to_string(h) +
        ") + c.compress(data) + c.flush()\n"
        "print(out.hex())\n";
    return unhex(test::runPython(script, payload));
}

TEST(HDArt, TextureKeysAreFnv1aOfThePixels) {
    struct Case {
        Bytes pixels;
        std::string key;
    };
    // FNV-1a starts from 0x811c9dc5 and, for each byte, XORs it in and then multiplies by
    // 0x01000193. No bytes therefore give the start value itself, and a single zero byte gives one
    // bare multiplication, 0x050c5d1f after wrapping to 32 bits.
    const std::vector<Case> cases{
        {{}, "tex/811c9dc5"},
        {toBytes("abc"), "tex/1a47e90b"},
        {toBytes("a"), "tex/e40c292c"},
        {toBytes("foobar"), "tex/bf9cf968"},
        {Bytes{0}, "tex/050c5d1f"},  // leading zero digits are kept
    };
    for (const Case& c : cases) EXPECT_EQ(HDArt::textureKey(c.pixels), c.key) << hex(c.pixels);
    EXPECT_EQ(HDArt::key(toBytes("abc")), 0x1a47e90bu);

    // Against Python over every byte value, in an order that reaches every bit.
    Bytes all;
    // Since 37 is odd, i * 37 + 11 modulo 256 takes each byte value exactly once: 11, 48, 85 and
    // so on, wrapping at i = 7 to 14.
    for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i * 37 + 11));
    // Python's integers do not wrap, so the script reduces modulo 2**32 after each multiplication
    // to match 32-bit arithmetic. Its print ends with a line feed, which the comparison adds to
    // our key.
    const std::string reference = test::runPython(
        "import sys\nh = 0x811c9dc5\nfor b in sys.stdin.buffer.read():\n    h = ((h ^ b) * 0x01000193) % 2**32\n"
        "print('tex/%08x' % h)\n",
        all);
    EXPECT_EQ(HDArt::textureKey(all) + "\n", reference);
}

TEST(HDArt, NamesFromGameFilesNeverLeaveThePackFolder) {
    struct Case {
        std::string room, entry;
        std::optional<std::string> key;
    };
    // Room and entry must each stay a single path component, so separators of both kinds, control
    // characters, dot names and empty names give no key. The name with a NUL is built with its
    // length, 5, because a plain literal would end at the NUL and become the acceptable name "DO".
    const std::vector<Case> cases{
        {"HALL", "DOOR", "rooms/HALL/DOOR.2"},
        {"cam1", "A.B", "rooms/cam1/A.B.2"},  // the room as the caller gives it
        {"HALL", "Ü", "rooms/HALL/Ü.2"},
        {"HALL", "A.", "rooms/HALL/A..2"},  // ".." only where the frame number follows
        {"HALL", "../../etc", std::nullopt},
        {"HALL", "..", std::nullopt},
        {"HALL", ".", std::nullopt},
        {"HALL", "A..B", std::nullopt},
        {"HALL", "SUB/DOOR", std::nullopt},
        {"HALL", "/abs", std::nullopt},
        {"HALL", "C:\\WIN", std::nullopt},
        {"HALL", std::string("DO\0OR", 5), std::nullopt},
        {"HALL", "DO\nOR", std::nullopt},
        {"HALL", "DO\x1fOR", std::nullopt},
        {"HALL", "DO\x7fOR", std::nullopt},
        {"HALL", "", std::nullopt},
        {"..", "DOOR", std::nullopt},
        {"A/B", "DOOR", std::nullopt},
        {"", "DOOR", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> key = HDArt::roomKey(c.room, c.entry, 2);
        EXPECT_EQ(key, c.key) << c.entry << " in " << c.room;
        // The two checks must agree: what roomKey hands out, isSafeKey has to accept. The key
        // ending in "A..2" matters here, since it holds two dots without being a ".." component.
        if (key) {
            EXPECT_TRUE(HDArt::isSafeKey(*key)) << *key;
        }
    }

    for (const std::string_view good : {"rooms/HALL/DOOR.0", "tex/811c9dc5", "monitors/MAP/MAP.0"}) {
        EXPECT_TRUE(HDArt::isSafeKey(good)) << good;
    }
    // Each of these breaks one rule for a relative path: not empty, no leading or trailing slash,
    // no empty component, no "." or ".." component, no backslash.
    for (const std::string_view bad : {"", "/etc/passwd", "rooms//X.0", "rooms/X.0/", "rooms/../../x", "tex\\..\\x",
                                       "rooms/./X.0"}) {
        EXPECT_FALSE(HDArt::isSafeKey(bad)) << bad;
    }
}

TEST(PackImage, EncodedImagesDecodeToTheSameImage) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {7, 3}, {64, 40}, {0, 5}}) {
        const CAMFrame frame = pattern(w, h);
        const Bytes file = encoded(frame);
        // The header takes 8 bytes: four of magic, two of width, two of height. Even an image
        // without pixels has a DEFLATE stream after it, because an empty stream still needs its
        // end code, so 9 is the least possible size.
        ASSERT_GE(file.size(), 9u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "QVX3");
        const std::optional<CAMFrame> back = HiResPack::decode(file);
        ASSERT_TRUE(back) << w << "x" << h;
        EXPECT_EQ(*back, frame) << w << "x" << h;  // hot spot (0, 0) included
    }
    // Sizes are little-endian; a large plain image compresses to almost nothing.
    const Bytes wide = PixelPackBuilder::encode(1280, 800, Bytes(1280 * 800, 9), Bytes(1280 * 800, 1));
    // 1280 is 0x0500 and 800 is 0x0320, so with the low byte first they are stored as 00 05 and 20
    // 03.
    EXPECT_EQ(Bytes(wide.begin() + 4, wide.begin() + 8), (Bytes{0x00, 0x05, 0x20, 0x03}));
    // The payload is 2 * 1280 * 800 = 2,048,000 bytes in two long runs. DEFLATE can shrink such
    // data about a thousandfold, to some 2,000 bytes, so the limit leaves room for a less thorough
    // compressor.
    EXPECT_LT(wide.size(), 5000u);

    // What we write is plain raw DEFLATE: Python's zlib reads it back.
    const CAMFrame frame = pattern(9, 5);
    const Bytes file = encoded(frame);
    const std::string inflated = test::runPython(
        "import sys, zlib\nd = sys.stdin.buffer.read()\nprint(d[:8].hex(), zlib.decompress(d[8:], -15).hex())\n", file);
    // The stream holds all pixels first and then the whole mask, one byte each, so this 9 x 5
    // image inflates to 45 + 45 = 90 bytes.
    Bytes joined = frame.pixels;
    joined.insert(joined.end(), frame.mask.begin(), frame.mask.end());
    EXPECT_EQ(inflated, hex(ByteView(file).first(8)) + " " + hex(joined) + "\n");
}

TEST(PackImage, EncodeRefusesSizesItCannotStore) {
    // The arrays have the right length here, so only the width can be the reason: 65535 is the
    // largest number the 16-bit field holds, and 65536 would be stored as 0.
    EXPECT_THROW(PixelPackBuilder::encode(65536, 1, Bytes(65536), Bytes(65536)), std::invalid_argument);
    EXPECT_THROW(PixelPackBuilder::encode(-1, 1, {}, {}), std::invalid_argument);
    // Here the size is fine and one array is off by a single byte. Written anyway, the payload
    // would not have the 8 bytes that a 2 x 2 header promises.
    EXPECT_THROW(PixelPackBuilder::encode(2, 2, Bytes(4), Bytes(3)), std::invalid_argument);
    EXPECT_THROW(PixelPackBuilder::encode(2, 2, Bytes(5), Bytes(4)), std::invalid_argument);
}

TEST(PackImage, FilesMadeByPythonsZlibDecode) {
    const CAMFrame frame = pattern(12, 6);
    Bytes payload = frame.pixels;
    payload.insert(payload.end(), frame.mask.begin(), frame.mask.end());
    // Both magics stand in front of the same layout, so one payload must decode to the same image
    // under either.
    for (const std::string_view magic : {"QVX3", "QVX2"}) {
        const std::optional<CAMFrame> back = HiResPack::decode(pythonFile(magic, 12, 6, payload));
        ASSERT_TRUE(back) << magic;
        EXPECT_EQ(*back, frame) << magic;
    }
}

TEST(PackImage, DamagedOrForeignFilesDecodeToNothing) {
    const CAMFrame frame = pattern(6, 4);
    const Bytes good = encoded(frame);
    Bytes payload = frame.pixels;
    payload.insert(payload.end(), frame.mask.begin(), frame.mask.end());
    Bytes longer = payload, shorter = payload;
    longer.push_back(0);
    shorter.pop_back();
    Bytes otherMagic = good;
    otherMagic[3] = '4';
    Bytes garbage = good;
    // The loop starts at 8 to leave the header intact, so the refusal can only come from the
    // stream.
    for (size_t i = 8; i < garbage.size(); ++i) garbage[i] = 0xFF;  // block type 3: no valid stream
    Bytes bigger = good;
    // Byte 4 is the low byte of the width, so 6 becomes 7: the header now asks for 2 * 7 * 4 = 56
    // bytes while the stream inflates to 48.
    bigger[4] = 7;  // the header claims a wider image than the stream holds

    struct Case {
        const char* what;
        Bytes file;
    };
    // The inflated length must match the header exactly, in both directions. The last case claims
    // 2 * 65535 * 65535 bytes, about 8.6 billion and more than 32 bits can count, and still has to
    // end in an empty result, as an exception would fail the test.
    const std::vector<Case> cases{
        {"empty", {}},
        {"8 bytes", Bytes(good.begin(), good.begin() + 8)},
        {"other magic", otherMagic},
        {"lower-case magic", [&] { Bytes b = good; b[0] = 'q'; return b; }()},
        {"stream that does not inflate", garbage},
        {"stream cut short", Bytes(good.begin(), good.end() - 3)},
        {"one byte more", pythonFile("QVX3", 6, 4, longer)},
        {"one byte less", pythonFile("QVX3", 6, 4, shorter)},
        {"header larger than the stream", bigger},
        {"huge header, tiny stream", pythonFile("QVX3", 65535, 65535, payload)},
    };
    for (const Case& c : cases) EXPECT_FALSE(HiResPack::decode(c.file)) << c.what;

    // Bytes after the end of the stream are not part of it.
    Bytes trailing = good;
    // Unlike the "one byte more" case, where the extra byte is inside the compressed data, this
    // one follows the stream's end code and does not change the inflated length.
    trailing.push_back(0x42);
    EXPECT_EQ(HiResPack::decode(trailing), frame);
}

TEST(PackImage, CompletionMarkers) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: no file
        bool complete;
    };
    // The marker is one whole number, at least 3, with blanks around it allowed. 12 shows that the
    // value is compared and not the text, as "12" sorts before "3". The no-break space literal is
    // split because "\xA04" would be read as a single escape. The bytes C0 B3 are an overlong
    // spelling of the digit 3 and must not pass for it.
    const std::vector<Case> cases{
        {"3 and a line feed", "3\n", true},
        {"3 between blanks", "  3 \t\r\n", true},
        {"plus sign", "+3", true},
        {"12", "12\n", true},
        {"no-break spaces", "\xC2\xA0" "4\xE2\x80\x83", true},
        {"largest 64-bit", "9223372036854775807", true},
        {"2", "2\n", false},
        {"minus", "-3", false},
        {"3 and a letter", "3a\n", false},
        {"two numbers", "3 4", false},
        {"sign alone", "+", false},
        {"two signs", "+-3", false},
        {"empty", "", false},
        {"blank", " \n", false},
        {"not UTF-8", "3\xFF\n", false},
        {"overlong UTF-8", "\xC0\xB3", false},
        {"beyond 64 bits", "9223372036854775808", false},
        {"decimal point", "3.0", false},
        {"missing", std::nullopt, false},
    };
    for (const Case& c : cases) {
        TempDir temp;
        if (c.content) temp.write("complete", *c.content);
        EXPECT_EQ(PixelPackBuilder::isComplete(temp.path()), c.complete) << c.what;
    }

    TempDir temp;
    // A folder with the marker's name is not a marker.
    temp.mkdir("folder/complete");
    EXPECT_FALSE(PixelPackBuilder::isComplete(temp.path() / "folder"));
    // The test never creates HD/2x itself, so the builder has to make the folders before the
    // marker can be written.
    const PixelPackBuilder builder(temp.path() / "HD" / "2x");
    EXPECT_FALSE(PixelPackBuilder::isComplete(builder.root()));
    builder.markComplete();
    EXPECT_EQ(test::readFile(builder.root() / "complete"), toBytes("3\n"));
    EXPECT_TRUE(PixelPackBuilder::isComplete(builder.root()));
}

TEST(PackImage, OnlyImagesInTheCurrentFormatCountAsBuilt) {
    TempDir temp;
    const PixelPackBuilder builder(temp.path());
    const Bytes good = encoded(pattern(4, 4));
    // Only the fourth magic byte changes, from 3 to 2, so this is a readable image that the
    // builder must nevertheless make again.
    Bytes previous = good;
    previous[3] = '2';
    struct Case {
        const char* what;
        std::optional<Bytes> file;
        bool built;
    };
    const std::vector<Case> cases{
        {"current format", good, true},
        {"missing", std::nullopt, false},
        {"previous format", previous, false},
        {"empty", Bytes{}, false},
        {"three bytes", Bytes(good.begin(), good.begin() + 3), false},
        {"header only", Bytes(good.begin(), good.begin() + 8), false},
        // Only the header is read: a stream cut short (or spoilt) after it counts as
        // built; the reader then finds no image and enlarges the game's own.
        {"cut short", Bytes(good.begin(), good.end() - 2), true},
        {"header and one byte", Bytes(good.begin(), good.begin() + 9), true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each case gets a room of its own, so no file from an earlier case can answer for a later
        // one.
        const std::string key = "rooms/R" + std::to_string(i) + "/A.0";
        if (cases[i].file) temp.write(key + ".frm", *cases[i].file);
        EXPECT_EQ(builder.exists(key), cases[i].built) << cases[i].what;
    }
    temp.mkdir("rooms/F/A.0.frm");
    EXPECT_FALSE(builder.exists("rooms/F/A.0"));
    // The previous format still reads.
    EXPECT_TRUE(HiResPack::decode(previous));
    // A key that would leave the folder is never looked at.
    temp.write("outside.frm", good);
    // The key resolves to the valid image just written, so a false result can only come from
    // refusing the key itself.
    EXPECT_FALSE(builder.exists("rooms/../outside"));
}

TEST(PackImage, WritesReplaceImagesWholeInsideThePack) {
    TempDir temp;
    const PixelPackBuilder builder(temp.path() / "pack");
    const Bytes first = encoded(pattern(2, 2)), second = encoded(pattern(3, 3));
    builder.write("rooms/HALL/DOOR.0", first);
    builder.write("rooms/HALL/DOOR.0", second);
    EXPECT_EQ(test::readFile(temp.path() / "pack/rooms/HALL/DOOR.0.frm"), second);
    EXPECT_TRUE(builder.exists("rooms/HALL/DOOR.0"));
    // Nothing but the image is left in its folder.
    size_t files = 0;
    // A helper file left beside the image, or a second copy from the second write, would raise the
    // count above 1.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path() / "pack/rooms/HALL")) {
        ++files;
    }
    EXPECT_EQ(files, 1u);

    for (const std::string_view bad : {"../escape", "rooms/..\\..\\x", "/tmp/abs", "rooms/A\nB/C.0"}) {
        EXPECT_THROW(builder.write(bad, first), std::invalid_argument) << bad;
    }
    // Joined to the pack folder, "../escape" would land here, one level above it.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "escape.frm"));

    // A folder in the way of the image makes the write fail, loudly.
    std::filesystem::create_directories(temp.path() / "pack/tex/blocked.frm");
    // The folder sits at the exact path the image needs, and the caller must hear of it through an
    // exception, not find the image silently absent later.
    EXPECT_THROW(builder.write("tex/blocked", first), std::filesystem::filesystem_error);
}

// temp is declared before pack because members are initialised in that order and pack takes its
// path from it. Files are put on disk directly, without the builder, so a test can change them
// behind the reader's back.
class HiResPackCache : public ::testing::Test {
protected:
    TempDir temp;
    HiResPack pack{temp.path(), 2};

    void put(const std::string& key, const CAMFrame& frame) const { temp.write(key + ".frm", encoded(frame)); }
};

TEST_F(HiResPackCache, ImagesAreReadOnceAndKept) {
    put("rooms/HALL/DOOR.0", pattern(4, 2));
    const auto image = pack.frame("rooms/HALL/DOOR.0");
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, pattern(4, 2));
    // Changed on disk, the kept image stays until its room is forgotten.
    put("rooms/HALL/DOOR.0", pattern(2, 2));
    // The file now holds a 2 x 2 image, so getting the 4 x 2 one again shows that the disk was not
    // read a second time.
    EXPECT_EQ(pack.frame("rooms/HALL/DOOR.0"), image);
    // The room is given in lower case while the key has "HALL": forgetting must ignore case, or
    // the old image would stay.
    pack.forgetRoom("hall");
    EXPECT_EQ(*pack.frame("rooms/HALL/DOOR.0"), pattern(2, 2));
    EXPECT_EQ(*image, pattern(4, 2));  // the caller's copy lives on
}

TEST_F(HiResPackCache, MissingImagesAreLookedUpOnceUntilForgotten) {
    // These four lookups happen before their files exist, so the reader remembers each as absent.
    // tex/00000002 is left out on purpose and is found at its first lookup.
    EXPECT_FALSE(pack.frame("rooms/CAM1/A.0"));
    EXPECT_FALSE(pack.frame("rooms/CAM10/A.0"));
    EXPECT_FALSE(pack.frame("monitors/MAP/MAP.0"));
    EXPECT_FALSE(pack.frame("tex/00000001"));
    put("rooms/CAM1/A.0", pattern(1, 1));
    put("rooms/CAM10/A.0", pattern(1, 1));
    put("monitors/MAP/MAP.0", pattern(1, 1));
    put("tex/00000001", pattern(1, 1));
    put("tex/00000002", pattern(1, 1));
    EXPECT_TRUE(pack.frame("tex/00000002"));
    EXPECT_FALSE(pack.frame("rooms/CAM1/A.0"));  // still the remembered absence

    // Forgetting cam1 reads CAM1's images and missing textures again, not CAM10's.
    std::filesystem::remove(temp.path() / "tex/00000002.frm");
    pack.forgetRoom("cam1");
    EXPECT_TRUE(pack.frame("rooms/CAM1/A.0"));
    // "rooms/CAM1" is also the beginning of "rooms/CAM10/A.0", so matching has to include the
    // slash after the room's name.
    EXPECT_FALSE(pack.frame("rooms/CAM10/A.0"));
    EXPECT_TRUE(pack.frame("tex/00000001"));
    EXPECT_TRUE(pack.frame("tex/00000002"));  // found textures are kept
    // Forgetting a room leaves monitor pictures alone; their remembered absence lasts until
    // forgetMonitor names them.
    EXPECT_FALSE(pack.frame("monitors/MAP/MAP.0"));

    pack.forgetMonitor("map");
    EXPECT_TRUE(pack.frame("monitors/MAP/MAP.0"));
}

TEST_F(HiResPackCache, UndecodableAndOutsideFilesGiveNoImage) {
    // The magic is right, so decoding gets as far as the stream. The bytes " not" are read as a
    // size of 28192 x 29807, and the following blank opens a stored block whose length, 0x6564,
    // does not match its complement field, 0x6c66.
    temp.write("rooms/R/BAD.0.frm", toBytes("QVX3 not deflate"));
    temp.write("rooms/R/EMPTY.0.frm", Bytes{});
    temp.mkdir("rooms/R/DIR.0.frm");
    EXPECT_FALSE(pack.frame("rooms/R/BAD.0"));
    EXPECT_FALSE(pack.frame("rooms/R/EMPTY.0"));
    EXPECT_FALSE(pack.frame("rooms/R/DIR.0"));

    // An image outside the pack folder is never reached, whatever the key says.
    HiResPack nested(temp.path() / "pack", 2);
    // This is a valid image one level above the nested pack. All three keys below name it once
    // joined to the pack's path, the last because joining an absolute path replaces the folder in
    // front.
    put("secret", pattern(2, 2));
    EXPECT_FALSE(nested.frame("../secret"));
    EXPECT_FALSE(nested.frame("rooms/../../secret"));
    EXPECT_FALSE(nested.frame(temp.path().string() + "/secret"));
    EXPECT_THROW(HiResPack(temp.path(), 0), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
