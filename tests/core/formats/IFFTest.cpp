/*
 * Checks the tree that IFF::parse builds from nested chunks: ids, container types, data offsets,
 * sizes and children. Most inputs come from the writer helpers, and some have size bytes changed
 * afterwards so that chunks claim more or less than they hold. Such sizes are tolerated and still
 * give nodes, whereas a read outside the buffer, too deep nesting or too many nodes throws
 * FormatError. The last test feeds cut and randomly changed data to the same parser.
 */
#include "core/formats/IFF.h"

#include <gtest/gtest.h>

#include "support/Failure.h"
#include "support/Fuzz.h"
#include "support/IFFWriter.h"

namespace quorvane {
namespace {

using namespace test::IFFWriter;

Bytes raw(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

TEST(IFF, ShortBuffersGiveNothing) {
    EXPECT_TRUE(IFF::parse(Bytes{}).empty());
    // A chunk head takes 8 bytes, so 7 end the parse without an error.
    EXPECT_TRUE(IFF::parse(raw({'D', 'A', 'T', 'A', 0, 0, 0})).empty());
}

TEST(IFF, OddDataIsPaddedAndNextChunkFollowsThePad) {
    const Bytes data = concat({chunk("ABCD", Bytes{1, 2, 3}), chunk("NEXT", Bytes{9})});
    const auto nodes = IFF::parse(data);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].id, "ABCD");
    EXPECT_EQ(nodes[0].offset, 8);
    EXPECT_EQ(nodes[0].size, 3);
    EXPECT_FALSE(nodes[0].isContainer());
    // Three data bytes and one pad byte end the first chunk at 8 + 3 + 1 = 12, and the next head
    // puts its data at 12 + 8 = 20. The pad is not part of the size.
    EXPECT_EQ(nodes[1].offset, 20);
    EXPECT_EQ(Bytes(nodes[1].data(data).begin(), nodes[1].data(data).end()), Bytes{9});
}

TEST(IFF, ContainersNestWithTypesAndOffsets) {
    const Bytes data = container("CAT ", "ALLS", {form("MESH", {chunk("VERT", Bytes(6, 7))}), container("LIST", "XXXX", {})});
    const auto nodes = IFF::parse(data);
    ASSERT_EQ(nodes.size(), 1u);
    const IFFNode& cat = nodes[0];
    EXPECT_EQ(cat.type, "ALLS");
    // A container's content starts after its 8-byte head and 4-byte type. The MESH form thus
    // starts at 12, VERT at 24, and the data of VERT at 32.
    EXPECT_EQ(cat.offset, 12);
    EXPECT_EQ(cat.size, int64_t(data.size()) - 12);
    ASSERT_EQ(cat.children.size(), 2u);
    EXPECT_EQ(cat.children[0].type, "MESH");
    ASSERT_NE(cat.children[0].child("VERT"), nullptr);
    EXPECT_EQ(cat.children[0].child("VERT")->offset, 32);
    EXPECT_EQ(cat.children[1].id, "LIST");
    EXPECT_TRUE(cat.children[1].children.empty());
}

TEST(IFF, ContainerSizesBelowTheirType) {
    // FORM of size 4: empty content; size 2: a negative size and no children.
    const auto four = IFF::parse(raw({'F', 'O', 'R', 'M', 0, 0, 0, 4, 'T', 'Y', 'P', 'E'}));
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].size, 0);
    EXPECT_TRUE(four[0].children.empty());
    const auto two = IFF::parse(raw({'F', 'O', 'R', 'M', 0, 0, 0, 2, 'T', 'Y'}));
    ASSERT_EQ(two.size(), 1u);
    // The type's 4 bytes are taken off the declared size, and 2 - 4 is not raised to 0.
    EXPECT_EQ(two[0].size, -2);
    EXPECT_EQ(two[0].type, "TY");
    EXPECT_TRUE(two[0].children.empty());
}

TEST(IFF, OverlongContainerParsesOnToTheBufferEnd) {
    Bytes data = form("MESH", {chunk("VERT", Bytes(4, 1))});
    // Sizes are big-endian, so byte 7 is the lowest. The form now claims 0x60 = 96 bytes in a
    // buffer that ends at 34, so MORE, written after it, is read as its second child and not as a
    // node of its own.
    data[7] = 0x60;  // declares far more than the buffer holds
    data = concat({data, chunk("MORE", Bytes(2, 2))});
    const auto nodes = IFF::parse(data);
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0].children.size(), 2u);
    EXPECT_EQ(nodes[0].children[1].id, "MORE");
    // A child range past its parent's end reaches the buffer's end, not the parent's.
    const Bytes outer = concat({container("LIST", "OUTR", {}), form("INNR", {})});
    Bytes grown = outer;
    grown[7] = 4;                             // LIST holds nothing but its type
    // The FORM at 12 would end at 12 + 8 + 32 = 52, while the buffer ends at 34, so TAIL at 24
    // falls inside it.
    grown[12 + 7] = 0x20;                     // the FORM after it claims 32 bytes
    grown = concat({grown, chunk("TAIL", Bytes(2, 0))});
    const auto top = IFF::parse(grown);
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(top[1].children.size(), 1u);
    EXPECT_EQ(top[1].children[0].id, "TAIL");
}

TEST(IFF, DataChunkRunningPastTheRangeKeepsItsSize) {
    Bytes data = chunk("BIGG", Bytes(4, 0));
    data[7] = 100;
    const auto nodes = IFF::parse(data);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].size, 100);
    // size keeps the declared 100, while data() stops at the end of the buffer, so the two can
    // differ.
    EXPECT_EQ(nodes[0].data(data).size(), 4u);
}

