// EOR mesh reader: indexes the leaf chunks of the IFF tree by path, then decodes each
// kind of chunk at its path. Every read is made at its absolute offset in the file and
// checked against the file's length.
#include "core/formats/EORMesh.h"

#include <algorithm>
#include <string_view>

#include "core/formats/IFF.h"

namespace quorvane {

namespace {

// Builds a mesh from an IFF file in two stages. ChunkIndex walks the parsed tree and files the
// offset and size of each leaf chunk under its path; Reader then looks up the paths it knows and
// decodes their bytes from the file data. Faces are joined to their texture mappings by a running
// number, so the mappings of a shape are read before its faces. Still textures are stored before
// animated ones, and the frame lists are keyed by the resulting texture index. Texel lookup, a
// copy with replaced geometry and a size estimate work on the finished mesh.
struct Chunk {
    int64_t offset = 0;
    int64_t size = 0;
};

// Leaf chunks by path, each path's chunks in file order, and the paths in the order
// first met.
class ChunkIndex {
public:
    explicit ChunkIndex(const std::vector<IFFNode>& top) { walk(top, ""); }

    // A path that is not in the file yields a shared empty list, so the readers can loop over
    // optional chunks without testing for them.
    const std::vector<Chunk>& at(const std::string& path) const {
        static const std::vector<Chunk> none;
        const auto it = chunks_.find(path);
        return it == chunks_.end() ? none : it->second;
    }

    bool has(const std::string& path) const { return chunks_.count(path) != 0; }

    // The first chunk of the first path, in first-met order, that ends with `suffix`.
    const Chunk* firstEndingWith(std::string_view suffix) const {
        for (const std::string& path : order_) {
            if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
                // There is a first chunk to return, because walk adds a chunk for each path that
                // it puts in the order list.
                return &chunks_.at(path).front();
            }
        }
        return nullptr;
    }

private:
    // Strips the blanks that pad short identifiers, so that the paths looked up can be written
    // without padding.
    static std::string trimmed(std::string_view text) {
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        return std::string(text);
    }

    // Goes through the tree depth first. A container adds its type to the path, not its id, and a
    // leaf adds its id, which gives paths such as /REAL/APPR/POLY/TRIS/VTRI.
    void walk(const std::vector<IFFNode>& nodes, const std::string& parent) {
        for (const IFFNode& node : nodes) {
            const std::string path = parent + "/" + trimmed(node.isContainer() ? *node.type : node.id);
            if (node.isContainer()) {
                walk(node.children, path);
                continue;
            }
            auto [it, added] = chunks_.try_emplace(path);
            // The map sorts its keys, so the order in which the paths were met has to be kept
            // separately for the suffix search.
            if (added) order_.push_back(path);
            it->second.push_back({node.offset, node.size});
        }
    }

    std::map<std::string, std::vector<Chunk>> chunks_;
    std::vector<std::string> order_;
};

const std::string polyPrefix = "/REAL/APPR/POLY/";

struct Mapping {
    int tex = 0;
    std::vector<int> uv;
};

class Reader {
public:
    // Keeps a view of the data, not a copy, so the bytes must outlive the reader.
    explicit Reader(ByteView data) : data_(data), index_(IFF::parse(data)) {}

    EORMesh read() {
        EORMesh mesh;
        readVerts(mesh);
        // The polygons end up in the order VTRI, TRIS, QUAD. The result also decides which of two
        // places the textures are read from.
        const bool hasVtri = readVtri(mesh);
        readFaces(mesh, "TRIS", 3);
        readFaces(mesh, "QUAD", 4);
        readLines(mesh);
        const std::string textures = hasVtri ? polyPrefix + "TRIS/TXMS" : polyPrefix + "TXMS";
        readStillTextures(mesh, textures + "/TXMP");
        readAnimatedTextures(mesh, textures + "/TXMA");
        readDetail(mesh);
        if (const Chunk* attr = index_.firstEndingWith("/ATTR")) {
            mesh.attr = slice(data_, attr->offset, attr->offset + attr->size);
        }
        return mesh;
    }

private:
    void readVerts(EORMesh& mesh) {
        const Chunk* vert = index_.firstEndingWith("/VERT");
        // Vertices are the one chunk a mesh cannot do without; the others may be absent and leave
        // their part of the mesh empty.
        if (vert == nullptr) throw FormatError("EOR without VERT");
        // The division drops an incomplete last record: 40 bytes give three vertices.
        for (int64_t i = 0; i < vert->size / 12; ++i) {
            const int64_t p = vert->offset + 12 * i;
            mesh.verts.push_back({double(s32(data_, p)), double(s32(data_, p + 4)), double(s32(data_, p + 8))});
        }
    }

