// The motion event reader on written motion files: lists in file order, clamped to
// their chunk, short chunks skipped, and every truncation a FormatError or a clamp.
#include "core/combat/MotionEvents.h"

#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "support/BodyWriter.h"
#include "support/IFFWriter.h"

namespace quorvane {
namespace {

using test::BodyWriter::MotionPlan;
namespace IFFWriter = test::IFFWriter;

// One all-zero frame with one limb is enough of a body here, since these tests look at the name
// and the codes alone.
MotionPlan plan(std::string name, std::vector<uint8_t> codes) {
    MotionPlan p;
    p.name = std::move(name);
    p.codes = std::move(codes);
    p.limbCount = 1;
    p.frames = {MotionFrame{{0, 0, 0}, {0, 0, 0}, {{0, 0, 0}}}};
    return p;
}

// A head chunk of `size` bytes naming `name` with the count `count` and bytes 32 on
// counting up from 1.
Bytes head(const std::string& name, size_t size, uint16_t count) {
    Bytes out(size, 0);
    for (size_t i = 0; i < name.size() && i < size; ++i) out[i] = uint8_t(name[i]);
    // Both count bytes must fit, so a chunk of 29 bytes gets none. The low byte comes first: 500
    // is stored as 244, 1.
    if (size > 29) {
        out[28] = uint8_t(count);
        out[29] = uint8_t(count >> 8);
    }
    for (size_t i = 32; i < size; ++i) out[i] = uint8_t(i - 31);
    return out;
}

TEST(MotionEvents, ReadsTheListOfEveryMotionInFileOrder) {
    const Bytes file = test::BodyWriter::motionFile(
        {plan("stand", {254}), plan("Swing", {238, 239, 1, 240, 2, 254, 249}), plan("QUIET", {})});
    const std::vector<MotionEventList> lists = MotionEvents::read(file);
    // Names come back in upper case, frame marks stay in the raw list, and a motion without codes
    // still has its entry.
    EXPECT_EQ(lists, (std::vector<MotionEventList>{{"STAND", {254}},
                                                   {"SWING", {238, 239, 1, 240, 2, 254, 249}},
                                                   {"QUIET", {}}}));
}

TEST(MotionEvents, ChunksAreClampedOrSkipped) {
    struct Case {
        const char* what;
        std::vector<Bytes> children;
        std::vector<MotionEventList> lists;
    };
    const Bytes pose = IFFWriter::chunk("POSE", Bytes(18, 0));
    // A HEAD counts only together with the chunk after it, so the trailing D gives no list. Codes
    // start at byte 32: a 40-byte chunk has room for 8, which is where a count of 500 stops. At 30
    // bytes the count can be read but no code fits, giving an empty list rather than none. The
    // name field ends after 16 characters, and upper-casing may lengthen a name, as \xdf becomes
    // SS. That literal is split because the e would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"count within the chunk", {IFFWriter::chunk("HEAD", head("A", 40, 3)), pose}, {{"A", {1, 2, 3}}}},
        {"count past the chunk", {IFFWriter::chunk("HEAD", head("A", 40, 500)), pose}, {{"A", {1, 2, 3, 4, 5, 6, 7, 8}}}},
        {"30 bytes: a count and no room", {IFFWriter::chunk("HEAD", head("B", 30, 9)), pose}, {{"B", {}}}},
        {"29 bytes: skipped", {IFFWriter::chunk("HEAD", head("C", 29, 0)), pose}, {}},
        {"unpaired last child", {IFFWriter::chunk("HEAD", head("A", 40, 1)), pose,
                                 IFFWriter::chunk("HEAD", head("D", 40, 1))},
         {{"A", {1}}}},
        {"a 16-character name", {IFFWriter::chunk("HEAD", head("ABCDEFGHIJKLMNOPQ", 40, 0)), pose},
         {{"ABCDEFGHIJKLMNOP", {}}}},
        {"latin-1 name", {IFFWriter::chunk("HEAD", head("stra\xdf" "e", 40, 0)), pose}, {{"STRASSE", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MotionEvents::read(IFFWriter::form("MTN ", c.children)), c.lists);
    }
}

TEST(MotionEvents, FilesThatAreNotIFFFail) {
    const Bytes notForm = IFFWriter::chunk("HEAD", head("A", 40, 1));
    for (const Bytes& bytes : {Bytes{}, Bytes{'F', 'O', 'R'}, notForm}) {
        EXPECT_THROW(MotionEvents::read(bytes), FormatError);
    }
    // A read that did not throw would pass this block silently; the EXPECT_THROW above already
    // covers notForm for that.
    try {
        MotionEvents::read(notForm);
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "motion file is not an IFF FORM");
    }
}

TEST(MotionEvents, EveryTruncationFailsOrClamps) {
    const Bytes file = test::BodyWriter::motionFile(
        {plan("ONE", {238, 1, 252, 2, 254}), plan("TWO", {239, 240, 1, 249, 250, 251, 253})});
    // The cuts run from the empty file to the whole one. Either outcome is accepted, a FormatError
    // or lists within the bound, but another exception type fails the test.
    for (size_t n = 0; n <= file.size(); ++n) {
        const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(n));
        try {
            for (const MotionEventList& list : MotionEvents::read(cut)) EXPECT_LE(list.bytes.size(), 44u);
        } catch (const FormatError&) {
        }
    }
}

TEST(MotionEvents, DecodeCountsFrameMarksBeforeEachEvent) {
    // A mark adds one to the frame whatever its value: 1, 2 and 223 lead to frames 1, 2 and 3. The
    // event 224 directly after 223 shows where marks end, and 254 and 255 give neither an event
    // nor a frame.
    EXPECT_EQ(MotionEvents::decode(Bytes{238, 239, 1, 240, 2, 254, 255, 249, 223, 224, 253}),
              (std::vector<MotionEventCode>{{0, 238}, {0, 239}, {1, 240}, {2, 249}, {3, 224}, {3, 253}}));
    EXPECT_TRUE(MotionEvents::decode(Bytes{}).empty());
}

TEST(MotionEvents, SoundCues) {
    const std::pair<uint8_t, int> cues[] = {{249, 4}, {250, 3}, {251, 2}, {252, 1}, {253, 1},
                                            {248, 0}, {254, 0}, {238, 0}, {1, 0}};
    // The cast makes a failure print the code as a number instead of a character.
    for (const auto& [code, cue] : cues) EXPECT_EQ(MotionEvents::cue(code), cue) << int(code);
}

}  // namespace
}  // namespace quorvane
