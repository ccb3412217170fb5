/*
 * Builds FLC movies in memory, runs them through FlicDecoder and compares pictures, palettes,
 * frame index and exact failure messages with expected values. Constructing a decoder checks the
 * header and indexes the frames; sub-chunks are decoded later, one frame per advance() or
 * nextFrame(). Frames change the picture and palette left by the frame before, so they have to be
 * decoded in order. Generated movies are also checked against the writer's own input, against
 * ffmpeg, and with advance() and nextFrame() side by side, before damaged copies are tried.
 */
#include "core/formats/Flic.h"

#include <gtest/gtest.h>

#include "support/Failure.h"

#include <memory>
#include <random>

#include "support/FLCWriter.h"
#include "support/FlexWriter.h"
#include "support/Fuzz.h"
#include "support/Python.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace FLC = test::FLCWriter;
namespace Type = test::FLCWriter::Type;

using test::formatFailureOf;

// A movie of the given size whose frames hold these sub-chunks.
Bytes movie(int width, int height, const std::vector<std::vector<Bytes>>& frames) {
    std::vector<Bytes> chunks;
    for (const auto& subs : frames) chunks.push_back(FLC::frame(subs));
    return FLC::movie({int(frames.size()), width, height}, chunks);
}

// The picture after decoding every frame; failures propagate.
Bytes lastPicture(const Bytes& data) {
    FlicDecoder decoder(data);
    while (decoder.advance()) {
    }
    return decoder.pixels();
}

std::string frameFailure(int width, int height, std::vector<Bytes> subs) {
    // A frame that decodes gives "no failure" instead of a message, so a case that wrongly
    // succeeds still shows as a mismatch.
    return formatFailureOf([&] { lastPicture(movie(width, height, {subs})); });
}

Bytes chunk(int type, const Bytes& content) { return FLC::chunk(type, content); }