    bool readVtri(EORMesh& mesh) {
        const std::string vtriPath = polyPrefix + "TRIS/VTRI";
        // The answer tells whether the chunk exists, not whether it holds triangles, so an empty
        // one still moves the texture path under TRIS.
        if (!index_.has(vtriPath)) return false;
        std::map<int, Mapping> maps;
        for (const Chunk& chunk : index_.at(polyPrefix + "TRIS/UVXY")) {
            for (int64_t i = 0; i < chunk.size / 8; ++i) {
                const int64_t p = chunk.offset + 8 * i;
                // The triangle number is a single byte, so mappings of this kind can reach
                // triangles 0 to 255 only.
                const int triangle = u8(data_, p);
                Mapping mapping{u8(data_, p + 1), {}};
                for (int k = 0; k < 6; ++k) mapping.uv.push_back(u8(data_, p + 2 + k));
                // When two records name the same triangle, the later one replaces the earlier.
                maps[triangle] = std::move(mapping);
            }
        }
        // The number runs on from one chunk to the next, since the mappings count triangles over
        // all the chunks of the path. Restarting it would give later triangles the wrong mapping.
        int number = 0;
        for (const Chunk& chunk : index_.at(vtriPath)) {
            for (int64_t i = 0; i < chunk.size / 8; ++i, ++number) {
                const int64_t p = chunk.offset + 8 * i;
                EORPoly poly;
                poly.kind = u8(data_, p);
                for (int k = 1; k <= 3; ++k) poly.vi.push_back(u8(data_, p + k));
                poly.color = u8(data_, p + 4);
                mapTo(poly, maps, number);
                mesh.polys.push_back(std::move(poly));
            }
        }
        return true;
    }

    void readFaces(EORMesh& mesh, const std::string& shape, int corners) {
        // A mapping is the face number, the texture and two 16-bit coordinates for each corner: 16
        // bytes for a triangle, 20 for a quad. A face is two bytes and a 16-bit index for each
        // corner: 8 or 10 bytes.
        const int64_t mapSize = 4 * corners + 4;
        const int64_t faceSize = 2 * corners + 2;
        std::map<int, Mapping> maps;
        for (const Chunk& chunk : index_.at(polyPrefix + shape + "/MAPS")) {
            for (int64_t i = 0; i < chunk.size / mapSize; ++i) {
                const int64_t p = chunk.offset + mapSize * i;
                const int face = u16(data_, p);
                Mapping mapping{u16(data_, p + 2), {}};
                for (int k = 0; k < 2 * corners; ++k) mapping.uv.push_back(u16(data_, p + 4 + 2 * k));
                maps[face] = std::move(mapping);
            }
        }
        // The count starts afresh for each shape, so triangle 0 and quad 0 have separate mappings.
        int number = 0;
        for (const Chunk& chunk : index_.at(polyPrefix + shape + "/FACE")) {
            for (int64_t i = 0; i < chunk.size / faceSize; ++i, ++number) {
                const int64_t p = chunk.offset + faceSize * i;
                EORPoly poly;
                poly.kind = u8(data_, p);
                poly.color = u8(data_, p + 1);
                for (int k = 0; k < corners; ++k) poly.vi.push_back(u16(data_, p + 2 + 2 * k));
                mapTo(poly, maps, number);
                mesh.polys.push_back(std::move(poly));
            }
        }
    }

    static void mapTo(EORPoly& poly, const std::map<int, Mapping>& maps, int number) {
        const auto it = maps.find(number);
        // A face without a mapping keeps the default texture number and has no coordinates.
        if (it == maps.end()) return;
        poly.tex = it->second.tex;
        poly.uv = it->second.uv;
    }

    void readLines(EORMesh& mesh) {
        for (const Chunk& chunk : index_.at(polyPrefix + "LINE/FACE")) {
            for (int64_t i = 0; i < chunk.size / 6; ++i) {
                const int64_t p = chunk.offset + 6 * i;
                const int a = u8(data_, p);
                const int b = u8(data_, p + 1);
                const int c = u16(data_, p + 2);
                const int d = u16(data_, p + 4);
                mesh.lines.push_back({a, b, c, d});
            }
        }
    }

    // Copies width x height pixel bytes from `from`, cut off at the end of the file.
    // Each copy also costs its own bookkeeping, so that thousands of empty animation
    // frames count too.
    Bytes pixels(int64_t from, int64_t count) {
        // The limit is tested after the copy, which is bounded because a slice cannot be longer
        // than the file. The total runs over all the textures and frames of the mesh.
        Bytes out = slice(data_, from, from + count);
        copied_ += int64_t(out.size()) + EORMesh::frameCost;
        const int64_t limit = EORMesh::textureByteLimit(int64_t(data_.size()));
        if (copied_ > limit) {
            throw FormatError("EOR texture pixels exceed " + std::to_string(limit) + " bytes");
        }
        return out;
    }

