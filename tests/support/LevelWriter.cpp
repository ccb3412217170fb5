/*
 * Lays out level records as byte buffers with fields at fixed offsets and gathers them into one
 * IFF form. Each record kind starts from base(), which puts the name and the point at its head,
 * and then writes its own fields over zeros, so a field left alone reads as zero. LevelWriter
 * keeps finished records in the order they were added, and InitgameBuilder stores its output in a
 * game folder it only refers to, which must outlive it.
 */
#include "support/LevelWriter.h"

#include <algorithm>
#include <string>

#include "core/text/Text.h"
#include "support/FlexWriter.h"
#include "support/IFFWriter.h"

namespace quorvane::test {

namespace {

// Copies at most `field` bytes and writes no terminator: a text that fills its field ends without
// a zero, and a shorter one relies on the zeros already there. `out` must already reach past the
// field.
void putText(Bytes& out, size_t at, std::string_view text, size_t field) {
    const Bytes bytes = latin1Bytes(text);
    std::copy_n(bytes.begin(), std::min(bytes.size(), field), out.begin() + long(at));
}

void putPoint(Bytes& out, size_t at, LevelPoint p) {
    for (size_t i = 0; i < 3; ++i) putLE32(out, at + 4 * i, uint32_t(p[i]));
}

// Low byte first, cut to 16 bits: 258 becomes 02 01, and -1 becomes FF FF.
void putWord(Bytes& out, size_t at, int value) {
    out[at] = uint8_t(value & 0xFF);
    out[at + 1] = uint8_t((value >> 8) & 0xFF);
}

}  // namespace

namespace LevelRecords {

Bytes base(std::string_view name, LevelPoint pos, size_t size) {
    // The buffer has room for name and point even for a smaller `size`; the resize below then cuts
    // it.
    Bytes out(std::max<size_t>(size, 21), 0);
    putText(out, 0, name, 9);
    putPoint(out, 9, pos);
    out.resize(size);
    return out;
}

Bytes Camera::build() const {
    // Built at 102 bytes or more so that the fixed offsets stay in bounds; the last resize applies
    // a smaller `size`.
    Bytes out = base(name, pos, std::max<size_t>(size, 102));
    out[33] = uint8_t(flag);
    for (size_t i = 0; i < 9; ++i) putLE32(out, 34 + 4 * i, uint32_t(rotation[i]));
    putPoint(out, 70, vec);
    for (size_t i = 0; i < 4; ++i) putLE32(out, 82 + 4 * i, uint32_t(extra[i]));
    putWord(out, 98, extra[4]);
    putWord(out, 100, extra[5]);
    out.resize(size);
    return out;
}

Bytes phys(std::string_view name, LevelPoint pos, LevelPoint pos2, uint8_t state) {
    Bytes out = base(name, pos, 46);
    putPoint(out, 33, pos2);
    out[45] = state;
    return out;
}

Bytes imag(std::string_view name, LevelPoint pos, LevelPoint pos2, uint8_t flags, std::string_view camera) {
    Bytes out = base(name, pos, 54);
    out[21] = flags;
    putPoint(out, 33, pos2);
    putText(out, 45, camera, 9);
    return out;
}

Bytes wayp(std::string_view name, LevelPoint pos) { return base(name, pos, 33); }

Bytes Figure::build() const {
    Bytes out = base(type, pos, 146);
    out[21] = flags;
    putText(out, 33, instance, 9);
    // Ten values of 4 bytes fill 106 to 145, so the tail appended below starts at 146.
    for (size_t i = 0; i < 10; ++i) putLE32(out, 106 + 4 * i, uint32_t(values[i]));
    if (tail) {
        Bytes block(25 + 4 + 2, 0);
        putText(block, 0, aiName, 25);
        putWord(block, 29, int(viewCameras.size()));
        out.insert(out.end(), block.begin(), block.end());
        for (const std::string& camera : viewCameras) {
            Bytes field(9, 0);
            putText(field, 0, camera, 9);
            out.insert(out.end(), field.begin(), field.end());
        }
        Bytes end(79, 0);
        putWord(end, 0, aiOff);
        out.insert(out.end(), end.begin(), end.end());
    }
    // Comes last so that it counts the tail too: a small size cuts into the tail, a large one pads
    // with zeros.
    if (size) out.resize(*size, 0);
    return out;
}

}  // namespace LevelRecords

LevelWriter& LevelWriter::add(std::string tag, Bytes data) {
    records.emplace_back(std::move(tag), std::move(data));
    return *this;
}

Bytes LevelWriter::build() const {
    std::vector<Bytes> chunks;
    for (const auto& [tag, data] : records) chunks.push_back(IFFWriter::chunk(tag, data));
    return IFFWriter::form("LEVL", chunks);
}

InitgameBuilder::InitgameBuilder(GameFolderBuilder& folder) : folder_(folder) { folder_.dir("INITGAME"); }

InitgameBuilder& InitgameBuilder::level(std::string_view fileName, const LevelWriter& level) {
    return file(fileName, level.build());
}

InitgameBuilder& InitgameBuilder::file(std::string_view fileName, ByteView bytes) {
    folder_.file("INITGAME/" + std::string(fileName), bytes);
    return *this;
}

}  // namespace quorvane::test