TEST(FlicDecoder, HeaderChecks) {
    struct Case {
        const char* what;
        Bytes data;
        std::string message;
    };
    Bytes fli = movie(4, 4, {});
    // Byte 4 is the low byte of the little-endian signature: 0xAF12 becomes 0xAF11, which marks
    // the older FLI format.
    fli[4] = 0x11;
    // The 127 zero bytes have no signature either, so their message also shows that the length is
    // checked before the signature.
    const std::vector<Case> cases = {
        {"127 bytes", Bytes(127, 0), "FLC header is truncated"},
        {"FLI signature", fli, "not an FLC file"},
        {"width 0", FLC::movie({0, 0, 200}, {}), "invalid FLC dimensions 0x200"},
        {"height 0", FLC::movie({0, 320, 0}, {}), "invalid FLC dimensions 320x0"},
        {"larger than any movie", FLC::movie({1, 65535, 65535}, {FLC::frame({})}), "invalid FLC dimensions 65535x65535"},
        {"16 bits per pixel", FLC::movie({0, 4, 4, 70, 0xAF12, 16}, {}), "FLC is not 8-bit indexed"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatFailureOf([&] { FlicDecoder decoder(c.data); }), c.message) << c.what;
}

TEST(FlicDecoder, IndexesDeclaredFramesSkippingPrefixAndStamp) {
    const Bytes stamp = chunk(Type::postageStamp, Bytes(10, 1));
    const Bytes prefix = chunk(Type::prefix, Bytes(4, 0));
    std::vector<Bytes> chunks{prefix, FLC::frame({}), stamp, FLC::frame({}), FLC::frame({})};
    Bytes data = FLC::movie({2, 8, 2, 1234}, chunks);
    FlicDecoder decoder(data);
    EXPECT_EQ(decoder.width(), 8);
    EXPECT_EQ(decoder.height(), 2);
    EXPECT_EQ(decoder.frameCount(), 2);
    EXPECT_EQ(decoder.speed(), 1234u);
    EXPECT_EQ(decoder.data(), data);
    // The third frame lies after the declared count and is never indexed.
    const int64_t first = 128 + int64_t(prefix.size());
    // Each entry is the file offset and size of a frame chunk. The prefix has 6 + 4 = 10 bytes and
    // the stamp 6 + 10 = 16, so the frames lie at 138 and 138 + 16 + 16 = 170.
    EXPECT_EQ(decoder.frames(), (std::vector<std::pair<int64_t, int64_t>>{{first, 16}, {first + 16 + int64_t(stamp.size()), 16}}));
    EXPECT_EQ(decoder.index(), 0);
    EXPECT_EQ(decoder.pixels(), Bytes(16, 0));
    EXPECT_EQ(decoder.palette(), Bytes(768, 0));
}

TEST(FlicDecoder, IndexFailures) {
    struct Case {
        const char* what;
        Bytes data;
        std::string message;
    };
    std::vector<Bytes> nine(9, FLC::frame({}));
    Bytes tinyChunk = FLC::frame({});
    test::putLE32(tinyChunk, 0, 5);
    Bytes longChunk = FLC::frame({});
    test::putLE32(longChunk, 0, 17);
    Bytes shortFrame = chunk(Type::frame, Bytes(9, 0));
    // A chunk's size includes its 6-byte head, so 5 is too small, and 17 takes the 16-byte frame
    // at 144 one byte past the file. Five left-over bytes cannot hold a head and just end the
    // scan. The short frame has 6 + 9 = 15 bytes.
    const std::vector<Case> cases = {
        {"nine of ten", FLC::movie({10, 4, 4}, nine), "FLC declares 10 frames but contains 9"},
        {"a short tail is not a chunk", FLC::movie({1, 4, 4}, {Bytes(5, 0)}), "FLC declares 1 frames but contains 0"},
        {"size 5", FLC::movie({1, 4, 4}, {tinyChunk}), "invalid FLC chunk at 128"},
        {"past the file", FLC::movie({2, 4, 4}, {FLC::frame({}), longChunk}), "invalid FLC chunk at 144"},
        {"frame below 16 bytes", FLC::movie({1, 4, 4}, {shortFrame}), "truncated FLC frame at 128"},
        {"unknown top-level chunk", FLC::movie({1, 4, 4}, {chunk(0xF1FB, {})}), "unexpected FLC top-level chunk 0xf1fb"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatFailureOf([&] { FlicDecoder decoder(c.data); }), c.message) << c.what;
}

TEST(FlicDecoder, FramesCarryOverAndEnd) {
    const Bytes picture{1, 2, 3, 4, 5, 6, 7, 8};
    // The packet skips colours 0 and 1 and sets colour 2, which lies at palette bytes 6 to 8.
    const Bytes colours = FLC::palette({{2, {10, 20, 30}}});
    FlicDecoder decoder(movie(4, 2, {{chunk(Type::fliCopy, picture), chunk(Type::color256, colours)}, {}}));
    const auto first = decoder.nextFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixels, picture);
    EXPECT_EQ(Bytes(first->palette.begin() + 6, first->palette.begin() + 9), (Bytes{10, 20, 30}));
    EXPECT_EQ(decoder.index(), 1);
    const auto second = decoder.nextFrame();  // no sub-chunks: the same picture and palette
    EXPECT_EQ(second, first);
    EXPECT_EQ(decoder.nextFrame(), std::nullopt);
    EXPECT_EQ(decoder.nextFrame(), std::nullopt);
    EXPECT_EQ(decoder.index(), 2);
    EXPECT_EQ(decoder.pixels(), picture);
}

TEST(FlicDecoder, FailedFrameKeepsItsIndex) {
    // The index moves on only after a whole frame, but sub-chunks are applied one by one, so a
    // failure can leave the picture partly updated. Type 99 is 0x63.
    FlicDecoder decoder(movie(2, 1, {{chunk(Type::fliCopy, {1, 2}), chunk(99, {})}}));
    EXPECT_EQ(formatFailureOf([&] { decoder.nextFrame(); }), "unsupported FLC chunk 0x63");
    EXPECT_EQ(decoder.index(), 0);
    EXPECT_EQ(decoder.pixels(), (Bytes{1, 2}));  // the chunk before the failure was applied
}

TEST(FlicDecoder, PalettePackets) {
    Bytes ramp;
    for (int i = 0; i < 768; ++i) ramp.push_back(uint8_t(i % 64));
    FlicDecoder full(movie(1, 1, {{chunk(Type::color64, FLC::palette({{0, ramp}}))}}));
    const Bytes palette = full.nextFrame()->palette;
    for (int i = 0; i < 768; ++i) {
        const int v = i % 64;
        // Six bits become eight by repeating the top two at the bottom: 32 gives 128 | 2 = 130 and
        // 63 gives 252 | 3 = 255.
        ASSERT_EQ(palette[size_t(i)], (v << 2) | (v >> 4)) << i;
    }
    EXPECT_EQ(palette[32], 130);  // unlike CAM's 129
    EXPECT_EQ(palette[63], 255);

    // Skips add up: colours 1 and 4 (skip 1, one colour, skip 2, one colour).
    FlicDecoder skips(movie(1, 1, {{chunk(Type::color256, FLC::palette({{1, {200, 201, 202}}, {2, {7, 8, 9}}}))}}));
    // A skip counts from the colour after the last one set: after colour 1 the position is 2, and
    // 2 + 2 = 4 puts the next colour at bytes 12 to 14. color256 values are not scaled, so 200
    // stays 200.
    const Bytes p = skips.nextFrame()->palette;
    EXPECT_EQ(Bytes(p.begin() + 3, p.begin() + 6), (Bytes{200, 201, 202}));
    EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 15), (Bytes{7, 8, 9}));
    EXPECT_EQ(Bytes(p.begin() + 6, p.begin() + 12), Bytes(6, 0));

    // The limit applies to the position reached, not to one packet: here 1 + 256 = 257, and in the
    // next case 200 + 1 + 56 = 257 before the second packet's colour is even set.
    EXPECT_EQ(frameFailure(1, 1, {chunk(Type::color64, FLC::palette({{1, Bytes(768, 1)}}))}), "FLC palette packet exceeds 256 colours");
    EXPECT_EQ(frameFailure(1, 1, {chunk(Type::color256, FLC::palette({{200, Bytes(3, 1)}, {56, Bytes(3, 1)}}))}),
              "FLC palette packet exceeds 256 colours");
}