    void readStillTextures(EORMesh& mesh, const std::string& path) {
        for (const Chunk& chunk : index_.at(path)) {
            EORTexture texture;
            texture.name = cString(data_, chunk.offset, chunk.offset + 8);
            texture.width = u16(data_, chunk.offset + 8);
            texture.height = u16(data_, chunk.offset + 10);
            // One factor is widened before multiplying, because 65,535 x 65,535 does not fit in 32
            // bits.
            texture.pixels = pixels(chunk.offset + 12, int64_t(texture.width) * texture.height);
            mesh.textures.push_back(std::move(texture));
        }
    }

    void readAnimatedTextures(EORMesh& mesh, const std::string& path) {
        for (const Chunk& chunk : index_.at(path)) {
            EORTexture texture;
            texture.name = cString(data_, chunk.offset, chunk.offset + 8);
            texture.width = u16(data_, chunk.offset + 8);
            texture.height = u16(data_, chunk.offset + 10);
            const int count = u16(data_, chunk.offset + 12);
            // The texture's own image is taken from the first frame below, so there has to be one.
            if (count == 0) throw FormatError("TXMA without frames");
            // The frames lie back to back after a 14-byte header: with 8 x 8 pixels, frame 2
            // starts at 14 + 2 * 64 = 142.
            const int64_t frameSize = int64_t(texture.width) * texture.height;
            std::vector<Bytes> frames;
            frames.reserve(size_t(count));
            // Every declared frame is kept, so that a frame number means the same in any
            // file; one lying past the end of the file holds fewer pixels or none.
            for (int j = 0; j < count; ++j) frames.push_back(pixels(chunk.offset + 14 + j * frameSize, frameSize));
            texture.pixels = frames.front();
            // The key is the index the texture is about to get, so this must come before the
            // push_back. After three still textures, the first animated one has key 3.
            mesh.frames[int(mesh.textures.size())] = std::move(frames);
            mesh.textures.push_back(std::move(texture));
        }
    }

    void readDetail(EORMesh& mesh) {
        const Chunk* lvl0 = index_.firstEndingWith("/DETA/LVL0");
        // The detail list is optional and stays empty without its chunk.
        if (lvl0 == nullptr) return;
        for (int64_t i = 0; i < lvl0->size / 2; ++i) mesh.lvl0.push_back(u16(data_, lvl0->offset + 2 * i));
    }

    ByteView data_;
    ChunkIndex index_;
    int64_t copied_ = 0;
};

}  // namespace

uint8_t EORTexture::texel(ByteView pixels, int64_t width, int64_t height, int64_t s, int64_t t) {
    // 255 stands for a texel that is not there, here because the texture has no area.
    if (width <= 0 || height <= 0) return 255;
    s = std::clamp<int64_t>(s, 0, width - 1);
    t = std::clamp<int64_t>(t, 0, height - 1);
    const int64_t at = t * width + s;
    // The pixels can be fewer than width x height when the file was cut short. In a 4 x 2 texture,
    // s = 9 and t = 1 clamp to position 7, which gives 255 if just 6 pixels are held.
    return at < int64_t(pixels.size()) ? pixels[size_t(at)] : uint8_t{255};
}

EORMesh::EORMesh(ByteView data) {
    *this = Reader(data).read();
}

// Takes over the given polygons and vertices and copies the other parts from piecesOf, which is
// left unchanged.
EORMesh::EORMesh(const EORMesh& piecesOf, std::vector<EORPoly> polys_, std::vector<Vec3> verts_)
    : verts(std::move(verts_)),
      polys(std::move(polys_)),
      lines(piecesOf.lines),
      textures(piecesOf.textures),
      frames(piecesOf.frames),
      lvl0(piecesOf.lvl0),
      attr(piecesOf.attr) {}

// Adds up an estimate from element counts, not from reserved capacity, so spare room in the
// vectors is not included.
int64_t EORMesh::heldBytes() const {
    constexpr int64_t block = 16;  // what the allocator adds to each heap block
    int64_t bytes = int64_t(sizeof(EORMesh)) + int64_t(verts.size() * sizeof(Vec3));
    for (const EORPoly& poly : polys) {
        bytes += int64_t(sizeof(EORPoly)) + block + int64_t(poly.vi.size() * sizeof(int));
        // Coordinates are counted only for the polygons that have them.
        if (poly.uv) bytes += block + int64_t(poly.uv->size() * sizeof(int));
    }
    // sizeof does not evaluate its operand, so front() is harmless on an empty list.
    bytes += int64_t(lines.size() * sizeof(lines.front()));
    for (const EORTexture& texture : textures) {
        bytes += int64_t(sizeof(EORTexture)) + block + int64_t(texture.name.size() + texture.pixels.size());
    }
    for (const auto& [index, list] : frames) {
        bytes += 64;  // the map's node
        // The first frame of an animation counts here and again as its texture's pixels, because
        // the mesh holds both copies.
        for (const Bytes& frame : list) bytes += int64_t(sizeof(Bytes)) + block + int64_t(frame.size());
    }
    bytes += int64_t(lvl0.size() * sizeof(int)) + int64_t(attr.size());
    return bytes;
}

}  // namespace quorvane
