// Compositor: the room's layer sprites, the shading of polygons, the back-to-front
// layout of a view and drawing it. The polygon fill is in CompositorDraw.cpp.
#include "core/picture/Compositor.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <utility>



#include "core/picture/PicturePool.h"
#include "core/picture/TriangleFill.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

bool isTextured(const EORPoly& poly, const EORMesh& mesh) {
    return poly.tex && *poly.tex >= 0 && size_t(*poly.tex) < mesh.textures.size() && poly.uv;
}

// The fill colour of one polygon (see Shading::colors).
int shadedColor(const EORPoly& poly, const EORMesh& mesh) {
    int color = poly.color;
    if (!isTextured(poly, mesh)) {
        for (const auto& [first, length] : Shading::ramps) {
            if (color >= first && color <= first + length) {
                color = first;
                break;
            }
        }
    }
    return color;
}

// The pixels texture i shows (see Shading::texturePixels), where they are kept.
ByteView shownPixels(const EORMesh& mesh, size_t i, const std::map<std::string, int>& anim) {
    const EORTexture& texture = mesh.textures[i];
    const auto frames = mesh.frames.find(int(i));
    // An animated texture without frames has nothing to show but its own pixels.
    if (frames == mesh.frames.end() || frames->second.empty()) return texture.pixels;
    const auto wanted = anim.find(Shading::textureKey(texture.name));
    const int64_t last = int64_t(frames->second.size()) - 1;
    const int64_t n = std::clamp<int64_t>(wanted == anim.end() ? 0 : wanted->second, 0, last);
    return frames->second[size_t(n)];
}

}  // namespace

namespace Shading {

std::vector<int> colors(const EORMesh& mesh) {
    std::vector<int> result;
    result.reserve(mesh.polys.size());
    for (const EORPoly& poly : mesh.polys) result.push_back(shadedColor(poly, mesh));
    return result;
}

std::string textureKey(std::string_view name) {
    const std::u32string upper = codePoints(pyUpper(name));
    return fromCodePoints(std::u32string_view(upper).substr(0, 8));
}

std::vector<Bytes> texturePixels(const EORMesh& mesh, const std::map<std::string, int>& anim) {
    std::vector<Bytes> result;
    result.reserve(mesh.textures.size());
    for (size_t i = 0; i < mesh.textures.size(); ++i) {
        const ByteView pixels = shownPixels(mesh, i, anim);
        result.emplace_back(pixels.begin(), pixels.end());
    }
    return result;
}

}  // namespace Shading

Compositor::Compositor(const CAMFile& room) {
    std::copy_n(room.palette.begin(), std::min<size_t>(room.palette.size(), palette.size()), palette.begin());

    std::map<std::string, int> depths;
    for (const FlexEntry& entry : room.flex.entries) {
        if (entry.depth) depths[pyUpper(entry.name)] = *entry.depth;
    }
    const auto frames = room.allFrames();
    for (size_t i = 0; i < room.images.size(); ++i) {
        if (frames[i]->empty()) continue;
        Sprite sprite;
        sprite.name = pyUpper(room.images[i].name);
        const auto depth = depths.find(sprite.name);
        sprite.depth = depth == depths.end() ? 99999 : depth->second;
        sprite.frames = frames[i];
        sprites.push_back(std::move(sprite));
    }
}

std::vector<std::string> Compositor::spriteNames() const {
    std::vector<std::string> names;
    names.reserve(sprites.size());
    for (const Sprite& sprite : sprites) names.push_back(sprite.name);
    return names;
}

const std::vector<CAMFrame>* Compositor::frames(std::string_view named) const {
    for (const Sprite& sprite : sprites) {
        if (sprite.name == named) return sprite.frames.get();
    }
    return nullptr;
}

size_t Compositor::frameIndex(const Sprite& sprite, int64_t wanted) {
    const auto count = int64_t(sprite.frames->size());
    if (count == 0) return 0;
    int64_t k = std::min(wanted, count - 1);
    if (k < 0) k = k < -count ? 0 : count + k;
    return size_t(k);
}