TEST(FlicDecoder, WholePictureChunks) {
    struct Case {
        const char* what;
        std::vector<Bytes> subs;
        Bytes picture;
    };
    const Bytes full{1, 2, 3, 4, 5, 6};
    const std::vector<Case> cases = {
        {"copy", {chunk(Type::fliCopy, full)}, full},
        {"short copy leaves the rest black", {chunk(Type::fliCopy, full), chunk(Type::fliCopy, {9, 9})}, {9, 9, 0, 0, 0, 0}},
        {"black", {chunk(Type::fliCopy, full), chunk(Type::black, {})}, Bytes(6, 0)},
        {"byte run: runs and literals, packet counts ignored", {chunk(Type::byteRun, {77, 2, 5, 0xFF, 6, 9, 0xFD, 1, 2, 3})}, {5, 5, 6, 1, 2, 3}},
        {"postage stamp ignored", {chunk(Type::fliCopy, full), chunk(Type::postageStamp, {1, 2, 3})}, full},
    };
    for (const Case& c : cases) EXPECT_EQ(lastPicture(movie(3, 2, {c.subs})), c.picture) << c.what;
}

TEST(FlicDecoder, LineDeltas) {
    struct Case {
        const char* what;
        int width;
        int height;
        Bytes lc;   // DELTA_FLI content, empty for none
        Bytes ss2;  // DELTA_FLC content, empty for none
        Bytes picture;
    };
    const std::vector<Case> cases = {
        {"LC literal and run on lines 1 and 2", 4, 3, {1, 0, 2, 0, 2, 1, 2, 7, 8, 0, 0xFF, 3, 1, 2, 0xFE, 9}, {},
         {0, 0, 0, 0, 0, 7, 8, 3, 0, 0, 9, 9}},
        {"LC run of length 0 from a count of 0", 2, 1, {0, 0, 1, 0, 1, 1, 0}, {}, {0, 0}},
        {"SS2 literal pairs and a repeated pair", 6, 2, {}, {2, 0, 1, 0, 2, 1, 1, 2, 1, 0, 0, 0xFE, 4, 5},
         {0, 0, 1, 2, 0, 0, 4, 5, 4, 5, 0, 0}},
        {"SS2 line skip 0xFFFE", 2, 4, {}, {1, 0, 0xFE, 0xFF, 1, 0, 0, 1, 3, 4}, {0, 0, 0, 0, 3, 4, 0, 0}},
        {"SS2 last pixel then a line with no packets", 4, 2, {}, {1, 0, 0xFF, 0xFF, 0x12, 0x80, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0x12}},
    };
    // SS2 counts are in pixel pairs, so 0xFE = -2 writes 4, 5 twice. The word 0xFFFE = -2 moves
    // down two lines without using up the line count, and 0x8012 puts its low byte 0x12 into the
    // line's last pixel; a packet count, possibly 0, still follows.
    for (const Case& c : cases) {
        std::vector<Bytes> subs;
        if (!c.lc.empty()) subs.push_back(chunk(Type::deltaFLI, c.lc));
        if (!c.ss2.empty()) subs.push_back(chunk(Type::deltaFLC, c.ss2));
        EXPECT_EQ(lastPicture(movie(c.width, c.height, {subs})), c.picture) << c.what;
    }
    // A last-pixel word with low byte 0x12 on line 3 of a 320-wide movie.
    const Bytes picture = lastPicture(movie(320, 4, {{chunk(Type::deltaFLC, {1, 0, 0xFD, 0xFF, 0x12, 0x80, 0, 0})}}));
    EXPECT_EQ(picture[3 * 320 + 319], 0x12);
    EXPECT_EQ(std::count(picture.begin(), picture.end(), 0), 320 * 4 - 1);
}