TEST(IFF, ThreeFormsInARow) {
    const Bytes data = concat({form("AAAA", {chunk("X1XX", Bytes{1})}), form("BBBB", {}), form("CCCC", {chunk("Y", {})})});
    const auto nodes = IFF::parse(data);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].children.size(), 1u);
    EXPECT_EQ(nodes[1].children.size(), 0u);
    EXPECT_EQ(nodes[2].type, "CCCC");
    EXPECT_EQ(nodes[2].children[0].id, "Y   ");
}

TEST(IFF, OnlyCatWithASpaceIsAContainer) {
    const auto cat = IFF::parse(container("CAT ", "TTTT", {}));
    EXPECT_TRUE(cat[0].isContainer());
    const auto catq = IFF::parse(chunk("CAT?", Bytes(4, 0)));
    EXPECT_FALSE(catq[0].isContainer());
    EXPECT_EQ(catq[0].size, 4);
}

TEST(IFF, IdsAreLatin1AndKeepZeroBytes) {
    const auto nodes = IFF::parse(raw({0xC9, 'A', 0, 'Z', 0, 0, 0, 0}));
    ASSERT_EQ(nodes.size(), 1u);
    // 0xC9 becomes two bytes in UTF-8, which makes five in all. The length is given because the
    // text would otherwise end at its zero byte.
    EXPECT_EQ(nodes[0].id, std::string("\u00c9A\0Z", 5));
}

TEST(IFF, RangeArgumentsAndEndPastBuffer) {
    const Bytes data = concat({chunk("SKIP", Bytes(2, 0)), chunk("TAKE", Bytes(2, 0))});
    const auto from = IFF::parse(data, 10);
    ASSERT_EQ(from.size(), 1u);
    EXPECT_EQ(from[0].id, "TAKE");
    EXPECT_EQ(IFF::parse(data, 0, 10).size(), 1u);
    try {
        // The given range promises 8 bytes, enough for a head, but the buffer has 6: the id is
        // read and the size at 4 fails. With its real length the buffer would just give no nodes.
        IFF::parse(Bytes(6, 0), 0, 8);
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "read of 4 bytes at 4 outside 6-byte buffer");
    }
}

TEST(IFF, DeepNestingFailsInsteadOfOverflowingTheStack) {
    // 100,000 FORMs each holding the next, written directly (nesting by copying would
    // take quadratic time).
    const size_t levels = 100000;
    Bytes nested(12 * levels + 8, 0);
    for (size_t i = 0; i < levels; ++i) {
        const size_t at = 12 * i;
        // Every FORM reaches to the end of the buffer: the first claims 1,200,000 bytes, the last
        // 12, which are its type and the 8 zero bytes left over.
        const uint32_t size = uint32_t(nested.size() - at - 8);
        const uint8_t header[12] = {'F', 'O', 'R', 'M', uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                    uint8_t(size), 'D', 'E', 'E', 'P'};
        std::copy(header, header + 12, nested.begin() + long(at));
    }
    EXPECT_THROW(IFF::parse(nested), FormatError);
    Bytes shallow = chunk("LEAF", Bytes{});
    // Exactly maxDepth containers around a chunk still parse, so the limit itself is allowed.
    for (int i = 0; i < IFF::maxDepth; ++i) shallow = container("LIST", "OKAY", {shallow});
    EXPECT_EQ(IFF::parse(shallow).size(), 1u);
}

TEST(IFF, ContainersReadAgainByEveryAncestorHaveANodeBudget) {
    // Each unit: a LIST of 16 bytes holding a CAT that claims far more. The CAT parses
    // on over every later unit, and so does the level holding the LIST: the node count
    // doubles with each unit.
    const auto units = [](int count) {
        Bytes out;
        for (int i = 0; i < count; ++i) {
            const Bytes unit = raw({'L', 'I', 'S', 'T', 0, 0, 0, 16, 'A', 'L', 'L', 'S', 'C', 'A', 'T', ' ', 0x7F, 0xFF,
                                    0xFF, 0xF0, 'A', 'L', 'L', 'S'});
            out.insert(out.end(), unit.begin(), unit.end());
        }
        return out;
    };
    // Four units already make 2 + 4 + 8 + 16 = 30 nodes, though only the four LISTs are at the
    // top. 24 units would make over 33 million from 576 bytes; the message names 23 * 24 = 552,
    // the start of the last unit.
    EXPECT_EQ(IFF::parse(units(4)).size(), 4u);
    const Bytes many = units(24);
    EXPECT_EQ(test::formatFailureOf([&] { IFF::parse(many); }),
              "IFF chunks at offset 552 make more than " + std::to_string(IFF::maxNodes(many.size())) + " nodes");
}

TEST(IFF, TruncationsAndNoiseNeverCrash) {
    const Bytes valid = container("CAT ", "ALLS", {form("MESH", {chunk("VERT", Bytes(7, 3)), chunk("TRIS", Bytes(12, 1))}),
                                                  container("LIST", "MOTN", {form("POSE", {chunk("NAME", Bytes(5, 'a'))})})});
    const auto reader = [](ByteView bytes) { IFF::parse(bytes); };
    test::checkTruncations(valid, reader);
    test::checkRandomBytes(valid, reader);
}

}  // namespace
}  // namespace quorvane