namespace {

// A polygon's place in the depth order: the mean depth of its projected corners; none
// for a corner that does not exist or did not project, and for a mean that overflows.
std::optional<double> polygonDepth(const std::vector<int>& vi, const std::vector<Scene::Point>& screen) {
    double sum = 0;
    for (const int index : vi) {
        if (index < 0 || size_t(index) >= screen.size() || !std::isfinite(screen[size_t(index)][2])) return std::nullopt;
        sum += screen[size_t(index)][2];
    }
    const double depth = sum / double(vi.size());
    if (!std::isfinite(depth)) return std::nullopt;
    return depth;
}

}  // namespace

Compositor::Layout Compositor::layout(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                                      const std::vector<FlatCel>& flats) const {
    Layout out;
    size_t celCount = sprites.size() + flats.size();
    if (camera) {
        for (const DrawFigure& figure : figures) celCount += figure.shape().polys.size();
    }
    out.cels.reserve(celCount);
    for (size_t j = 0; j < sprites.size(); ++j) {
        out.cels.push_back({double(sprites[j].depth), 0, int64_t(j), 0, int(j), false});
    }
    for (size_t i = 0; i < flats.size(); ++i) {
        // A depth that is not a number cannot be placed in the order.
        if (std::isnan(flats[i].depth)) continue;
        out.cels.push_back({flats[i].depth, 0, 1'000'000 + int64_t(i), 0, int(i), true});
    }
    if (camera) {
        out.screen.reserve(figures.size());
        for (size_t f = 0; f < figures.size(); ++f) {
            const DrawFigure& figure = figures[f];
            std::vector<Scene::Point> screen;
            screen.reserve(figure.world.size());
            for (const Scene::Point& p : figure.world) screen.push_back(Scene::project(p, *camera));
            for (size_t p = 0; p < figure.shape().polys.size(); ++p) {
                const std::vector<int>& vi = figure.shape().polys[p].vi;
                if (vi.empty()) continue;
                const std::optional<double> depth = polygonDepth(vi, screen);
                if (!depth) continue;
                out.cels.push_back({*depth, 1, int64_t(f) * 100'000 + int64_t(p), int(f), int(p), false});
            }
            out.screen.push_back(std::move(screen));
            out.colors.push_back(Shading::colors(figure.shape()));
            out.textures.push_back(Shading::texturePixels(figure.shape(), figure.anim));
        }
    }
    // Back to front, then by kind and order; the last keys (flats after sprites, then
    // figure and polygon) are the order the cels were added in, so every two cels
    // differ and no stable sort (with its scratch buffer) is needed.
    std::sort(out.cels.begin(), out.cels.end(), [](const Cel& a, const Cel& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.order != b.order) return a.order < b.order;
        if (a.flat != b.flat) return b.flat;
        if (a.fig != b.fig) return a.fig < b.fig;
        return a.poly < b.poly;
    });
    return out;
}

namespace {

// A figure polygon ready to fill: where its first four corners are in the list of all
// figures' projected corners, its texture coordinates (in the mesh: the corners of the
// triangles drawn have them), and which of its triangles (0, 1, 2) and (0, 2, 3) are
// drawn (bit 0 and bit 1), all decided as Compositor::draw decides them. Half a cache
// line: the list of all is written anew for every picture.
struct alignas(32) Prim {
    std::array<uint32_t, 4> v{};
    const int* uv = nullptr;  // null for a flat colour
    int32_t tex = -1;         // the texture in the list of all figures' textures, or -1 for a flat colour
    uint8_t color = 0;        // (the fill writes the colour as a byte)
    uint8_t triangles = 0;
};
static_assert(sizeof(Prim) == 32);

// One cel to sort: its depth as a key that orders back to front as unsigned numbers,
// and its place in the order the cels are made in (sprites, flats, then each figure's
// polygons), which breaks ties as the layout's order does.
struct SortItem {
    uint64_t key = 0;
    uint32_t index = 0;
};

uint64_t backToFront(double depth) {
    const auto bits = std::bit_cast<uint64_t>(depth + 0.0);  // -0 counts as 0
    const uint64_t ascending = (bits >> 63) != 0 ? ~bits : bits | (uint64_t(1) << 63);
    return ~ascending;
}

// Sorts by key, keeping the made order among equal keys. The items are dealt into
// about as many buckets as there are items by the high bits of their keys' distance
// from the least (in the order made, within a bucket), then each bucket is put in
// order by insertion, which keeps equal keys in the order made. Where the keys gather
// in a few buckets a stable sort of the whole takes over.
void sortBackToFront(std::vector<SortItem>& items, std::vector<SortItem>& dealt, std::vector<uint32_t>& start) {
    const size_t n = items.size();
    if (n < 2) return;
    uint64_t least = items.front().key, most = least;
    for (const SortItem& item : items) {
        least = std::min(least, item.key);
        most = std::max(most, item.key);
    }
    if (least == most) return;
    const int shift = std::max(0, int(std::bit_width(most - least)) - int(std::bit_width(n)));
    const size_t buckets = size_t((most - least) >> shift) + 1;
    start.assign(buckets + 1, 0);
    for (const SortItem& item : items) ++start[size_t((item.key - least) >> shift) + 1];
    uint32_t crowded = 0;
    for (size_t b = 1; b <= buckets; ++b) {
        crowded = std::max(crowded, start[b]);
        start[b] += start[b - 1];
    }
    if (crowded > 64) {
        std::stable_sort(items.begin(), items.end(), [](const SortItem& a, const SortItem& b) { return a.key < b.key; });
        return;
    }
    dealt.resize(n);
    for (const SortItem& item : items) dealt[start[size_t((item.key - least) >> shift)]++] = item;
    // Every key of a bucket is below every key of the next, so insertion moves items
    // only within their bucket.
    for (size_t i = 1; i < n; ++i) {
        const SortItem item = dealt[i];
        size_t j = i;
        for (; j > 0 && dealt[j - 1].key > item.key; --j) dealt[j] = dealt[j - 1];
        dealt[j] = item;
    }
    items.swap(dealt);
}

bool drawable(const Scene::Point& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && p[2] > 0;
}


// The picture is drawn in bands of rows, each a task of the picture's pool (see
// PicturePool). A task gathers, sorts and draws the cels that reach its band's rows
// itself, so that a thread writes and reads its own lists: handing lists written on one
// core to another cost more than the drawing it shared out. Each band is laid out to
// hold about as much drawing as the others, from where the last picture's polygons lay.
constexpr size_t maxBands = 8;

// The screen rows, top and bottom, between which every point of a box projects: those
// of its eight corners, or none where a corner does not project in front of the camera.
// With the whole box in front of the camera, a point's screen row is a ratio of two
// affine functions with a positive denominator, so over the box it is highest and
// lowest at corners.
std::optional<std::pair<double, double>> boxRows(const std::array<Scene::Point, 2>& box, const Camera& camera) {
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    for (size_t corner = 0; corner < 8; ++corner) {
        const Scene::Point at =
            Scene::project({box[corner & 1][0], box[(corner >> 1) & 1][1], box[(corner >> 2) & 1][2]}, camera);
        if (!drawable(at)) return std::nullopt;
        top = std::min(top, at[1]);
        bottom = std::max(bottom, at[1]);
    }
    return std::pair{top, bottom};
}

// What one band gathers. Each thread keeps its lists from one picture to the next, so
// that once they have grown to the size of the views drawn, drawing a picture asks for
// no memory.
struct Gathered {
    std::vector<SortItem> items, dealt;
    std::vector<uint32_t> start;
    std::vector<Prim> prims;
    std::vector<std::array<double, 2>> corners;  // every figure's projected corners
    std::vector<TriangleFill::Texture> sources;  // every figure's textures
    std::vector<Scene::Point> screen;            // one figure's projected vertices
    std::vector<uint8_t> drawn;                  // whether each of them is drawable

    void clear() {
        items.clear();
        prims.clear();
        corners.clear();
        sources.clear();
    }
};

// What the thread that asks for pictures keeps between them: the picture's marks of
// pixels drawn (see TriangleFill::Target), which the bands share row by row; the
// flats and sprite frames of the picture being drawn; and what the next picture's
// bands are laid out from. A row's work is reckoned as `base` (its share of the
// layers) plus the polygons that begin in it. Each band's thread (the caller draws band
// 0, pool thread b first takes band b) may start later than the others and work at
// another pace (a core waking from sleep runs slowly at first), so each band keeps how
// long after the picture's start it began and how long a unit of work took it, and
// the next picture's bands get shares of the work that would have them end together.
struct BandPlan {
    std::unique_ptr<std::array<uint8_t, Framebuffer::width * Framebuffer::height>> marks =
        std::make_unique<std::array<uint8_t, Framebuffer::width * Framebuffer::height>>();
    // Per band, how many of its polygons begin in each of its rows.
    std::array<std::array<uint32_t, Framebuffer::height>, maxBands> counted{};
    std::array<uint32_t, Framebuffer::height> polygonsOfRow{};
    std::vector<uint32_t> flatOf;
    std::vector<const CAMFrame*> shown;
    // Per band, in this picture: nanoseconds from the picture's start to the band's,
    // and the band's own.
    std::array<int64_t, maxBands> began{}, took{};
    // Per band, over the last pictures: its start and its nanoseconds per unit of work.
    std::array<double, maxBands> lateness{}, pace{};
    // Per band, in this picture: whether the calling thread drew it.
    std::array<bool, maxBands> byCaller{};
    // The bands the next picture may be drawn in: one more than the last picture's
    // threads drew. Each band gathers for itself, so a band that no pool thread takes in
    // time costs the caller, who draws it, a second gathering of the figures it shares
    // with the caller's own. On a machine whose cores are all busy with other work the
    // pool's threads come late or not at all; with every band kept, the caller drew six
    // of eight and a picture cost it 40% more than drawn whole.
    size_t limit = maxBands;

    BandPlan() { pace.fill(1); }

    // The first row of each of `bands` bands and, last, the picture's height. Each band
    // keeps at least one row.
    std::array<int64_t, maxBands + 1> layOut(size_t bands, uint64_t base) const {
        if (bands <= 1) return {0, Framebuffer::height};
        double total = 0;
        for (const uint32_t n : polygonsOfRow) total += double(base + n);
        // The end time at which the bands, each from its start at its pace, do all the
        // work between them (found by halving), and so each band's share.
        const auto doneBy = [&](double end) {
            double work = 0;
            for (size_t b = 0; b < bands; ++b) work += std::max(0.0, end - lateness[b]) / pace[b];
            return work;
        };
        double low = 0, high = 1;
        while (doneBy(high) < total) high *= 2;
        for (int step = 0; step < 50; ++step) {
            const double middle = (low + high) / 2;
            (doneBy(middle) < total ? low : high) = middle;
        }
        std::array<int64_t, maxBands + 1> first{};
        double sum = 0, upTo = 0;
        size_t band = 1;
        upTo += std::max(0.0, high - lateness[0]) / pace[0];
        for (int64_t row = 0; row < Framebuffer::height && band < bands; ++row) {
            sum += double(base + polygonsOfRow[size_t(row)]);
            if (sum >= upTo && row + 1 > first[band - 1]) {
                first[band] = row + 1;
                upTo += std::max(0.0, high - lateness[band]) / pace[band];
                ++band;
            }
        }
        for (; band <= bands; ++band) first[band] = Framebuffer::height;
        for (size_t b = 1; b < bands; ++b) first[b] = std::min<int64_t>(first[b], Framebuffer::height - int64_t(bands - b));
        return first;
    }

    // Takes in which thread drew each of the `bands` bands of the picture just drawn.
    void countThreads(size_t bands) {
        size_t threads = 1;  // the caller
        for (size_t b = 0; b < bands; ++b) threads += byCaller[b] ? 0 : 1;
        limit = std::min(threads + 1, maxBands);
    }

    // Takes in the picture just drawn in `bands` bands from `first` on.
    void learn(size_t bands, const std::array<int64_t, maxBands + 1>& first, uint64_t base) {
        for (size_t b = 0; b < bands; ++b) {
            double work = 0;
            for (int64_t row = first[b]; row < first[b + 1]; ++row) {
                polygonsOfRow[size_t(row)] = counted[b][size_t(row)];
                work += double(base + counted[b][size_t(row)]);
            }
            // Halfway toward this picture's figures, so that one slow picture moves
            // the bands only so far.
            lateness[b] = (lateness[b] + double(began[b])) / 2;
            if (work > 0 && took[b] > 0) pace[b] = (pace[b] + double(took[b]) / work) / 2;
        }
    }
};

// The first and last rows a box from `top` to `bottom` reaches, as the fill limits its
// rows to the picture (last < first where it reaches none).
std::pair<int64_t, int64_t> rowsOf(double top, double bottom) {
    return {int64_t(std::clamp(top, 0.0, 1e9)), int64_t(std::clamp(bottom, -1e9, double(Framebuffer::height - 1)))};
}

// What every band of one picture is drawn from: the view, the picture's marks, and
// how many polygons, vertices and textures the figures have (for the lists' room).
struct PictureJob {
    const std::vector<Compositor::Sprite>& sprites;
    const std::vector<const CAMFrame*>& shown;  // the frame each sprite shows
    const std::vector<FlatCel>& flats;
    const std::vector<uint32_t>& flatOf;        // the flats that have a place in the order
    const std::optional<Camera>& camera;
    const std::vector<DrawFigure>& figures;
    Framebuffer& into;
    std::array<uint8_t, Framebuffer::width * Framebuffer::height>& marks;
    size_t firstPrim, polygons, vertices, textures;
};

// Draws the rows from `firstRow` to before `endRow`: cleared, their cels gathered and
// sorted back to front, then drawn front to back. Every cel writes a pixel regardless
// of what it held, so the last writer of a pixel back to front is the first front to
// back, and each cel leaves the pixels a nearer one drew (marked in the marks). The
// picture is the painter's, and cels hidden behind nearer ones cost only the look at
// their marks. A band's cels are the whole picture's that reach its rows, in the same
// order, so its pixels are those of the whole drawn at once. Unless the band is the
// whole picture, `counted` gets, for each of its rows, how many of its polygons begin
// there.
void drawBand(const PictureJob& job, int64_t firstRow, int64_t endRow,
              std::array<uint32_t, Framebuffer::height>& counted) {
    const std::vector<Compositor::Sprite>& sprites = job.sprites;
    const std::vector<FlatCel>& flats = job.flats;
    const std::vector<uint32_t>& flatOf = job.flatOf;
    const std::vector<DrawFigure>& figures = job.figures;
    const std::optional<Camera>& camera = job.camera;
    Framebuffer& into = job.into;
    std::array<uint8_t, Framebuffer::width * Framebuffer::height>& marks = job.marks;
    const size_t spriteCount = sprites.size(), firstPrim = job.firstPrim;
    const bool whole = firstRow == 0 && endRow == Framebuffer::height;
    const auto firstPixel = size_t(firstRow * Framebuffer::width), endPixel = size_t(endRow * Framebuffer::width);
    std::fill(into.pixels.begin() + firstPixel, into.pixels.begin() + endPixel, uint8_t{0});
    std::fill(marks.begin() + firstPixel, marks.begin() + endPixel, uint8_t{0});
    std::fill(counted.begin() + firstRow, counted.begin() + endRow, 0);

    thread_local Gathered gathered;
    gathered.clear();
    std::vector<SortItem>& items = gathered.items;
    std::vector<Prim>& prims = gathered.prims;
    std::vector<std::array<double, 2>>& corners = gathered.corners;
    std::vector<TriangleFill::Texture>& sources = gathered.sources;
    std::vector<Scene::Point>& screen = gathered.screen;
    std::vector<uint8_t>& drawn = gathered.drawn;
    items.reserve(firstPrim + job.polygons);
    prims.reserve(job.polygons);
    corners.reserve(job.vertices);
    sources.reserve(job.textures);
    for (size_t j = 0; j < spriteCount; ++j) items.push_back({backToFront(double(sprites[j].depth)), uint32_t(j)});
    for (size_t k = 0; k < flatOf.size(); ++k) {
        items.push_back({backToFront(flats[flatOf[k]].depth), uint32_t(spriteCount + k)});
    }
    if (camera) {
        for (const DrawFigure& figure : figures) {
            if (!whole && figure.bounds) {
                // A figure whose box reaches none of the band's rows is passed over before
                // its vertices are projected. Two rows more each way than the box's
                // corners give leave room for the rounding of each vertex's own
                // projection; a figure that reaches the band only within them is then
                // passed over by its vertices' rows, below.
                if (const auto rows = boxRows(*figure.bounds, *camera)) {
                    const auto [firstOfBox, lastOfBox] = rowsOf(rows->first - 2, rows->second + 2);
                    if (std::max(firstOfBox, firstRow) > std::min(lastOfBox, endRow - 1)) continue;
                }
            }
            const EORMesh& mesh = figure.shape();
            const auto firstCorner = uint32_t(corners.size());
            const auto firstTexture = int32_t(sources.size());
            // The rows between the figure's highest and lowest drawable vertex hold
            // every triangle of it that is drawn.
            double top = std::numeric_limits<double>::infinity(), bottom = -top;
            const size_t count = figure.world.size();
            screen.resize(count);
            drawn.resize(count);
            corners.resize(firstCorner + count);
            for (size_t v = 0; v < count; ++v) {
                const Scene::Point at = Scene::project(figure.world[v], *camera);
                screen[v] = at;
                corners[firstCorner + v] = {at[0], at[1]};
                const bool shown = drawable(at);
                drawn[v] = shown ? 1 : 0;
                if (shown) top = std::min(top, at[1]), bottom = std::max(bottom, at[1]);
            }
            if (!whole) {
                // A figure that reaches none of the band's rows draws nothing in it.
                const auto [firstOfFigure, lastOfFigure] = rowsOf(top, bottom);
                if (!(top <= bottom) || std::max(firstOfFigure, firstRow) > std::min(lastOfFigure, endRow - 1)) continue;
            }
            // The first of the band's rows that a polygon's triangles can reach, from
            // the drawable ones of its first four corners (every triangle drawn has
            // only such corners), or -1 for none; -1 too for a polygon that draws
            // nothing anywhere, of fewer than three corners or naming a vertex that
            // is not there.
            const auto firstRowIn = [&](const std::vector<int>& vi, uint32_t first) -> int64_t {
                if (vi.size() < 3) return -1;
                double high = std::numeric_limits<double>::infinity(), low = -high;
                for (size_t c = 0; c < std::min<size_t>(vi.size(), 4); ++c) {
                    if (vi[c] < 0 || size_t(vi[c]) >= drawn.size()) return -1;
                    if (drawn[size_t(vi[c])] == 0) continue;
                    high = std::min(high, corners[first + uint32_t(vi[c])][1]);
                    low = std::max(low, corners[first + uint32_t(vi[c])][1]);
                }
                if (!(high <= low)) return -1;
                const auto [firstOfPolygon, lastOfPolygon] = rowsOf(high, low);
                const int64_t from = std::max(firstOfPolygon, firstRow);
                return from <= std::min(lastOfPolygon, endRow - 1) ? from : -1;
            };
            for (size_t t = 0; t < mesh.textures.size(); ++t) {
                sources.push_back({shownPixels(mesh, t, figure.anim), mesh.textures[t].width, mesh.textures[t].height});
            }
            for (const EORPoly& poly : mesh.polys) {
                const std::vector<int>& vi = poly.vi;
                // In a band of the picture, a polygon that reaches none of its rows is
                // passed over first, and each of the band's rows counts the polygons
                // that begin there.
                int64_t begins = 0;
                if (!whole && (begins = firstRowIn(vi, firstCorner)) < 0) continue;
                if (vi.empty()) continue;
                const std::optional<double> depth = polygonDepth(vi, screen);
                if (!depth) continue;
                // A polygon of fewer than three corners has its place but draws
                // nothing; so does one that reaches none of the band's rows. The order
                // of the rest is unchanged by their absence.
                if (vi.size() < 3) continue;

                Prim prim;
                prim.color = uint8_t(shadedColor(poly, mesh));
                const bool textured = isTextured(poly, mesh);
                if (textured) {
                    prim.tex = firstTexture + int32_t(*poly.tex);
                    prim.uv = poly.uv->data();
                }
                const size_t known = textured ? poly.uv->size() : 0;
                const size_t count = std::min<size_t>(vi.size(), 4);
                for (size_t c = 0; c < count; ++c) prim.v[c] = firstCorner + uint32_t(vi[c]);
                // A triangle is drawn when its corners are all drawable and, on a
                // textured polygon, all have texture coordinates.
                const auto usable = [&](size_t c) { return drawn[size_t(vi[c])] != 0 && (!textured || 2 * c + 1 < known); };
                const bool shared = usable(0) && usable(2);
                if (shared && usable(1)) prim.triangles |= 1;
                if (count == 4 && shared && usable(3)) prim.triangles |= 2;
                if (prim.triangles == 0) continue;
                if (!whole) ++counted[size_t(begins)];
                items.push_back({backToFront(*depth), uint32_t(firstPrim + prims.size())});
                prims.push_back(prim);
            }
        }
    }
    sortBackToFront(items, gathered.dealt, gathered.start);

    const TriangleFill::Target target{into.pixels.data(), Framebuffer::width, endRow, marks.data(), firstRow};
    const std::array<std::array<size_t, 3>, 2> triangles{{{0, 1, 2}, {0, 2, 3}}};
    // The polygons are read in depth order, all over their list: each is asked for a few
    // cels ahead, so that the fill need not wait for it.
    constexpr size_t ahead = 8;
    for (size_t n = items.size(); n-- > 0;) {
        if (n >= ahead && items[n - ahead].index >= firstPrim) {
            __builtin_prefetch(&prims[items[n - ahead].index - firstPrim]);
        }
        const SortItem& item = items[n];
        if (item.index < spriteCount) {
            into.blitBehind(*job.shown[item.index], 0, 0, marks, firstRow, endRow);
            continue;
        }
        if (item.index < firstPrim) {
            const FlatCel& flat = flats[flatOf[item.index - spriteCount]];
            into.blitBehind(flat.frame, flat.x, flat.y, marks, firstRow, endRow);
            continue;
        }
        const Prim& prim = prims[item.index - firstPrim];
        // A polygon whose box holds only drawn pixels draws none: looked at once for
        // both its triangles (corners 0 and 2 are in both; a triangle drawn has finite
        // corners).
        double left = corners[prim.v[0]][0], right = left, top = corners[prim.v[0]][1], bottom = top;
        const auto extend = [&](size_t c) {
            const std::array<double, 2>& p = corners[prim.v[c]];
            left = std::min(left, p[0]);
            right = std::max(right, p[0]);
            top = std::min(top, p[1]);
            bottom = std::max(bottom, p[1]);
        };
        extend(2);
        if (prim.triangles & 1) extend(1);
        if (prim.triangles & 2) extend(3);
        if (TriangleFill::hidden(left, right, top, bottom, target)) continue;
        const TriangleFill::Texture* source = prim.tex >= 0 ? &sources[size_t(prim.tex)] : nullptr;
        // The polygon's second triangle is drawn after its first, so before it here.
        for (size_t k = 2; k-- > 0;) {
            if ((prim.triangles & (1 << k)) == 0) continue;
            // Made whole from its values: a default-made array is first cleared, which
            // cost a string store per triangle.
            const auto corner = [&](size_t c) {
                const size_t at = triangles[k][c];
                const std::array<double, 2>& p = corners[prim.v[at]];
                return TriangleFill::Corner{p[0], p[1], source ? double(prim.uv[2 * at]) : 0.0,
                                            source ? double(prim.uv[2 * at + 1]) : 0.0};
            };
            const std::array<TriangleFill::Corner, 3> triangle{corner(0), corner(1), corner(2)};
            TriangleFill::fill(triangle, source, prim.color, target);
        }
    }
}

}  // namespace

void Compositor::render(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                        const std::map<std::string, int64_t>& spriteFrames, const std::vector<FlatCel>& flats,
                        Framebuffer& into) const {
    render(camera, figures, spriteFrames, flats, into, PicturePool::shared());
}

void Compositor::render(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                        const std::map<std::string, int64_t>& spriteFrames, const std::vector<FlatCel>& flats,
                        Framebuffer& into, PicturePool& pool) const {
    into.palette = palette;
    const auto frameOf = [&](const Sprite& sprite) -> const CAMFrame& {
        const auto wanted = spriteFrames.find(sprite.name);
        return (*sprite.frames)[frameIndex(sprite, wanted == spriteFrames.end() ? 0 : wanted->second)];
    };

    // The order of the cels as made is the layout's order among equal depths as long as
    // the sprites and each figure's polygons are fewer than the layout's order numbers
    // set apart; beyond that (never in the game's data) the layout decides.
    bool madeOrder = sprites.size() < 1'000'000;
    for (const DrawFigure& figure : figures) madeOrder = madeOrder && figure.shape().polys.size() <= 100'000;
    if (!madeOrder) {
        into.clear(0);
        const Layout view = layout(camera, figures, flats);
        for (const Cel& cel : view.cels) {
            if (cel.flat) {
                const FlatCel& flat = flats[size_t(cel.poly)];
                into.blit(flat.frame, flat.x, flat.y);
            } else if (cel.kind == 1) {
                const auto f = size_t(cel.fig);
                const auto p = size_t(cel.poly);
                draw(figures[f].shape().polys[p], figures[f].shape(), view.colors[f][p], view.textures[f], view.screen[f],
                     into);
            } else {
                into.blit(frameOf(sprites[size_t(cel.poly)]), 0, 0);
            }
        }
        return;
    }

    // The cels as the layout makes them (the same ones, with the same depths), each
    // polygon with what its fill needs gathered in the order of the figure's data, each
    // band with those that reach its rows.
    thread_local BandPlan callerPlan;
    BandPlan& plan = callerPlan;  // the caller's, also where a pool thread draws a band
    std::array<uint8_t, Framebuffer::width * Framebuffer::height>& marks = *plan.marks;
    std::vector<uint32_t>& flatOf = plan.flatOf;
    flatOf.clear();
    for (size_t i = 0; i < flats.size(); ++i) {
        if (!std::isnan(flats[i].depth)) flatOf.push_back(uint32_t(i));
    }
    // Sprites, then flats, then each figure's polygons: the order the cels are made in.
    const size_t firstPrim = sprites.size() + flatOf.size();
    size_t polygons = 0, vertices = 0, textures = 0;
    if (camera) {
        for (const DrawFigure& figure : figures) {
            polygons += figure.shape().polys.size();
            vertices += figure.world.size();
            textures += figure.shape().textures.size();
        }
    }

    const size_t bands = std::min({size_t(pool.workers()), maxBands, plan.limit});
    const uint64_t base = 1 + firstPrim;
    const std::array<int64_t, maxBands + 1> firstRows = plan.layOut(bands, base);

    plan.shown.clear();
    for (const Sprite& sprite : sprites) plan.shown.push_back(&frameOf(sprite));
    const PictureJob job{sprites, plan.shown, flats, flatOf, camera, figures, into, marks,
                         firstPrim, polygons, vertices, textures};
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto nanoseconds = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    };
    const std::thread::id caller = std::this_thread::get_id();
    pool.run(bands, [&](size_t band) {
        const Clock::time_point began = Clock::now();
        drawBand(job, firstRows[band], firstRows[band + 1], plan.counted[band]);
        plan.began[band] = nanoseconds(began - start);
        plan.took[band] = nanoseconds(Clock::now() - began);
        plan.byCaller[band] = std::this_thread::get_id() == caller;
    });
    if (bands > 1) plan.learn(bands, firstRows, base);
    plan.countThreads(bands);
}

}  // namespace quorvane