TEST(FlicDecoder, ChunkFailures) {
    // Rows are 4 pixels wide, so an SS2 literal after skip 3 would end at 3 + 2 = 5, an SS2 repeat
    // after skip 2 at 2 + 4 = 6, and an LC run of 0xFD = -3 after skip 2 at 5.
    struct Case {
        const char* what;
        int type;
        Bytes content;
        std::string message;
    };
    // Sub-chunk content starts at 128 + 16 + 6 = 150 in these one-frame movies of 4 x 2.
    const std::vector<Case> cases = {
        {"unsupported type", 5, {}, "unsupported FLC chunk 0x5"},
        {"palette count missing", Type::color256, {1}, "truncated FLC chunk at 150, ending at 151"},
        {"palette colour missing", Type::color64, {1, 0, 0, 1, 5, 5}, "truncated FLC chunk at 156, ending at 156"},
        {"SS2 last pixel below the frame", Type::deltaFLC, {1, 0, 0xFE, 0xFF, 0x01, 0x80}, "FLC SS2 last pixel exceeds frame"},
        {"SS2 skip past the frame", Type::deltaFLC, {1, 0, 0xFD, 0xFF}, "FLC SS2 line skip exceeds frame"},
        {"SS2 line at the height", Type::deltaFLC, {1, 0, 0xFE, 0xFF, 0, 0}, "FLC SS2 line exceeds frame"},
        {"SS2 literal past the width", Type::deltaFLC, {1, 0, 1, 0, 3, 1, 5, 5}, "truncated FLC SS2 literal"},
        {"SS2 literal past the chunk", Type::deltaFLC, {1, 0, 1, 0, 0, 2, 5, 5, 5}, "truncated FLC SS2 literal"},
        {"SS2 repeat past the width", Type::deltaFLC, {1, 0, 1, 0, 2, 0xFE, 5, 5}, "FLC SS2 repeat exceeds line"},
        {"SS2 lines missing", Type::deltaFLC, {2, 0, 0, 0}, "truncated FLC chunk at 154, ending at 154"},
        {"LC lines below the frame", Type::deltaFLI, {1, 0, 2, 0}, "FLC LC lines exceed frame"},
        {"LC literal past the width", Type::deltaFLI, {0, 0, 1, 0, 1, 3, 2, 1, 1}, "truncated FLC LC literal"},
        {"LC literal past the chunk", Type::deltaFLI, {0, 0, 1, 0, 1, 0, 3, 1, 1}, "truncated FLC LC literal"},
        {"LC run past the width", Type::deltaFLI, {0, 0, 1, 0, 1, 2, 0xFD, 7}, "FLC run exceeds line"},
        {"LC run value missing", Type::deltaFLI, {0, 0, 1, 0, 1, 0, 0xFF}, "truncated FLC chunk at 157, ending at 157"},
        {"BRUN run past the width", Type::byteRun, {1, 3, 1, 2, 2}, "FLC run exceeds line"},
        {"BRUN zero-length run", Type::byteRun, {1, 0}, "zero-length FLC BRUN run"},
        {"BRUN literal past the width", Type::byteRun, {1, 0xFB, 1, 2, 3, 4, 5}, "truncated FLC BRUN literal"},
        {"BRUN literal past the chunk", Type::byteRun, {1, 0xFC, 1, 2, 3}, "truncated FLC BRUN literal"},
        {"BRUN second line missing", Type::byteRun, {1, 4, 1}, "truncated FLC chunk at 153, ending at 153"},
    };
    for (const Case& c : cases) EXPECT_EQ(frameFailure(4, 2, {chunk(c.type, c.content)}), c.message) << c.what;
}

