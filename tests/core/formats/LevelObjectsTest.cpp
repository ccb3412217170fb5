/*
 * Builds small level files in memory, loads them with LevelObjects::load and compares the
 * resulting list with what was written. The records come from the Records helpers, LevelWriter
 * wraps them in a container, and load returns one object per record except the version record, in
 * file order. A record whose tag is exactly CAMR gets the camera fields, while other tags get a
 * second point when the record is long enough for it. Bad input surfaces as a FormatError, whose
 * text failureOf turns into a string that a table of cases can compare.
 */
#include "core/formats/LevelObjects.h"

#include <gtest/gtest.h>

#include "support/Fuzz.h"
#include "support/IFFWriter.h"
#include "support/LevelWriter.h"

namespace quorvane {
namespace {

using test::LevelWriter;
namespace Records = test::LevelRecords;
namespace IFFWriter = test::IFFWriter;

// Only FormatError is turned into text. Another kind of exception leaves this helper and fails the
// calling test, so a wrong error type cannot pass for an expected message.
std::string failureOf(ByteView data) {
    try {
        LevelObjects::load(data);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

TEST(LevelObjects, CameraRecordFields) {
    Records::Camera camera;
    camera.name = "Hall1";
    // 70000 does not fit in 16 bits, so this position reads back correctly only if coordinates are
    // taken as 32-bit values.
    camera.pos = {-5, 70000, 3};
    // 200 is above 127, so a flag read as a signed byte would come back as -56.
    camera.flag = 200;
    camera.rotation = {256, 0, 0, 0, -256, 1, 2, 3, -4};
    camera.vec = {7, -8, 9};
    camera.extra = {45, -1, 9000, 100, 0xFFFF, 0x7FFF};
    const auto objects = LevelObjects::load(LevelWriter().camera(camera).build());
    ASSERT_EQ(objects.size(), 1u);
    const LevelObject& o = objects[0];
    EXPECT_EQ(o.tag, "CAMR");
    EXPECT_EQ(o.name, "Hall1");
    EXPECT_EQ(o.pos, (std::array<int32_t, 3>{-5, 70000, 3}));
    // The raw bytes are the whole record as written, kept beside the decoded fields.
    EXPECT_EQ(o.raw, camera.build());
    EXPECT_EQ(o.flag, 200);
    EXPECT_EQ(o.rotation, (std::vector<int32_t>{256, 0, 0, 0, -256, 1, 2, 3, -4}));
    EXPECT_EQ(o.vec, (std::array<int32_t, 3>{7, -8, 9}));
    EXPECT_EQ(o.extra, (std::vector<int32_t>{45, -1, 9000, 100, -1, 0x7FFF}));  // 16-bit values sign-extended
    EXPECT_EQ(o.pos2, std::nullopt);  // never for cameras, however long the record
}

TEST(LevelObjects, OtherKindsAndTheSecondPoint) {
    Records::Figure figure;
    figure.type = "guard";
    figure.instance = "Guard_1";
    figure.pos = {1, 2, 3};
    LevelWriter level;
    // The second point is three 32-bit values starting at byte 33, so a record needs 33 + 12 = 45
    // bytes to have one. The records of 44 and 45 bytes sit on either side of that limit.
    level.version()
        .add("PHYS", Records::phys("box", {1, 2, 3}, {4, 5, 6}, 1))
        .add("PHYS", Records::base("short", {0, 0, 0}, 44))
        .add("PHYS", Records::base("edge", {0, 0, 0}, 45))
        .add("WAYP", Records::wayp("w1", {-1, -2, -3}))
        .figure(figure)
        .add("camr", Records::base("lower", {0, 0, 0}, 102))  // tags are exact: not a camera
        .add("ZZZZ", Records::base("w1", {9, 9, 9}));
    const auto objects = LevelObjects::load(level.build());
    ASSERT_EQ(objects.size(), 7u);  // VERS left out
    EXPECT_EQ(objects[0].tag, "PHYS");
    EXPECT_EQ(objects[0].pos2, (std::array<int32_t, 3>{4, 5, 6}));
    EXPECT_EQ(objects[0].raw.back(), 1);
    EXPECT_EQ(objects[1].pos2, std::nullopt);
    // At exactly 45 bytes the point is present even though it is all zeros, which keeps "zero"
    // apart from "absent".
    EXPECT_EQ(objects[2].pos2, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(objects[3].name, "w1");
    EXPECT_EQ(objects[3].pos, (std::array<int32_t, 3>{-1, -2, -3}));
    // A figure's second point is read from its instance-name bytes.
    EXPECT_EQ(objects[4].name, "guard");
    // The bytes of "Guard_1" read as little-endian integers: 'G' 'u' 'a' 'r' is 47 75 61 72,
    // giving 0x72617547, and 'd' '_' '1' followed by a zero gives 0x315F64. A figure therefore has
    // a second point that is not a position.
    EXPECT_EQ(objects[4].pos2, (std::array<int32_t, 3>{0x72617547, 0x315F64, 0}));
    EXPECT_EQ(objects[5].tag, "camr");
    EXPECT_EQ(objects[5].rotation, std::nullopt);
    EXPECT_TRUE(objects[5].pos2.has_value());
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i == 5) continue;
        EXPECT_EQ(objects[i].flag, std::nullopt);
        EXPECT_EQ(objects[i].extra, std::nullopt);
    }
    EXPECT_EQ(objects[6].name, "w1");  // same names are kept, in file order
}

TEST(LevelObjects, Names) {
    struct Case {
        const char* what;
        Bytes field;
        std::string name;
    };
    // A name ends at its first zero byte or after nine bytes, so the 'q' behind the zero in the
    // second case is dropped. Latin-1 bytes come out as UTF-8: 0xC9 becomes the two bytes of
    // U+00C9.
    const std::vector<Case> cases = {
        {"nine characters without a terminator", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "ABCDEFGHI"},
        {"two letters and zeros", {'h', 'x', 0, 'q', 0, 0, 0, 0, 0}, "hx"},
        {"Latin-1 bytes", {0xC9, 't', 0xE9, 0, 0, 0, 0, 0, 0}, "\u00c9t\u00e9"},
        {"empty", Bytes(9, 0), ""},
    };
    for (const Case& c : cases) {
        Bytes record = Records::base("", {0, 0, 0});
        // The field is copied over the first nine bytes of a finished record, which bypasses the
        // writer's own handling of names and allows bytes after a terminator.
        std::copy(c.field.begin(), c.field.end(), record.begin());
        const auto objects = LevelObjects::load(LevelWriter().add("WAYP", record).build());
        EXPECT_EQ(objects.at(0).name, c.name) << c.what;
    }
}

TEST(LevelObjects, EmptyLevelsAndTheFirstContainerOnly) {
    EXPECT_TRUE(LevelObjects::load(LevelWriter().build()).empty());
    EXPECT_TRUE(LevelObjects::load(LevelWriter().version().build()).empty());
    const Bytes first = LevelWriter().add("WAYP", Records::wayp("a", {1, 1, 1})).build();
    const Bytes second = LevelWriter().add("WAYP", Records::wayp("b", {2, 2, 2})).build();
    // The two files are joined end to end, each with its own container. Reading stops after the
    // first, so "b" is not an error and does not appear.
    const auto objects = LevelObjects::load(IFFWriter::concat({first, second}));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].name, "a");
}

TEST(LevelObjects, Failures) {
    struct Case {
        const char* what;
        Bytes data;
        std::string message;
    };
    // The last camera value is two bytes at offset 100, so a camera record needs 102 bytes and one
    // of 100 fails on that very read.
    Records::Camera camera;
    camera.size = 100;
    // Offsets and sizes in the messages count from the start of the record, not of the file. After
    // the nine name bytes the coordinates lie at 9, 13 and 17, so a record of 20 bytes yields x
    // and y but fails on z, which would end at 21. With 5 bytes the failure is still reported at
    // 9, because a cut name field is not itself an error.
    const std::vector<Case> cases = {
        {"shorter than a chunk head", Bytes{'F', 'O', 'R', 'M', 0, 0}, "not an IFF FORM"},
        {"a plain chunk first", IFFWriter::chunk("CAMR", Bytes(102, 0)), "not an IFF FORM"},
        {"camera of 100 bytes", LevelWriter().camera(camera).build(), "read of 2 bytes at 100 outside 100-byte buffer"},
        {"camera without its flag", LevelWriter().add("CAMR", Records::base("c", {0, 0, 0}, 33)).build(),
         "read of 1 bytes at 33 outside 33-byte buffer"},
        {"record of 20 bytes", LevelWriter().add("WAYP", Bytes(20, 0)).build(), "read of 4 bytes at 17 outside 20-byte buffer"},
        {"record of 5 bytes", LevelWriter().add("PHYS", Bytes(5, 'x')).build(), "read of 4 bytes at 9 outside 5-byte buffer"},
        {"a short record after good ones", LevelWriter().add("WAYP", Records::wayp("a", {})).add("WAYP", Bytes(12, 0)).build(),
         "read of 4 bytes at 9 outside 12-byte buffer"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.data), c.message) << c.what;
    // A full camera record loads; 102 bytes is enough.
    camera.size = 102;
    EXPECT_EQ(failureOf(LevelWriter().camera(camera).build()), "no failure");
}

TEST(LevelObjects, DamagedFilesGiveFormatErrorsOnly) {
    Records::Figure figure;
    figure.type = "VOD";
    figure.instance = "PLAYER";
    figure.viewCameras = {"C1", "C2"};
    // The sample mixes camera and other records, so damage can land in either layout as well as in
    // the container around them.
    const Bytes data = LevelWriter()
                           .version()
                           .camera({"C1", {1, 2, 3}})
                           .add("PHYS", Records::phys("b", {0, 0, 0}, {9, 9, 9}, 1))
                           .add("IMAG", Records::imag("t", {0, 0, 0}, {5, 5, 5}, 1, "C1"))
                           .figure(figure)
                           .build();
    auto load = [](ByteView bytes) { LevelObjects::load(bytes); };
    test::checkTruncations(data, load);
    test::checkRandomBytes(data, load);
}

}  // namespace
}  // namespace quorvane
