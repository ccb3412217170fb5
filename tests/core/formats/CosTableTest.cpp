/*
 * Checks reading the cosine table from the executable, judging whether its numbers can be a
 * cosine, and the fixed-point arithmetic built on it. Angles and factors both count in 1/256, so
 * 23040 is 90 degrees and a factor of 256 is one. The table has an entry per quarter degree up to
 * entry 360 for 90 degrees; cos8 and sin8 mirror it over the circle, rot8 turns two matrix rows
 * with them, and rotate8 chains three such turns. Several tests use a table that is no cosine and
 * has a nonzero entry 360, which makes a wrong index or sign easier to see.
 */
#include "core/formats/CosTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/CosTableWriter.h"

namespace quorvane {
namespace {

TEST(CosTable, ReadFromTheExecutableAtItsOffset) {
    // The reader returns this table although cosTableProblem objects to it: reading a table and
    // judging it are separate steps.
    const CosTable distinct = test::distinctCosTable();
    EXPECT_EQ(cosTable(test::exeWithCosTable(distinct)), distinct);  // exactly 1,075,421 bytes
    EXPECT_EQ(cosTable(test::exeWithCosTable(distinct, 2'000'000)), distinct);
    CosTable high{};
    high.fill(255);  // bytes are unsigned
    EXPECT_EQ(cosTable(test::exeWithCosTable(high))[360], 255);
    try {
        // One byte less than the size accepted above, which cuts off the table's end.
        cosTable(test::exeWithCosTable(distinct, 1'075'420));
        ADD_FAILURE() << "a short executable was accepted";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "QUORVANE.EXE too short for the cosine table");
    }
}

// A rise is looked for before the two ends are compared. In the last case entry 1 (110) is also
// below entry 360 (117), yet the rise at entry 2 is what gets reported. A flat table has no rise
// and so reaches the second check.
TEST(CosTable, ATableThatCannotBeACosineIsTold) {
    struct Case {
        std::string what;
        CosTable table;
        std::string problem;
    };
    CosTable rising = test::gameLikeCosTable();
    rising[100] = rising[99] + 1;
    CosTable flat{};
    flat.fill(7);
    CosTable unusedFirst = test::gameLikeCosTable();
    unusedFirst[0] = 3;  // entry 0 is never read
    const std::vector<Case> cases = {
        {"the game's table", test::gameLikeCosTable(), ""},
        {"entry 0 is not looked at", unusedFirst, ""},
        {"zeroed", CosTable{}, "entry 1 (0) is no greater than entry 360"},
        {"flat", flat, "entry 1 (7) is no greater than entry 360"},
        {"rising somewhere", rising, "entry 100 (" + std::to_string(rising[100]) + ") rises above entry 99 (" +
                                         std::to_string(rising[99]) + ")"},
        {"any other numbers", test::distinctCosTable(), "entry 2 (207) rises above entry 1 (110)"},
    };
    for (const Case& c : cases) EXPECT_EQ(cosTableProblem(c.table), c.problem) << c.what;
}

TEST(CosTable, FixedPointProducts) {
    struct Case {
        int64_t m, a, product;
    };
    // The product is divided by 256 and rounded down, also below zero: 3 x 128 = 384 gives 1, but
    // -384 gives -2, not -1. For 2^40 x 2^30 the quotient is 2^62, whose low 32 bits are 0.
    for (const Case& c : {Case{3, 128, 1}, Case{-3, 128, -2}, Case{-1, 1, -1}, Case{255, 255, 254}, Case{256, -7, -7},
                          // the quotient keeps only its low 32 bits
                          Case{256, int64_t(1) << 31, -(int64_t(1) << 31)}, Case{256, (int64_t(1) << 32) + 5, 5},
                          // products beyond 64 bits keep their exact low bits
                          Case{int64_t(1) << 40, int64_t(1) << 30, 0},
                          Case{std::numeric_limits<int64_t>::min(), 3, 0}}) {
        EXPECT_EQ(fixedMul(c.m, c.a), c.product) << c.m << " x " << c.a;
    }
}

TEST(CosTable, CosineAndSineByQuarterDegree) {
    const CosTable t = test::distinctCosTable();
    struct Case {
        int64_t a;
        int32_t cos, sin;
    };
    // The extremes must be reduced to one circle without overflow. 2^63 leaves 32768 when divided
    // by 92160, so big comes down to 32767, quarter-degree 511, and small to -32768, which is
    // quarter-degree 928.
    const int64_t big = std::numeric_limits<int64_t>::max();
    const int64_t small = std::numeric_limits<int64_t>::min();
    // The quarter-degree is the angle divided by 64, rounded down and wrapped at 1,440. Angle
    // 23104 is quarter-degree 361: its cosine is minus entry 720 - 361 = 359 and its sine is entry
    // 361 - 360 = 1. Where the distance to the axis is 0, the result is 256 or -256 and not entry
    // 0.
    const Case cases[] = {
        {0, 256, t[360]},
        {63, 256, t[360]},  // still quarter-degree 0
        {64, t[1], t[359]},
        {22976, t[359], t[1]},
        {23040, -t[360], 256},  // 90 degrees
        {23104, -t[359], t[1]},
        {46016, -t[1], t[359]},
        {46080, -256, -t[360]},  // 180 degrees
        {46081, -256, -t[360]},  // becomes -46,079
        {46144, -t[1], -t[359]},
        {69056, -t[359], -t[1]},
        {69120, t[360], -256},  // 270 degrees
        {69184, t[359], -t[1]},
        {-1, t[1], -t[359]},
        {-64, t[1], -t[359]},  // quarter-degree 1,439 reads 1,440 - 1,439
        {-23040, t[360], -256},
        {-46080, -256, -t[360]},
        {-46081, -t[1], t[359]},  // becomes 46,079
        {5 * 92160 + 64, t[1], t[359]},
        {big, -t[209], t[151]},
        {small, -t[208], -t[152]},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cos8(t, c.a), c.cos) << c.a;
        EXPECT_EQ(sin8(t, c.a), c.sin) << c.a;
    }
}