TEST(FlicDecoder, SubChunkHeadFailures) {
    Bytes small = chunk(Type::black, {});
    test::putLE32(small, 0, 5);
    Bytes large = chunk(Type::black, {});
    test::putLE32(large, 0, 7);
    Bytes twoDeclared = FLC::frame({chunk(Type::black, {})});
    // Byte 6 is the low byte of the frame's sub-chunk count, which now promises a second chunk
    // that is not there.
    twoDeclared[6] = 2;
    EXPECT_EQ(frameFailure(2, 2, {small}), "invalid FLC frame chunk");
    EXPECT_EQ(frameFailure(2, 2, {large}), "invalid FLC frame chunk");
    EXPECT_EQ(formatFailureOf([&] { lastPicture(FLC::movie({1, 2, 2}, {twoDeclared})); }), "truncated FLC frame chunk");
}

TEST(FlicDecoder, WritersRoundTripThroughTheDecoder) {
    // Every encoder of the writer reproduces its picture, so the movies compared with
    // ffmpeg below hold what they are meant to.
    std::mt19937 random(3);
    for (int trial = 0; trial < 40; ++trial) {
        // Widths are even, 2 to 400, which suits SS2 and its pixel pairs; above 255 a single skip
        // byte no longer spans a line.
        const int width = 2 * (1 + int(random() % 200));
        const int height = 1 + int(random() % 6);
        const size_t n = size_t(width) * size_t(height);
        Bytes a(n), b(n);
        for (size_t i = 0; i < n; ++i) {
            // Nine equal pixels in a row broken by noise give the encoders both runs and literals;
            // b changes only some pixels, which leaves gaps to skip.
            a[i] = uint8_t(random() % 4 == 0 ? random() : i / 9);
            b[i] = random() % 3 == 0 ? uint8_t(random() % 5) : a[i];
        }
        // The deltas lead from a to b and back, so each is right only on top of the picture before
        // it.
        const std::vector<std::vector<Bytes>> frames{
            {FLC::chunk(Type::byteRun, FLC::encodeByteRun(a, width, height))},
            {FLC::chunk(Type::deltaFLI, FLC::encodeDeltaFLI(a, b, width, height))},
            {FLC::chunk(Type::deltaFLC, FLC::encodeDeltaFLC(b, a, width, height))},
        };
        FlicDecoder decoder(movie(width, height, frames));
        EXPECT_EQ(decoder.nextFrame()->pixels, a) << trial;
        EXPECT_EQ(decoder.nextFrame()->pixels, b) << trial;
        EXPECT_EQ(decoder.nextFrame()->pixels, a) << trial;
    }
}

