/*
 * Builds small chunk files in memory and checks what EORMesh reads from them: vertices, polygons,
 * lines, textures, animation frames, detail lists and attributes. Chunks are found by their path
 * of nested forms, and mapping records join polygons to textures by number, so the tests look
 * closely at which chunk counts and how records are numbered. Polygons keep their place even when
 * an index is bad, because those numbers depend on it. Cut files end in a FormatError or in
 * shortened pixels, depending on what is cut.
 */
#include "core/formats/EORMesh.h"

#include <gtest/gtest.h>

#include "support/EORWriter.h"
#include "support/Fuzz.h"
#include "support/IFFWriter.h"

namespace quorvane {
namespace {

using test::EORBuilder;
namespace R = test::EORRecords;
using test::IFFWriter::chunk;
using test::IFFWriter::form;

// Gives the text of the FormatError that reading the data throws, or "no failure" when the mesh
// reads. Other exceptions are not caught here and so fail the test.
std::string failureOf(const Bytes& data) {
    try {
        EORMesh mesh(data);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

Bytes join(std::initializer_list<Bytes> parts) { return test::IFFWriter::concat(parts); }

// Each byte is one more than the one before (wrapping after 255), so the values tell which part of
// the pixels was read.
Bytes pixels(size_t n, uint8_t first) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(first + i);
    return out;
}

// Leaving out tex and uv describes a polygon without a mapping; the tests give both or neither.
EORPoly poly(int kind, int color, std::vector<int> vi, std::optional<int> tex = std::nullopt,
             std::optional<std::vector<int>> uv = std::nullopt) {
    return EORPoly{kind, color, std::move(vi), tex, std::move(uv)};
}

TEST(EORMesh, VerticesOnly) {
    // The smallest 32-bit value is written as a difference because the literal 2147483648 does not
    // fit in a 32-bit int.
    const Bytes data = form("SHAP", {chunk("VERT", R::verts({{1, 2, 3}, {-4, 5, -6}, {2147483647, -2147483647 - 1, 0}}))});
    const EORMesh mesh(data);
    EXPECT_EQ(mesh.verts, (std::vector<Vec3>{{1, 2, 3}, {-4, 5, -6}, {2147483647.0, -2147483648.0, 0}}));
    EXPECT_TRUE(mesh.polys.empty());
    EXPECT_TRUE(mesh.lines.empty());
    EXPECT_TRUE(mesh.textures.empty());
    EXPECT_TRUE(mesh.frames.empty());
    EXPECT_TRUE(mesh.lvl0.empty());
    EXPECT_TRUE(mesh.attr.empty());
}

TEST(EORMesh, VertexCountIsTheChunkSizeOverTwelve) {
    const Bytes twoVerts = R::verts({{1, 1, 1}, {2, 2, 2}});
    // In 23 bytes one vertex fits and the other 11 bytes are dropped. A VERT chunk too short for a
    // single vertex is accepted and gives none, unlike a file that has no VERT chunk.
    for (auto [size, count] : {std::pair{23, 1}, {11, 0}, {24, 2}, {0, 0}}) {
        const EORMesh mesh(form("SHAP", {chunk("VERT", ByteView(twoVerts).first(size_t(size)))}));
        EXPECT_EQ(mesh.verts.size(), size_t(count)) << size;
    }
}

TEST(EORMesh, OnlyTheFirstChunkOfTheFirstVertPathCounts) {
    // Three chunks share the path REAL, A, VERT, two in one form and one in a later form. They are
    // not joined: only {1, 0, 0} is read.
    const Bytes data = form("REAL", {form("A", {chunk("VERT", R::verts({{1, 0, 0}})), chunk("VERT", R::verts({{2, 0, 0}}))}),
                                     form("B", {chunk("VERT", R::verts({{3, 0, 0}, {4, 0, 0}}))}),
                                     form("A", {chunk("VERT", R::verts({{5, 0, 0}}))})});
    EXPECT_EQ(EORMesh(data).verts, (std::vector<Vec3>{{1, 0, 0}}));
    // The first path met wins even when a later path sorts first.
    const Bytes later = form("REAL", {form("Z", {chunk("VERT", R::verts({{7, 0, 0}}))}),
                                      form("A", {chunk("VERT", R::verts({{8, 0, 0}}))})});
    EXPECT_EQ(EORMesh(later).verts, (std::vector<Vec3>{{7, 0, 0}}));
}

TEST(EORMesh, WithoutVertFails) {
    EXPECT_EQ(failureOf(form("REAL", {chunk("VERX", Bytes(12))})), "EOR without VERT");
    EXPECT_EQ(failureOf(form("VERT", {})), "EOR without VERT");  // a container, not a chunk
    // Empty data gets no failure of its own; it simply holds no VERT.
    EXPECT_EQ(failureOf({}), "EOR without VERT");
}

// Several tests share this mesh and rely on its numbers. A mapping record names a polygon first
// and then a texture, both counted from 0. Polygons are counted separately for VTRI triangles,
// TRIS faces and QUAD faces.
EORBuilder fullMesh() {
    EORBuilder b;
    b.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}};
    b.vtri = join({R::vtri(7, {0, 1, 2}, 40), R::vtri(8, {1, 3, 2}, 41)});
    // Triangle 1 gets texture 0, and triangle 0 stays without a mapping.
    b.uvxy = R::uvxy(1, 0, {1, 2, 3, 4, 5, 6});
    b.trisFaces = join({R::face(3, 50, {2, 3, 4}), R::face(4, 51, {0, 2, 4})});
    // Face 0 here is the third polygon of the mesh, because the count starts again for the TRIS
    // faces. It gets texture 1, the animated one.
    b.trisMaps = R::maps(0, 1, {10, 11, 12, 13, 14, 15});
    b.quadFaces = R::face(5, 60, {0, 1, 3, 2});
    // 300 and 65535 show that these coordinates are wider than a byte and unsigned.
    b.quadMaps = R::maps(0, 0, {0, 300, 2, 3, 4, 5, 6, 65535});
    b.lines = join({R::line(1, 2, 3, 4), R::line(255, 0, 65535, 1000)});
    b.txmp.push_back(R::txmp("BRICK", 2, 2, {1, 2, 3, 4}));
    b.txma.push_back(R::txma("FLAME", 1, 2, 3, {{10, 11}, {20, 21}, {30, 31}}));
    b.lvl0 = {1, 65535, 3};
    b.attr = {9, 8, 7};
    return b;
}

TEST(EORMesh, EveryChunkKindInOneMesh) {
    const EORMesh mesh(fullMesh().build());
    ASSERT_EQ(mesh.verts.size(), 5u);
    // VTRI triangles come first, then the TRIS faces, then the quads, each group in file order.
    EXPECT_EQ(mesh.polys, (std::vector<EORPoly>{
                              poly(7, 40, {0, 1, 2}),
                              poly(8, 41, {1, 3, 2}, 0, std::vector<int>{1, 2, 3, 4, 5, 6}),
                              poly(3, 50, {2, 3, 4}, 1, std::vector<int>{10, 11, 12, 13, 14, 15}),
                              poly(4, 51, {0, 2, 4}),
                              poly(5, 60, {0, 1, 3, 2}, 0, std::vector<int>{0, 300, 2, 3, 4, 5, 6, 65535}),
                          }));
    EXPECT_EQ(mesh.lines, (std::vector<std::array<int, 4>>{{1, 2, 3, 4}, {255, 0, 65535, 1000}}));
    ASSERT_EQ(mesh.textures.size(), 2u);
    EXPECT_EQ(mesh.textures[0], (EORTexture{"BRICK", 2, 2, {1, 2, 3, 4}}));
    // An animated texture's own pixels are its first frame; all its frames, that one included, are
    // filed under the texture's index, here 1.
    EXPECT_EQ(mesh.textures[1], (EORTexture{"FLAME", 1, 2, {10, 11}}));
    EXPECT_EQ(mesh.frames, (std::map<int, std::vector<Bytes>>{{1, {{10, 11}, {20, 21}, {30, 31}}}}));
    EXPECT_EQ(mesh.lvl0, (std::vector<int>{1, 65535, 3}));
    EXPECT_EQ(mesh.attr, (Bytes{9, 8, 7}));
}

TEST(EORMesh, RecordsCountAcrossChunksOfAPath) {
    // Two VTRI chunks and two TRIS face chunks: mapping numbers run on across chunks,
    // and a later mapping of the same number replaces the earlier one.
    const Bytes tris = form("TRIS", {chunk("VTRI", R::vtri(1, {0, 0, 0}, 1)), chunk("VTRI", R::vtri(2, {0, 0, 0}, 2)),
                                     chunk("UVXY", join({R::uvxy(1, 0, {1, 1, 1, 1, 1, 1}), R::uvxy(5, 0, {}),
                                                         R::uvxy(1, 0, {2, 2, 2, 2, 2, 2})})),
                                     chunk("FACE", R::face(3, 3, {0, 0, 0})), chunk("FACE", R::face(4, 4, {0, 0, 0})),
                                     chunk("MAPS", R::maps(1, 0, {1, 1, 1, 1, 1, 1})),
                                     chunk("MAPS", R::maps(1, 0, {7, 7, 7, 7, 7, 7})),
                                     form("TXMS", {chunk("TXMP", R::txmp("T", 1, 1, {5}))})});
    const Bytes data =
        form("REAL", {form("APPR", {form("POLY", {chunk("VERT", R::verts({{0, 0, 0}})), tris})})});
    const EORMesh mesh(data);
    // Mapping number 1 reaches the second triangle although that one is the first in its own
    // chunk. Mapping 5 names a triangle that is not there and leaves no trace.
    EXPECT_EQ(mesh.polys, (std::vector<EORPoly>{
                              poly(1, 1, {0, 0, 0}),
                              poly(2, 2, {0, 0, 0}, 0, std::vector<int>{2, 2, 2, 2, 2, 2}),
                              poly(3, 3, {0, 0, 0}),
                              poly(4, 4, {0, 0, 0}, 0, std::vector<int>{7, 7, 7, 7, 7, 7}),
                          }));
}

TEST(EORMesh, TrianglesFromTwoHundredFiftySixOnHaveNoMapping) {
    EORBuilder b;
    b.verts = {{0, 0, 0}};
    // The last triangle has number 256, whose low byte is 0. If numbers were cut to one byte, it
    // would wrongly pick up the mapping of triangle 0.
    for (int i = 0; i < 257; ++i) {
        const Bytes r = R::vtri(i % 256, {0, 0, 0}, 0);
        b.vtri.insert(b.vtri.end(), r.begin(), r.end());
    }
    b.uvxy = R::uvxy(0, 0, {1, 2, 3, 4, 5, 6});  // names triangle 0, never 256
    b.txmp.push_back(R::txmp("T", 1, 1, {1}));
    const EORMesh mesh(b.build());
    ASSERT_EQ(mesh.polys.size(), 257u);
    EXPECT_TRUE(mesh.polys[0].tex.has_value());
    EXPECT_FALSE(mesh.polys[256].tex.has_value());
}

TEST(EORMesh, TexturesAreReadBelowTrisOnlyWhenThereAreVtriTriangles) {
    const Bytes inTris = form("TXMS", {chunk("TXMP", R::txmp("INTRIS", 1, 1, {1}))});
    const Bytes inPoly = form("TXMS", {chunk("TXMP", R::txmp("INPOLY", 1, 1, {2}))});
    // Both TXMS forms are in the file either way; only the VTRI chunk comes and goes. The size
    // checks below show that one form is chosen and the two are not joined.
    const auto meshWith = [&](bool vtri) {
        std::vector<Bytes> tris{inTris};
        if (vtri) tris.push_back(chunk("VTRI", R::vtri(0, {0, 0, 0}, 0)));
        return form("REAL", {form("APPR", {form("POLY", {chunk("VERT", R::verts({{0, 0, 0}})), form("TRIS", tris), inPoly})})});
    };
    const EORMesh with(meshWith(true));
    ASSERT_EQ(with.textures.size(), 1u);
    EXPECT_EQ(with.textures[0].name, "INTRIS");
    const EORMesh without(meshWith(false));
    ASSERT_EQ(without.textures.size(), 1u);
    EXPECT_EQ(without.textures[0].name, "INPOLY");
}

TEST(EORMesh, StillTexturesComeBeforeAnimatedOnes) {
    EORBuilder b;
    b.verts = {{0, 0, 0}};
    b.txma.push_back(R::txma("ANIM", 1, 1, 2, {{1}, {2}}));
    b.txmp.push_back(R::txmp("S1", 1, 1, {3}));
    b.txmp.push_back(R::txmp("NAMELONG", 1, 1, {4}));
    b.txma.push_back(R::txma("ANIM2", 1, 1, 1, {{5}}));
    const EORMesh mesh(b.build());
    ASSERT_EQ(mesh.textures.size(), 4u);
    EXPECT_EQ(mesh.textures[0].name, "S1");
    EXPECT_EQ(mesh.textures[1].name, "NAMELONG");
    EXPECT_EQ(mesh.textures[2].name, "ANIM");
    EXPECT_EQ(mesh.textures[3].name, "ANIM2");
    // The keys are texture indexes: S1 and NAMELONG take 0 and 1, so ANIM and ANIM2 follow as 2
    // and 3.
    EXPECT_EQ(mesh.frames, (std::map<int, std::vector<Bytes>>{{2, {{1}, {2}}}, {3, {{5}}}}));
}

TEST(EORMesh, TexturePixelsReachPastTheirChunkButNotPastTheFile) {
    // A 2 x 2 texture whose chunk holds one pixel reads on into the next chunk's bytes.
    EORBuilder b;
    b.verts = {{0, 0, 0}};
    b.txmp.push_back(R::txmp("A", 2, 2, {1}));
    b.txmp.push_back(R::txmp("B", 1, 1, {2}));
    const EORMesh mesh(b.build());
    ASSERT_EQ(mesh.textures.size(), 2u);
    EXPECT_EQ(mesh.textures[0].pixels, (Bytes{1, 0, 'T', 'X'}));  // pad byte, then "TXMP"

    // At the end of the file the pixels are cut short, without failure.
    Bytes data = b.build();
    data = form("REAL", {form("APPR", {form("POLY", {chunk("VERT", R::verts({{0, 0, 0}})),
                                                     form("TXMS", {chunk("TXMP", R::txmp("C", 4, 4, pixels(16, 1)))})})})});
    // Six of the 16 pixels go, while the chunk and form sizes still declare the full length. The
    // reader accepts this and keeps the 10 pixels that are there.
    data.resize(data.size() - 6);
    const EORMesh cut(data);
    ASSERT_EQ(cut.textures.size(), 1u);
    EXPECT_EQ(cut.textures[0].pixels, pixels(10, 1));
}

TEST(EORMesh, AnimationFramesPastTheEndOfTheFileAreKeptEmpty) {
    // The pixel bytes are handed over as one block, and the reader divides them into frames of w x
    // h bytes itself.
    const auto animated = [](int w, int h, int count, const Bytes& bytes) {
        return form("REAL", {form("APPR", {form("POLY", {chunk("VERT", R::verts({{0, 0, 0}})),
                                                         form("TXMS", {chunk("TXMA", R::txma("A", w, h, count, {bytes}))})})})});
    };
    // Three 2 x 2 frames declared, six pixel bytes in the file: frame 1 is cut short and
    // frame 2 lies wholly outside the file, but keeps its place.
    Bytes data = animated(2, 2, 3, pixels(12, 1));
    data.resize(data.size() - 6);
    const EORMesh mesh(data);
    EXPECT_EQ(mesh.frames.at(0), (std::vector<Bytes>{{1, 2, 3, 4}, {5, 6}, {}}));
    // An empty texture has as many (empty) frames as it declares.
    EXPECT_EQ(EORMesh(animated(0, 5, 65535, {})).frames.at(0), std::vector<Bytes>(65535));
    // A count of 0 is refused, whereas frames that are merely empty are accepted.
    EXPECT_EQ(failureOf(animated(1, 1, 0, {})), "TXMA without frames");
}

TEST(EORMesh, TexelsAreClampedAndShortArraysReadTransparent) {
    const Bytes p{1, 2, 3, 4, 5};  // a 3 x 2 texture missing its last pixel
    struct Case {
        int64_t s, t;
        uint8_t texel;
    };
    // Coordinates are clamped to the texture, then the byte at t x 3 + s is read. (0, 9) becomes
    // (0, 1) and reads index 3, the value 4. (99, 99) becomes (2, 1), index 5, which the five
    // bytes do not reach, so the result is 255.
    for (const Case& c : {Case{0, 0, 1}, Case{2, 0, 3}, Case{1, 1, 5}, Case{2, 1, 255}, Case{-7, 0, 1},
                          Case{9, -1, 3}, Case{0, 9, 4}, Case{99, 99, 255}}) {
        EXPECT_EQ(EORTexture::texel(p, 3, 2, c.s, c.t), c.texel) << c.s << "," << c.t;
    }
    // With width 0 there is no column to clamp to, so the result is 255 although p holds bytes.
    EXPECT_EQ(EORTexture::texel(p, 0, 2, 0, 0), 255);
    EXPECT_EQ(EORTexture::texel({}, 1, 1, 0, 0), 255);
}

TEST(EORMesh, DetailAndAttributesFromTheFirstMatchingPath) {
    // LVL0 below DETA is found at either depth. The path through X is met first and counts with
    // its first chunk alone, so {6} is not added and {7} is not read. For ATTR the chunk directly
    // under REAL is met first.
    const Bytes data = form("REAL", {chunk("VERT", R::verts({{0, 0, 0}})),
                                     form("X", {form("DETA", {chunk("LVL0", R::lvl0({4, 5})), chunk("LVL0", R::lvl0({6}))})}),
                                     form("DETA", {chunk("LVL0", R::lvl0({7}))}), chunk("ATTR", Bytes{1, 2, 3}),
                                     form("Y", {chunk("ATTR", Bytes{4})})});
    const EORMesh mesh(data);
    EXPECT_EQ(mesh.lvl0, (std::vector<int>{4, 5}));
    EXPECT_EQ(mesh.attr, (Bytes{1, 2, 3}));
    // An odd LVL0 size drops the last byte.
    EXPECT_EQ(EORMesh(form("R", {chunk("VERT", Bytes{}), form("DETA", {chunk("LVL0", Bytes{1, 0, 2})})})).lvl0, std::vector<int>{1});
}

TEST(EORMesh, PolygonsWithBadIndicesKeepTheirPlace) {
    // A damaged file: a triangle names vertex 9 of three, a quad names vertex 3 of
    // three, and two mappings name textures 1 and 200 of one. Nothing is dropped, so
    // polygon k is still the file's polygon k; drawing checks the indices.
    EORBuilder b;
    b.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    b.vtri = join({R::vtri(1, {0, 1, 9}, 1), R::vtri(2, {0, 1, 2}, 2), R::vtri(3, {2, 1, 0}, 3)});
    // Triangle 0 has a bad vertex but still counts, so mappings 1 and 2 land on the second and
    // third triangles. If it were dropped, both would slip by one.
    b.uvxy = join({R::uvxy(1, 200, {1, 1, 1, 1, 1, 1}), R::uvxy(2, 0, {2, 2, 2, 2, 2, 2})});
    b.quadFaces = join({R::face(4, 4, {0, 1, 2, 3}), R::face(5, 5, {0, 1, 2, 0})});
    // Names quad 1 and texture 1. The mesh has only texture 0, but the number is kept as read.
    b.quadMaps = R::maps(1, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    b.txmp.push_back(R::txmp("T", 1, 1, {1}));
    const EORMesh mesh(b.build());
    EXPECT_EQ(mesh.polys, (std::vector<EORPoly>{
                              poly(1, 1, {0, 1, 9}),
                              poly(2, 2, {0, 1, 2}, 200, std::vector<int>{1, 1, 1, 1, 1, 1}),
                              poly(3, 3, {2, 1, 0}, 0, std::vector<int>{2, 2, 2, 2, 2, 2}),
                              poly(4, 4, {0, 1, 2, 3}),
                              poly(5, 5, {0, 1, 2, 0}, 1, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}),
                          }));
    // A mesh cut into pieces keeps the polygons it is given, as they are.
    const std::vector<EORPoly> polys{poly(1, 1, {0, 1, 2}), poly(3, 3, {0, 0, 0}, 1, std::vector<int>{0, 0, 0, 0, 0, 0})};
    // The last argument becomes the piece's vertices. The polygons go in without a check of their
    // indices: they name vertices 0 to 2 and texture 1, while the piece has one vertex and one
    // texture.
    const EORMesh piece(mesh, polys, {{5, 5, 5}});
    EXPECT_EQ(piece.verts, (std::vector<Vec3>{{5, 5, 5}}));
    EXPECT_EQ(piece.polys, polys);
    EXPECT_EQ(piece.textures, mesh.textures);
}

TEST(EORMesh, PiecesKeepEverythingButVerticesAndPolygons) {
    const EORMesh mesh(fullMesh().build());
    // Both lists are empty, so whatever the piece still holds must come from the mesh.
    const EORMesh piece(mesh, {}, {});
    EXPECT_TRUE(piece.verts.empty());
    EXPECT_TRUE(piece.polys.empty());
    EXPECT_EQ(piece.lines, mesh.lines);
    EXPECT_EQ(piece.textures, mesh.textures);
    EXPECT_EQ(piece.frames, mesh.frames);
    EXPECT_EQ(piece.lvl0, mesh.lvl0);
    EXPECT_EQ(piece.attr, mesh.attr);
}

TEST(EORMesh, ReadsPastTheFileNameTheWholeFile) {
    // A VERT chunk declaring two vertices in a file that ends after one and a half.
    Bytes data = form("R", {chunk("VERT", R::verts({{1, 2, 3}, {4, 5, 6}}))});
    // Of the 24 vertex bytes 18 are left, so the fifth value starts 2 bytes before the end and
    // needs 4. Texture pixels are cut short in such a case, but a vertex fails the whole read.
    data.resize(data.size() - 6);
    const auto size = std::to_string(data.size());
    EXPECT_EQ(failureOf(data), "read of 4 bytes at " + std::to_string(data.size() - 2) + " outside " + size + "-byte buffer");
    // A face record cut inside its second index.
    Bytes faces = form("REAL", {form("APPR", {form("POLY", {chunk("VERT", R::verts({{0, 0, 0}})),
                                                            form("QUAD", {chunk("FACE", R::face(1, 1, {0, 0, 0, 0}))})})})});
    // Three bytes of the four two-byte indices are left: index 0 is whole and index 1 starts at
    // the last byte.
    faces.resize(faces.size() - 5);
    EXPECT_EQ(failureOf(faces), "read of 2 bytes at " + std::to_string(faces.size() - 1) + " outside " +
                                    std::to_string(faces.size()) + "-byte buffer");
    // A texture head cut before its height.
    Bytes head = form("REAL", {form("APPR", {form("POLY", {chunk("VERT", Bytes{}), form("TXMS", {chunk("TXMP", R::txmp("T", 1, 1, {}))})})})});
    // With no pixels the texture head ends the file, so the two bytes removed are the height, and
    // its read starts exactly at the end.
    head.resize(head.size() - 2);
    EXPECT_EQ(failureOf(head), "read of 2 bytes at " + std::to_string(head.size()) + " outside " +
                                   std::to_string(head.size()) + "-byte buffer");
}

TEST(EORMesh, OverlappingTexturesCannotMultiplyTheFile) {
    // Hundreds of texture chunks that each claim a texture reaching to the end of the
    // file would copy the file over and over; the reader stops with a failure.
    std::vector<Bytes> chunks;
    // Each chunk claims 65535 x 65535 pixels but stores none, so its texture takes in all the
    // chunks after it. The total therefore grows with about the square of the number of chunks.
    for (int i = 0; i < 1500; ++i) chunks.push_back(chunk("TXMP", R::txmp("BIG", 65535, 65535, {})));
    const Bytes data = form("REAL", {form("APPR", {form("POLY", {chunk("VERT", Bytes{}), form("TXMS", chunks)})})});
    // The limit depends on the size of the file, so the expected text asks the same function for
    // it.
    EXPECT_EQ(failureOf(data),
              "EOR texture pixels exceed " + std::to_string(EORMesh::textureByteLimit(int64_t(data.size()))) + " bytes");
    // Textures that overlap are not refused as such: 20 of them stay below the limit, and each one
    // is kept.
    chunks.resize(20);
    EXPECT_EQ(EORMesh(form("REAL", {form("APPR", {form("POLY", {chunk("VERT", Bytes{}), form("TXMS", chunks)})})}))
                  .textures.size(),
              20u);
}

TEST(EORMesh, TruncationsAndNoiseNeverCrash) {
    // The full mesh is used so that cuts and changed bytes can strike many kinds of chunk.
    const Bytes valid = fullMesh().build();
    const auto reader = [](ByteView bytes) {
        // Indices are as read (whoever uses a polygon checks them); the shape is fixed.
        const EORMesh mesh(bytes);
        // Reached only when the damaged bytes still read as a mesh, since a failure leaves the
        // constructor first.
        for (const EORPoly& p : mesh.polys) {
            EXPECT_TRUE(p.vi.size() == 3 || p.vi.size() == 4);
            EXPECT_EQ(p.tex.has_value(), p.uv.has_value());
            if (p.uv) {
                // One pair of values for each corner: 6 for a triangle, 8 for a quad.
                EXPECT_EQ(p.uv->size(), 2 * p.vi.size());
            }
        }
    };
    test::checkTruncations(valid, reader);
    test::checkRandomBytes(valid, reader);
}

}  // namespace
}  // namespace quorvane