TEST(CosTable, Rot8SkipsAnglesBelowFiftySix) {
    const CosTable t = test::distinctCosTable();
    const FixedMat start{{{100, -200, 300}, {-7, 11, 13}, {5, 6, 7}}};
    // 55 shares quarter-degree 0 with 56, where the sine is entry 360 and not 0, so the matrix
    // stays unchanged only because rot8 leaves out such small angles.
    for (int64_t a : {0, 55, -55}) {
        FixedMat m = start;
        rot8(t, m, a, 0, 1, 1);
        EXPECT_EQ(m, start) << a;
    }
    // 56 already goes through the table: cos8(56) = 256, sin8(56) = t[360] = 117.
    ASSERT_EQ(t[360], 117);
    FixedMat m = start;
    rot8(t, m, 56, 0, 1, 1);
    // Both rows are computed from the old values: row 1 uses 100, not the new 96. 117 x -7 = -819
    // gives -4 after rounding down, hence 100 - 4 = 96.
    EXPECT_EQ(m, (FixedMat{{{100 + fixedMul(117, -7), -200 + fixedMul(117, 11), 300 + fixedMul(117, 13)},
                            {-7 - fixedMul(117, 100), 11 - fixedMul(117, -200), 13 - fixedMul(117, 300)},
                            {5, 6, 7}}}));
    EXPECT_EQ(m[0], (std::array<int64_t, 3>{96, -195, 305}));
    FixedMat negative = start;
    rot8(t, negative, 56, 1, 2, -1);
    // Direction -1 swaps which row adds and which subtracts. Each product is rounded before it is
    // subtracted: 117 x 5 = 585 gives 2, so -7 becomes -9. Negating the sine first would round
    // -585 down to -3 and give -10.
    EXPECT_EQ(negative, (FixedMat{{{100, -200, 300},
                                   {-7 - fixedMul(117, 5), 11 - fixedMul(117, 6), 13 - fixedMul(117, 7)},
                                   {5 + fixedMul(117, -7), 6 + fixedMul(117, 11), 7 + fixedMul(117, 13)}}}));
}

TEST(CosTable, Rot8QuarterTurnWithAGameLikeTable) {
    const CosTable t = test::gameLikeCosTable();
    FixedMat m = fixedIdentity;
    // The cosine of 90 degrees is minus entry 360, so the zeros expected below need a table whose
    // entry 360 is 0.
    rot8(t, m, 23040, 0, 1, 1);
    EXPECT_EQ(m, (FixedMat{{{0, 256, 0}, {-256, 0, 0}, {0, 0, 256}}}));
}

TEST(CosTable, Rotate8TakesWholeDegreesInLimbOrder) {
    const CosTable t = test::distinctCosTable();
    // A turn unit is 1.40625 degrees: 1 becomes 1 degree (256), -1 becomes -2 degrees
    // (-512), 2 becomes 2 degrees, 64 becomes 90 degrees.
    struct Case {
        int32_t turn;
        // In 1/256 degree, as rot8 takes it. Three turn units are 4.21875 degrees, which round
        // down to 4, or 1024.
        int64_t degrees;
    };
    for (const Case& c : {Case{1, 256}, Case{-1, -512}, Case{2, 512}, Case{3, 1024}, Case{64, 23040}, Case{-64, -23040}}) {
        FixedMat viaRotate = fixedIdentity;
        rotate8(t, viaRotate, {0, 0, c.turn});
        FixedMat viaRot8 = fixedIdentity;
        rot8(t, viaRot8, c.degrees, 0, 1, 1);
        EXPECT_EQ(viaRotate, viaRot8) << c.turn;
    }
    FixedMat one = fixedIdentity;
    rotate8(t, one, {0, 0, 1});  // quarter-degree 4: cos t[4], sin t[356]
    EXPECT_EQ(one, (FixedMat{{{t[4], t[356], 0}, {-t[356], t[4], 0}, {0, 0, 256}}}));
    // z first on rows 0 and 1, then x on rows 1 and 2, then y on rows 0 and 2 with the
    // opposite sign.
    FixedMat all = fixedIdentity;
    // The limbs are x, y, z, so 2, 3 and 1 become 512, 1024 and 256. Turns about different axes do
    // not commute, so the order of the calls below matters to the result.
    rotate8(t, all, {2, 3, 1});
    FixedMat manual = fixedIdentity;
    rot8(t, manual, 256, 0, 1, 1);
    rot8(t, manual, 512, 1, 2, 1);
    rot8(t, manual, 1024, 0, 2, -1);
    EXPECT_EQ(all, manual);
}

}  // namespace
}  // namespace quorvane