// ffmpeg's FLIC decoder is an independent reference: it decodes the same movies to RGB
// frames, which must equal our pictures seen through our palettes.
TEST(FlicDecoder, MatchesFFmpegFrameByFrame) {
    struct Case {
        int width;
        int height;
        int frames;
        uint32_t seed;
    };
    for (const Case& c : {Case{64, 40, 30, 11}, Case{320, 200, 12, 12}}) {
        const Bytes data = FLC::everyChunkMovie(c.width, c.height, c.frames, c.seed);
        const test::TempDir temp;
        const auto file = temp.write("movie.flc", data);
        // With passthrough ffmpeg neither repeats nor drops frames to hold a rate, so picture f
        // starts at f * frameBytes in the output.
        const std::string rgb = test::runCommand("ffmpeg -nostdin -v error -i '" + file.string() +
                                                 "' -f rawvideo -pix_fmt rgb24 -fps_mode passthrough -");
        const size_t frameBytes = size_t(c.width) * size_t(c.height) * 3;
        ASSERT_EQ(rgb.size(), frameBytes * size_t(c.frames)) << c.width << "x" << c.height;
        FlicDecoder decoder(data);
        for (int f = 0; f < c.frames; ++f) {
            ASSERT_TRUE(decoder.advance());
            const Bytes& pixels = decoder.pixels();
            const Bytes& palette = decoder.palette();
            std::string ours(frameBytes, '\0');
            for (size_t i = 0; i < pixels.size(); ++i) {
                // A pixel is the number of a 3-byte palette entry: pixel 2 takes palette bytes 6
                // to 8.
                for (size_t k = 0; k < 3; ++k) ours[3 * i + k] = char(palette[3 * pixels[i] + k]);
            }
            ASSERT_EQ(ours, rgb.substr(size_t(f) * frameBytes, frameBytes)) << c.width << "x" << c.height << " frame " << f;
        }
    }
}

// Decoding in place and decoding with copies give the same frames; a decoder over
// shared bytes reads them where they are.
TEST(FlicDecoder, InPlaceFramesEqualCopiedFrames) {
    const auto data = std::make_shared<const Bytes>(FLC::everyChunkMovie(40, 24, 20, 9));
    FlicDecoder copies(*data);
    FlicDecoder inPlace(data);
    EXPECT_EQ(inPlace.data().data(), data->data());
    while (const auto frame = copies.nextFrame()) {
        ASSERT_TRUE(inPlace.advance());
        EXPECT_EQ(inPlace.pixels(), frame->pixels) << copies.index();
        EXPECT_EQ(inPlace.palette(), frame->palette) << copies.index();
        EXPECT_EQ(inPlace.index(), copies.index());
    }
    // Held by value, so the check after the extra advance() compares with the picture from before
    // it.
    const Bytes last = inPlace.pixels();
    EXPECT_FALSE(inPlace.advance());
    EXPECT_EQ(inPlace.index(), 20);
    EXPECT_EQ(inPlace.pixels(), last);
    EXPECT_EQ(formatFailureOf([] { FlicDecoder none(std::shared_ptr<const Bytes>{}); }), "FLC header is truncated");
}

TEST(FlicDecoder, DamagedMoviesGiveFormatErrorsOnly) {
    const Bytes data = FLC::everyChunkMovie(16, 6, 8, 5);
    auto decodeAll = [](ByteView bytes) { lastPicture(Bytes(bytes.begin(), bytes.end())); };
    // The undamaged movie has to decode to its end first, or the damaged copies could fail for
    // reasons unrelated to their damage.
    EXPECT_EQ(formatFailureOf([&] { decodeAll(data); }), "no failure");
    test::checkTruncations(data, decodeAll);
    test::checkRandomBytes(data, decodeAll, 300, 512, 4);
}

}  // namespace
}  // namespace quorvane
