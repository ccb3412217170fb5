/*
 * Encodes the parts of a mesh as raw bytes and nests them into the chunk tree of a mesh file. The
 * record functions return bare data with no chunk header, so a test can join several records
 * before wrapping them. EORBuilder::build then wraps whatever its fields hold, from the innermost
 * chunks outwards, and leaves out optional parts that are empty. Numbers are narrowed to the width
 * of their field without a check, so counts and indices are written as the test gives them, even
 * where they don't match the data.
 */
#include "support/EORWriter.h"

#include "core/text/Text.h"
#include "support/ByteWriter.h"
#include "support/IFFWriter.h"

namespace quorvane::test {

namespace {

// The field is exactly eight bytes: a longer name is cut, a shorter one is filled with zeros, and
// one of eight bytes has no zero after it.
void putName(Bytes& out, const std::string& name) {
    Bytes raw = latin1Bytes(name);
    raw.resize(8, 0);
    out.insert(out.end(), raw.begin(), raw.end());
}

}  // namespace

namespace EORRecords {

Bytes verts(const std::vector<std::array<int32_t, 3>>& points) {
    Bytes out;
    for (const auto& p : points) {
        for (int32_t v : p) appendLE32(out, uint32_t(v));
    }
    return out;
}

Bytes vtri(int kind, std::array<int, 3> vi, int color) {
    return {uint8_t(kind), uint8_t(vi[0]), uint8_t(vi[1]), uint8_t(vi[2]), uint8_t(color), 0xEE, 0xEE, 0xEE};
}

Bytes uvxy(int triangle, int tex, std::array<int, 6> uv) {
    Bytes out{uint8_t(triangle), uint8_t(tex)};
    for (int v : uv) out.push_back(uint8_t(v));
    return out;
}

Bytes face(int kind, int color, const std::vector<int>& vi) {
    Bytes out{uint8_t(kind), uint8_t(color)};
    for (int v : vi) appendLE16(out, v);
    return out;
}

Bytes maps(int faceNumber, int tex, const std::vector<int>& uv) {
    Bytes out;
    appendLE16(out, faceNumber);
    appendLE16(out, tex);
    for (int v : uv) appendLE16(out, v);
    return out;
}

Bytes line(int a, int b, int c, int d) {
    Bytes out{uint8_t(a), uint8_t(b)};
    appendLE16(out, c);
    appendLE16(out, d);
    return out;
}

Bytes txmp(const std::string& name, int width, int height, const Bytes& pixels) {
    Bytes out;
    putName(out, name);
    appendLE16(out, width);
    appendLE16(out, height);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// `frameCount` is written as given and not taken from `frames`, so the two may differ.
Bytes txma(const std::string& name, int width, int height, int frameCount, const std::vector<Bytes>& frames) {
    Bytes out;
    putName(out, name);
    appendLE16(out, width);
    appendLE16(out, height);
    appendLE16(out, frameCount);
    for (const Bytes& frame : frames) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

Bytes lvl0(const std::vector<int>& values) {
    Bytes out;
    for (int v : values) appendLE16(out, v);
    return out;
}

}  // namespace EORRecords

Bytes EORBuilder::build() const {
    using IFFWriter::chunk;
    using IFFWriter::form;
    std::vector<Bytes> textures;
    for (const Bytes& t : txmp) textures.push_back(chunk("TXMP", t));
    for (const Bytes& t : txma) textures.push_back(chunk("TXMA", t));
    // VTRI records alone decide where TXMS goes: with only FACE records under TRIS, the textures
    // still go straight below POLY.
    const bool texturesInTris = !vtri.empty();

    std::vector<Bytes> tris;
    if (!vtri.empty()) tris.push_back(chunk("VTRI", vtri));
    if (!uvxy.empty()) tris.push_back(chunk("UVXY", uvxy));
    if (!trisFaces.empty()) tris.push_back(chunk("FACE", trisFaces));
    if (!trisMaps.empty()) tris.push_back(chunk("MAPS", trisMaps));
    if (texturesInTris && !textures.empty()) tris.push_back(form("TXMS", textures));

    // The qualified name reaches the encoder, because the member `verts` hides it here. VERT is
    // written even with no points, so POLY always has a chunk.
    std::vector<Bytes> poly{chunk("VERT", EORRecords::verts(verts))};
    if (!tris.empty()) poly.push_back(form("TRIS", tris));
    std::vector<Bytes> quad;
    if (!quadFaces.empty()) quad.push_back(chunk("FACE", quadFaces));
    if (!quadMaps.empty()) quad.push_back(chunk("MAPS", quadMaps));
    if (!quad.empty()) poly.push_back(form("QUAD", quad));
    if (!lines.empty()) poly.push_back(form("LINE", {chunk("FACE", lines)}));
    if (!texturesInTris && !textures.empty()) poly.push_back(form("TXMS", textures));

    std::vector<Bytes> appr{form("POLY", poly)};
    if (!lvl0.empty()) appr.push_back(form("DETA", {chunk("LVL0", EORRecords::lvl0(lvl0))}));
    std::vector<Bytes> real{form("APPR", appr)};
    if (!attr.empty()) real.push_back(chunk("ATTR", attr));
    return form("REAL", real);
}

}  // namespace quorvane::test
