/*
 * Paints the rooms and the options dialog's background as 320 by 200 arrays of palette indices,
 * and builds the matching palettes, the box figures and key, the font and the dialog's texts, from
 * constants and formulas alone. A room function fills a Canvas from the back to the front, so
 * later shapes cover earlier ones, and places things through one perspective shared by column, row
 * and floorDepth. Canvas::shade picks an index from a colour ramp and palette() later gives that
 * index its colour, so both must agree on the ramps' order and start. Texture comes from a hash of
 * the coordinates instead of a random generator, so the same pixels come out on each call.
 */
#include "support/CompleteGameArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "support/EORWriter.h"
#include "support/FNTWriter.h"

namespace quorvane::test::CompleteGameArt {

namespace {

using RGB = std::array<int, 3>;

// The background ramps: sixteen shades each from `firstBackground` on, dark to light.
enum Ramp : int { stone, warmTile, coolTile, sky, grass, sea, wood, sand, banner, darkWood, glow, cloud };
// The rows stand in the order of the Ramp values, because shade turns a ramp into an index by its
// number and palette() walks this table by position. Twelve ramps of sixteen shades take 192
// entries, so firstBackground can be at most 64 before an index no longer fits in a byte.
// Components run from 0 to 63.
constexpr std::array<std::array<RGB, 2>, 12> rampEnds{{
    {RGB{8, 7, 6}, RGB{46, 42, 36}},     // stone
    {RGB{12, 6, 3}, RGB{48, 30, 16}},    // warm floor tiles
    {RGB{4, 6, 10}, RGB{28, 32, 42}},    // cool floor tiles
    {RGB{4, 8, 22}, RGB{40, 52, 63}},    // sky
    {RGB{3, 12, 3}, RGB{24, 46, 14}},    // grass
    {RGB{2, 8, 18}, RGB{16, 38, 52}},    // sea
    {RGB{13, 7, 3}, RGB{46, 30, 14}},    // wood
    {RGB{22, 17, 9}, RGB{60, 52, 34}},   // sand
    {RGB{12, 3, 16}, RGB{44, 16, 52}},   // banners
    {RGB{5, 3, 1}, RGB{24, 14, 6}},      // dark wood, iron
    {RGB{40, 22, 3}, RGB{63, 60, 42}},   // fire, sun
    {RGB{30, 32, 36}, RGB{62, 62, 63}},  // clouds, foam, stars
}};

// The figures' and the key's colours: each bright and of a hue no ramp has.
constexpr std::array<RGB, 22> figureColours{{
    RGB{0, 0, 0},
    RGB{63, 12, 10}, RGB{46, 5, 5},    // 1, 2: the hero's red tunic, lit and shaded
    RGB{16, 28, 63}, RGB{8, 14, 46},   // 3, 4: blue trousers
    RGB{63, 48, 38}, RGB{50, 34, 24},  // 5, 6: skin
    RGB{63, 63, 14}, RGB{50, 44, 4},   // 7, 8: yellow hair and belt
    RGB{52, 12, 52}, RGB{36, 6, 36},   // 9, 10: magenta boots
    RGB{14, 62, 20}, RGB{6, 42, 12},   // 11, 12: the brute's green
    RGB{63, 36, 4}, RGB{46, 24, 2},    // 13, 14: the brute's orange
    RGB{20, 63, 63},                   // 15: the brute's cyan eyes
    RGB{63, 56, 10}, RGB{58, 48, 6}, RGB{52, 42, 4}, RGB{46, 36, 4}, RGB{62, 52, 16}, RGB{55, 45, 9},  // 16-21: key
}};

constexpr int W = 320, H = 200;

// 4 x 4 ordered dither thresholds in [0, 1).
double bayer(int x, int y) {
    // Masking with 3 repeats the matrix every four pixels both ways. The half added keeps the
    // thresholds off both ends, from 0.03125 to 0.96875, so a whole level plus a threshold still
    // floors to that level.
    static constexpr int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// A small deterministic noise in [0, 1) for texture.
double noise(int x, int y, int salt = 0) {
    // Unsigned arithmetic wraps by definition, so large products and negative coordinates are well
    // defined here. The salt lets one place have unrelated textures; dividing the low sixteen bits
    // by 65536 keeps the result below 1.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65536.0;
}

// The game's camera looks level from 80 units up: the horizon is row 100, and a floor
// row lies at this depth; a point at (side, depth, height) shows at these columns and rows.
constexpr double focal = 204.5, vertical = 170.3485, eye = 80;
// The inverse of `row` for height 0: row 200 lies 136 units away, row 101 about 13628. Row 100
// would divide by zero, so the floor loops pass pixel centres (y + 0.5) from row 100.5 or lower on
// the screen.
double floorDepth(double row) { return vertical * eye / (row - 100); }
// Solved for `side`, this is the (x + 0.5 - 160) * d / focal that the floor painters use, so a
// floor pattern and an object placed at the same side line up.
double column(double side, double depth) { return 160 + focal * side / depth; }
// A height of 80, the eye's, lands on row 100 at any depth; taller things rise above the horizon
// and lower ones fall below it. Depth must be positive.
double row(double height, double depth) { return 100 - vertical * (height - eye) / depth; }

// The image under construction, row by row from the top left, one palette index a pixel. It starts
// as the darkest stone shade, which shows wherever nothing is painted.
struct Canvas {
    Bytes pixels = Bytes(size_t(W * H), firstBackground);

    void put(int x, int y, uint8_t colour) {
        // Clipping here lets shapes hang over the picture's edge without writing outside the
        // array.
        if (x >= 0 && x < W && y >= 0 && y < H) pixels[size_t(y * W + x)] = colour;
    }
    // A shade of `ramp`, `level` from 0 to 15 between whole shades dithered.
    void shade(int x, int y, Ramp ramp, double level) {
        // The threshold carries a fractional level up on a matching share of the pixels: level 6.5
        // gives shade 7 on eight of sixteen and shade 6 on the rest. The clamp makes levels that
        // are too bright or too dark stop at the ramp's ends, where they would otherwise run into
        // the neighbouring ramp's colours.
        const int l = std::clamp(int(std::floor(level + bayer(x, y))), 0, 15);
        put(x, y, uint8_t(firstBackground + 16 * int(ramp) + l));
    }
    // Covers x0 to x1 - 1 and y0 to y1 - 1, cut to the picture; `paint` gets picture coordinates
    // and may leave a pixel alone to let what lies behind show through. A range turned round
    // paints nothing.
    void fill(int x0, int y0, int x1, int y1, const std::function<void(int, int)>& paint) {
        for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(W, x1); ++x) paint(x, y);
    }
    void disc(double cx, double cy, double r, const std::function<void(int, int, double)>& paint) {
        // The box is a pixel or so larger than the circle, since the conversions to int cut
        // fractions off; the distance test then decides. `paint` gets that distance as a share of
        // the radius, 0 at the centre and 1 at the rim, so r must not be zero.
        fill(int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 2, int(cy + r) + 2, [&](int x, int y) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            if (d <= 1) paint(x, y, d);
        });
    }
};

// A flame on a bracket (the wall's own light shows its glow).
void torch(Canvas& c, double x, double y) {
    // The bracket goes first, so the flame covers its top end, and the smaller, brighter disc goes
    // last to make the flame's hot upper part.
    c.fill(int(x) - 1, int(y) + 3, int(x) + 2, int(y) + 12, [&](int px, int py) { c.shade(px, py, darkWood, 2); });
    c.disc(x, y, 4, [&](int px, int py, double d) { c.shade(px, py, glow, 15 - d * 8); });
    c.disc(x, y - 3, 2.5, [&](int px, int py, double d) { c.shade(px, py, glow, 15 - d * 4); });
}

// A brick wall over rows [top, bottom): bricks of 16 x 7 pixels, lit by `light`.
void brickWall(Canvas& c, int top, int bottom, const std::function<double(int, int)>& light) {
    // Rows count from `top`, so the pattern moves with the wall. Odd courses are shifted by half a
    // brick: with top 0, the upright joints fall on x = 15, 31 and so on in course 0, but on x =
    // 7, 23 and so on in course 1.
    c.fill(0, top, W, bottom, [&](int x, int y) {
        const int course = (y - top) / 7;
        const int bx = (x + (course % 2) * 8) % 16;
        const bool mortar = (y - top) % 7 == 6 || bx == 15;
        // Mortar is three shades darker. For bricks the noise is taken per sixteen columns and per
        // course, not per pixel, so a tone of up to one shade either way holds over a whole patch
        // and reads as brick, not as grain.
        const double l = light(x, y) + (mortar ? -3 : noise(x / 16 + course * 7, course) * 2 - 1);
        c.shade(x, y, stone, l);
    });
}

// Painted from far to near: wall, floor, gate, pillars, banners, torches. A new piece belongs
// after what it should hide.
Bytes hall() {
    Canvas c;
    const double wallDepth = 2600;
    // The row where the floor meets a wall 2600 units away: 100 + 5.24, rounded up to 106. The
    // wall ends there and the floor begins, so no row is left unpainted between them.
    const int wallBottom = int(std::ceil(100 + vertical * eye / wallDepth));
    const auto lit = [](int x, int y) {
        double l = 3 + 3 * y / 100.0;
        // Each torch adds up to 7 shades at its flame, falling to about 2.6 at 30 pixels away, as
        // 900 is 30 squared. The places must match the two torch calls at the end, or the glow
        // parts from the flames.
        for (const double tx : {95.0, 225.0}) l += 7 * std::exp(-(std::pow(x - tx, 2) + std::pow(y - 62, 2)) / 900);
        return l;
    };
    brickWall(c, 0, wallBottom, lit);
    // Checkered floor tiles of 120 units, brighter toward the viewer; far off, where
    // a tile would be a pixel or two, the floor is the tiles' mean.
    c.fill(0, wallBottom, W, H, [&](int x, int y) {
        const double d = floorDepth(y + 0.5);
        const double side = (x + 0.5 - 160) * d / focal;
        // Floor, not a plain conversion to int, keeps the tiles left of the middle the same width
        // as the others. The test is for not zero because a negative sum leaves -1: side -150 and
        // depth 150 give -2 + 1 = -1, a dark tile.
        const bool dark = (int(std::floor(side / 120)) + int(std::floor(d / 120))) % 2 != 0;
        const double l = 3 + 10 * (y - wallBottom) / double(H - wallBottom);
        // This catches the first two floor rows, at depths of about 2097 and 1817; row 108, at
        // about 1603, already shows tiles.
        if (d > 1800) c.shade(x, y, stone, l - 1);
        else c.shade(x, y, dark ? coolTile : warmTile, l + (dark ? 1 : 0));
    });
    // The gate: an arch of light stone around a door of planks with iron bands.
    const double gx0 = column(-400, wallDepth), gx1 = column(400, wallDepth), top = row(700, wallDepth);
    // The arch is a half circle as wide as the gate, centred at the height `top` where the
    // straight sides end; here about 31 pixels.
    const double radius = (gx1 - gx0) / 2;
    // Tells whether a point lies in the gate's outline widened by `grow`. Below `top` the side
    // limits are enough; above it the point must lie within the half circle.
    const auto inGate = [&](double x, double y, double grow) {
        if (x < gx0 - grow || x > gx1 + grow || y > wallBottom) return false;
        return y >= top || std::hypot(x - 160, y - top) <= radius + grow;
    };
    c.fill(0, 0, W, wallBottom, [&](int x, int y) {
        // The door is tested before the wider outline, so the second test is left with just the
        // four-pixel border around it, which becomes the stone frame.
        if (inGate(x + 0.5, y + 0.5, 0)) {
            const bool plankEdge = (x - int(gx0)) % 7 == 0;
            const bool band = std::abs(y - int(top + 8)) <= 1 || std::abs(y - (wallBottom - 10)) <= 1;
            // Iron bands win over plank edges, so they run unbroken across the door. Dividing y by
            // 3 stretches the noise into short upright streaks, like wood grain.
            c.shade(x, y, darkWood, band ? 1 : plankEdge ? 4 : 9 + noise(x, y / 3) * 3);
        } else if (inGate(x + 0.5, y + 0.5, 4)) {
            c.shade(x, y, stone, 12 + noise(x, y) * 2);
        }
    });
    c.disc(int(gx1) - 6, wallBottom - 24, 2, [&](int x, int y, double) { c.shade(x, y, glow, 10); });
    // Two pillars in front of the wall, round by their shading.
    for (const double side : {-1100.0, 1100.0}) {
        const double depth = 2000, cx = column(side, depth), half = focal * 90 / depth;
        const int base = int(100 + vertical * eye / depth);
        c.fill(int(cx - half), 0, int(cx + half) + 1, base, [&](int x, int y) {
            // u runs from -1 to 1 across the pillar. Pixels beyond that are dropped because the
            // square root below would be of a negative number, and the result could not be turned
            // into a shade.
            const double u = (x + 0.5 - cx) / half;
            if (std::abs(u) > 1) return;
            // The square root is how far a round surface faces the viewer: full in the middle,
            // nothing at the edges. The part right of 0.4 loses two shades more, so the light
            // seems to come from the left.
            c.shade(x, y, stone, 2 + 12 * std::sqrt(1 - u * u) * (0.7 + 0.3 * y / base) - (u > 0.4 ? 2 : 0));
        });
        c.fill(int(cx - half) - 3, base - 5, int(cx + half) + 4, base, [&](int x, int y) { c.shade(x, y, stone, 13); });
        c.fill(int(cx - half) - 3, 10, int(cx + half) + 4, 15, [&](int x, int y) { c.shade(x, y, stone, 12); });
    }
    // Banners hanging from the top beside the gate.
    for (const double bx : {122.0, 198.0}) {
        c.fill(int(bx) - 8, 0, int(bx) + 8, 40, [&](int x, int y) {
            // Leaves out a triangle that widens by a pixel a side per row below row 30, so the
            // wall shows through and the banner ends in two points.
            if (y > 30 && std::abs(x + 0.5 - bx) < (y - 30)) return;
            c.shade(x, y, banner, 8 + 4 * std::cos((x - bx) / 5) + (std::abs(x + 0.5 - bx) < 2 && y > 8 && y < 22 ? 5 : 0));
        });
    }
    torch(c, 95, 62);
    torch(c, 225, 62);
    return c.pixels;
}

void skyGradient(Canvas& c, int bottom, double fromLevel, double toLevel) {
    // The level moves evenly from `fromLevel` at row 0 toward `toLevel`, which it would reach at
    // `bottom`, the first row not painted. For the yard, 5 to 14 over 100 rows, row 50 has level
    // 9.5.
    c.fill(0, 0, W, bottom, [&](int x, int y) { c.shade(x, y, sky, fromLevel + (toLevel - fromLevel) * y / bottom); });
}

// Five overlapping discs whose offsets and radii are multiples of `size`, so a cloud keeps its
// shape at any scale.
void puff(Canvas& c, double x, double y, double size) {
    for (const auto& [dx, dy, r] : std::vector<std::array<double, 3>>{
             {0, 0, 1}, {-1.1, 0.35, 0.7}, {1.1, 0.3, 0.75}, {0.5, -0.45, 0.7}, {-0.5, -0.3, 0.6}}) {
        c.disc(x + dx * size, y + dy * size, r * size, [&](int px, int py, double d) {
            // The last term brightens the top and darkens the underside: two shades up at one
            // `size` above the centre, two down at one below.
            c.shade(px, py, cloud, 13 - d * 3 + (py - y) / size * -2);
        });
    }
}

void tree(Canvas& c, double side, double depth) {
    // `s` is pixels per unit at this depth, so trunk and crown shrink with distance. The crown,
    // centred 500 units up with a radius of 180, reaches down to about 320 and hides the top of
    // the 350-unit trunk.
    const double x = column(side, depth), foot = row(0, depth), s = focal / depth;
    c.fill(int(x - 20 * s), int(row(350, depth)), int(x + 20 * s) + 1, int(foot) + 1,
           [&](int px, int py) { c.shade(px, py, wood, 5 + noise(px, py) * 2); });
    c.disc(x, row(500, depth), 180 * s, [&](int px, int py, double d) {
        c.shade(px, py, grass, 13 - d * 6 - (px > x ? 2 : 0) + noise(px, py, 3) * 2);
    });
}

Bytes yard() {
    Canvas c;
    skyGradient(c, 100, 5, 14);
    c.disc(255, 28, 20, [&](int x, int y, double d) { c.shade(x, y, glow, 15 - d * 4); });
    puff(c, 60, 28, 10);
    puff(c, 150, 45, 8);
    puff(c, 215, 16, 7);
    // Hills far away, then the grass with a path of flagstones to the gate.
    c.fill(0, 70, W, 101, [&](int x, int y) {
        // Two sine waves of different length keep the skyline from repeating visibly; it lies from
        // 1 row below to 21 rows above row 100.
        const double ridge = 100 - (10 + 7 * std::sin(x / 23.0) + 4 * std::sin(x / 9.0 + 1));
        if (y >= ridge) c.shade(x, y, grass, 3 + (y - ridge) / 8);
    });
    c.fill(0, 101, W, H, [&](int x, int y) {
        // Grass and path both begin at row 101, and each pixel is taken back to its place on the
        // ground, so the path narrows toward the horizon by itself.
        const double d = floorDepth(y + 0.5), side = (x + 0.5 - 160) * d / focal;
        const double near = (y - 100) / 100.0;
        if (std::abs(side) < 260) {
            // Joints cross the path every 260 units and one seam runs along its middle. The tone
            // below is chosen by course and by side of that seam, so each slab has one even shade.
            const bool joint = std::fmod(d, 260) < 26 || std::abs(std::abs(side) - 0) < 8;
            c.shade(x, y, stone, 5 + near * 8 + (joint ? -3 : noise(int(d / 260), int(side > 0), 5) * 2));
        } else {
            c.shade(x, y, grass, 5 + near * 8 + noise(x, y, 7) * 3 - 1.5);
        }
    });
    // The trees go from the farthest to the nearest, so a near one would cover a far one where
    // they meet.
    tree(c, -2600, 7000);
    tree(c, 2200, 5200);
    tree(c, -1400, 3000);
    tree(c, 1500, 2600);
    return c.pixels;
}

Bytes quay() {
    Canvas c;
    // A sunset: the sky darkens upward, the light of the low sun on the sea.
    c.fill(0, 0, W, 100, [&](int x, int y) {
        // `warm` is the share of glow pixels, from 0 at row 40 to 1 at row 65. Since shade dithers
        // within a single ramp, the threshold is used here to mix two: at row 52 the share is 0.48
        // and half the pixels turn to glow.
        const double warm = std::clamp((y - 40) / 25.0, 0.0, 1.0);
        if (bayer(x, y) >= warm) c.shade(x, y, sky, 1 + y / 7.0);
        else c.shade(x, y, glow, (y - 40) / 5.0);
    });
    puff(c, 80, 35, 6);
    puff(c, 190, 22, 5);
    c.disc(235, 100, 18, [&](int x, int y, double d) {
        // Only the half above the horizon is painted, so the sun sits on the sea.
        if (y < 100) c.shade(x, y, glow, 15 - d * 2);
    });
    c.fill(0, 100, W, H, [&](int x, int y) {
        const double near = (y - 100) / 100.0;
        // Noise taken over six columns but a single row gives flat dashes on about a tenth of the
        // water, which look like wave crests.
        const bool wave = noise(x / 6, y, 11) > 0.9;
        // The sun's reflection is centred on column 235 like the sun's disc, and the two must move
        // together. It widens from 10 to 40 pixels either side toward the viewer, and the noise
        // breaks it into glints.
        const bool sunlit = std::abs(x - 235) < 10 + near * 30 && noise(x / 3, y, 13) > 0.45;
        if (sunlit) c.shade(x, y, glow, 12 - near * 6);
        else if (wave) c.shade(x, y, cloud, 6 + near * 6);
        else c.shade(x, y, sea, 5 + near * 8);
    });
    // The pier: planks along the depth, 1000 units wide, the lift's iron plate on it
    // where the player arrives.
    c.fill(0, 101, W, H, [&](int x, int y) {
        const double d = floorDepth(y + 0.5), side = (x + 0.5 - 160) * d / focal;
        // Leaving here keeps the sea already painted beside the pier and beyond its end.
        if (d > 7000 || std::abs(side) > 500) return;
        const double near = (y - 100) / 100.0;
        // This rectangle is the lift's plate in floor units, 840 wide and 800 deep; if the lift or
        // its camera moves in the level, the picture has to follow.
        if (std::abs(side) < 420 && d > 1100 && d < 1900) {
            const bool rivet = std::fmod(std::abs(side) + 420, 140) < 25 && std::fmod(d, 200) < 30;
            c.shade(x, y, stone, (rivet ? 14 : 9) + near * 3);
        } else {
            const bool gap = std::fmod(std::abs(side), 100) < 10;
            // The tone is taken per plank of 100 by 400 units, so a board is even along its length
            // and differs from the next.
            c.shade(x, y, wood, (gap ? 2 : 6 + noise(int(side / 100) + 9, int(d / 400), 17) * 3) + near * 5);
        }
    });
    for (double d = 700; d <= 7000; d += 700) {
        for (const double side : {-520.0, 520.0}) {
            // The posts stand 20 units outside the pier's edge, from 160 units above the floor to
            // 100 below it, so their feet go down into the water. At depth 1400 one spans roughly
            // rows 90 to 122.
            const double x = column(side, d), top = row(160, d), bottom = row(-100, d), half = focal * 30 / d;
            c.fill(int(x - half), int(top), int(x + half) + 1, int(bottom) + 1, [&](int px, int py) {
                c.shade(px, py, darkWood, 6 + (px < x ? 3 : 0));
            });
        }
    }
    return c.pixels;
}

Bytes ring() {
    Canvas c;
    const double wallDepth = 5000;
    const int wallBottom = int(std::ceil(100 + vertical * eye / wallDepth));
    // A wall 1100 units high at depth 5000 begins at row 65 and, by the line above, ends before
    // row 103. The stars, banners and battlements hang on this row.
    const int wallTop = int(row(1100, wallDepth));
    // A night sky with stars and the moon over the arena's wall.
    c.fill(0, 0, W, wallTop, [&](int x, int y) {
        // About eight pixels in a thousand pass this threshold and become stars.
        if (noise(x, y, 19) > 0.992) c.shade(x, y, cloud, 15);
        else c.shade(x, y, sky, 0.5 + 4.0 * y / wallTop);
    });
    c.disc(60, 22, 9, [&](int x, int y, double d) { c.shade(x, y, cloud, 15 - d * 3); });
    brickWall(c, wallTop, wallBottom, [](int x, int y) {
        double l = 4 + 2 * (y - 60) / 40.0;
        // The same four columns, and row 75, are given to the torch calls below; keep them equal
        // so the light pools stay around the flames.
        for (const double tx : {40.0, 120.0, 200.0, 280.0})
            l += 7 * std::exp(-(std::pow(x - tx, 2) + std::pow(y - 75, 2)) / 500);
        return l;
    });
    // Blocks twelve pixels wide alternate light and dark over the three rows above the wall,
    // covering the lowest strip of the sky as battlements.
    c.fill(0, wallTop - 3, W, wallTop, [&](int x, int y) { c.shade(x, y, stone, (x / 12) % 2 ? 11 : 2); });
    for (const double bx : {80.0, 160.0, 240.0}) {
        c.fill(int(bx) - 9, wallTop, int(bx) + 9, wallTop + 24, [&](int x, int y) {
            // Cuts the forked end as in the hall, but counted from the wall's top.
            if (y > wallTop + 16 && std::abs(x + 0.5 - bx) < (y - wallTop - 16)) return;
            const bool emblem = std::hypot(x + 0.5 - bx, y - wallTop - 9) < 4;
            c.shade(x, y, emblem ? glow : banner, emblem ? 13 : 7 + 4 * std::cos((x - bx) / 5));
        });
    }
    for (const double tx : {40.0, 120.0, 200.0, 280.0}) torch(c, tx, 75);
    // Sand, brighter near, with a painted ring around the middle of the arena.
    c.fill(0, wallBottom, W, H, [&](int x, int y) {
        const double d = floorDepth(y + 0.5), side = (x + 0.5 - 160) * d / focal;
        // The distance is measured on the ground, not on the screen, so the circle comes out
        // flattened by the perspective. With a radius of 1100 around depth 1600 its line crosses
        // the middle at depths 500 and 2700, near rows 127 and 105.
        const double fromCentre = std::hypot(side, d - 1600);
        const double near = (y - wallBottom) / double(H - wallBottom);
        if (std::abs(fromCentre - 1100) < 45) c.shade(x, y, banner, 9 + near * 4);
        else c.shade(x, y, sand, 4 + near * 9 + noise(x, y, 23) * 3 - 1.5);
    });
    return c.pixels;
}

// A box of six quads from corner lo to corner hi, given as (side, depth, height) with
// the figure looking toward -depth; the faces toward the viewer and up take `lit`, the
// others `shaded`.
void box(EORBuilder& b, std::array<int32_t, 3> lo, std::array<int32_t, 3> hi, int lit, int shaded) {
    // Taken before the corners are added, so the faces refer to this box's own vertices however
    // many boxes came before.
    const int first = int(b.verts.size());
    for (int i = 0; i < 8; ++i) {
        // The three bits of the corner number choose low or high for side, depth and height:
        // corner 5 is high side, low depth, high height. Each box adds exactly eight vertices,
        // which personVertices and personLinks count on.
        b.verts.push_back({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    }
    // Each list goes round the edge of its quad; in plain number order, such as 0, 1, 2, 3, the
    // outline would cross itself. The face at the high side is lit too, so a box's two flanks
    // differ.
    const std::vector<std::pair<std::vector<int>, int>> faces = {
        {{0, 1, 3, 2}, shaded}, {{4, 5, 7, 6}, lit},   {{0, 1, 5, 4}, lit},
        {{2, 3, 7, 6}, shaded}, {{0, 2, 6, 4}, shaded}, {{1, 3, 7, 5}, lit}};
    for (const auto& [corners, colour] : faces) {
        std::vector<int> at;
        for (const int corner : corners) at.push_back(first + corner);
        const Bytes face = EORRecords::face(2, colour, at);
        b.quadFaces.insert(b.quadFaces.end(), face.begin(), face.end());
    }
}

// Glyph rows of the printable characters 32 to 126, five bits a row (bit 4 the left).
constexpr std::array<std::array<uint8_t, 7>, 95> glyphRows{{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},
}};

}  // namespace

// Three bytes for each of 256 entries: figures first, then the two text colours, then the ramps.
// Entries that none of them sets stay black, and a later group would overwrite an earlier one if
// their ranges met.
Bytes palette() {
    Bytes out(768, 0);
    for (size_t i = 0; i < figureColours.size(); ++i)
        for (size_t k = 0; k < 3; ++k) out[3 * i + k] = uint8_t(figureColours[i][k]);
    const RGB white{63, 63, 63}, shadow{2, 2, 4};
    for (size_t k = 0; k < 3; ++k) {
        out[3 * textWhite + k] = uint8_t(white[k]);
        out[3 * textShadow + k] = uint8_t(shadow[k]);
    }
    for (size_t r = 0; r < rampEnds.size(); ++r) {
        for (int l = 0; l < 16; ++l) {
            const size_t i = firstBackground + 16 * r + size_t(l);
            for (size_t k = 0; k < 3; ++k) {
                // Dividing by 15 makes shades 0 and 15 exactly the ramp's two ends. The red of
                // stone, from 8 to 46, is 8 + 38 * 5 / 15 = 20.67 at shade 5 and is stored as 21.
                const double v = rampEnds[r][0][k] + (rampEnds[r][1][k] - rampEnds[r][0][k]) * l / 15.0;
                out[3 * i + k] = uint8_t(std::lround(v));
            }
        }
    }
    return out;
}

// A name that is none of these three gives the hall, so a misspelt room shows the wrong picture
// instead of failing. The room is painted anew on each call.
Bytes roomPixels(const std::string& room) {
    if (room == "YARD") return yard();
    if (room == "QUAY") return quay();
    if (room == "RING") return ring();
    return hall();
}

// Follows from box adding eight corners at a time; personBoxes must equal the fourteen box calls
// in personMesh.
size_t personVertices() { return size_t(personBoxes) * 8; }

// Builds hero and brute from the same boxes in the same order, so one personLinks list fits both.
// Changing the number or order of boxes means changing personLinks and personBoxes as well.
Bytes personMesh(bool brute) {
    // Colours: tunic, trousers, skin, hair and belt, boots; the brute's in green and
    // orange. Lengths in the body's units, z up from the soles at -50.
    const int tunic = brute ? 11 : 1, trousers = brute ? 13 : 3, skin = brute ? 11 : 5, hair = brute ? 13 : 7,
              boots = brute ? 13 : 9;
    // Added to the outer sides of the body, arms and legs; the head and the gap between the legs
    // stay as they are. In the calls below, colour + 1 is the shaded partner of a lit colour in
    // figureColours.
    const int w = brute ? 6 : 0;  // the brute is broader
    EORBuilder b;
    box(b, {-24 - w, -10, -50}, {-3, 14, -38}, boots, boots + 1);
    box(b, {3, -10, -50}, {24 + w, 14, -38}, boots, boots + 1);
    box(b, {-22 - w, -8, -38}, {-4, 8, 30}, trousers, trousers + 1);
    box(b, {4, -8, -38}, {22 + w, 8, 30}, trousers, trousers + 1);
    box(b, {-26 - w, -12, 30}, {26 + w, 12, 38}, hair, hair + 1);
    box(b, {-26 - w, -12, 38}, {26 + w, 12, 95}, tunic, tunic + 1);
    box(b, {-38 - w, -8, 40}, {-26 - w, 8, 92}, tunic, tunic + 1);
    box(b, {26 + w, -8, 40}, {38 + w, 8, 92}, tunic, tunic + 1);
    box(b, {-38 - w, -8, 26}, {-26 - w, 8, 40}, skin, skin + 1);
    box(b, {26 + w, -8, 26}, {38 + w, 8, 40}, skin, skin + 1);
    box(b, {-13, -13, 95}, {13, 13, 124}, brute ? 12 : skin, brute ? 12 : skin + 1);
    // The hair starts four units below the top of the head and is one unit wider all round, so it
    // encloses the crown without sharing a surface with it.
    box(b, {-14, -14, 120}, {14, 14, 132}, hair, hair + 1);
    // Eyes on the face (the side toward -y, where the figure looks).
    box(b, {-8, -15, 110}, {-3, -13, 115}, brute ? 15 : 4, brute ? 15 : 4);
    // The eyes reach from the head's front at -13 out to -15; flush with the face they would
    // compete with it for the same pixels.
    box(b, {3, -15, 110}, {8, -13, 115}, brute ? 15 : 4, brute ? 15 : 4);
    return b.build();
}

std::vector<int> personLinks(int legs, int trunk, int arm) {
    // The boxes in the order personMesh makes them: two boots, two legs, then the
    // belt, tunic, right sleeve, left sleeve, right hand, left hand, head, hair, eyes.
    std::vector<int> links;
    for (int box = 0; box < personBoxes; ++box) {
        // Boxes 0 to 3 follow the legs, 6 and 8 (right sleeve and hand) the arm, and the rest the
        // trunk, so the left arm moves with the body.
        const int limb = box < 4 ? legs : (box == 6 || box == 8) ? arm : trunk;
        // One link for each vertex, eight per box, in step with the vertices personMesh makes.
        links.insert(links.end(), 8, limb);
    }
    return links;
}

Bytes keyMesh() {
    EORBuilder b;
    // Indices come from keyFirst, so the key's colours must stay in a row from there in the
    // palette.
    const int lit = keyFirst, shaded = keyFirst + 2;
    // The bow: a square ring.
    box(b, {-30, -4, 150}, {30, 4, 160}, lit, shaded);
    box(b, {-30, -4, 100}, {30, 4, 110}, lit, shaded);
    // The uprights fill the heights between the two bars, 110 to 150, and leave a hole 40 units
    // square.
    box(b, {-30, -4, 110}, {-20, 4, 150}, lit, shaded);
    box(b, {20, -4, 110}, {30, 4, 150}, lit, shaded);
    // The shaft and its two teeth.
    box(b, {-5, -4, 0}, {5, 4, 100}, lit, shaded);
    box(b, {5, -4, 0}, {25, 4, 10}, lit, shaded);
    box(b, {5, -4, 20}, {25, 4, 30}, lit, shaded);
    return b.build();
}

Bytes font() {
    FNTWriter fnt;
    fnt.height = 8;
    fnt.maxWidth = 5;
    // Characters go in by code, one after another. These 32 blanks take the control codes, so that
    // the first row of glyphRows lands on the space.
    fnt.addBlank(32, 0, 0);
    for (size_t c = 0; c < glyphRows.size(); ++c) {
        const auto& rows = glyphRows[c];
        uint8_t used = 0;
        for (const uint8_t r : rows) used |= r;
        // A glyph with no ink, the space, needs a width of its own: the search below would leave
        // left at 4 and right at 0 and give empty lines.
        if (used == 0) {
            fnt.addBlank(1, 3, 7);
            continue;
        }
        // Starting from the opposite ends, the loop closes in on the inked columns, which makes
        // the font proportional. The exclamation mark uses only the middle column and becomes one
        // pixel wide; a letter using all five stays five wide.
        int left = 4, right = 0;
        for (int bit = 0; bit < 5; ++bit) {
            if (used & (1 << (4 - bit))) {
                left = std::min(left, bit);
                right = std::max(right, bit);
            }
        }
        std::vector<Bytes> glyph;
        for (const uint8_t r : rows) {
            Bytes line;
            for (int bit = left; bit <= right; ++bit) line.push_back((r & (1 << (4 - bit))) ? 1 : 0);
            glyph.push_back(line);
        }
        fnt.add(glyph, 0, 6);
    }
    fnt.addBlank(1, 0, 0);  // 127
    return fnt.build();
}

std::string optionsLabels() {
    // Each row is a key with its English, German and French text. Where a hex escape is followed
    // by a letter from a to f, the literal is split, since the compiler would otherwise read that
    // letter as part of the escape.
    const std::vector<std::array<const char*, 4>> labels{
        {"EXITSTR", "Quit", "Ende", "Quitter"},
        {"CREDITSSTR", "Credits", "Autoren", "Auteurs"},
        {"LOADSTR", "Load", "Laden", "Charger"},
        {"AUDIOSTR", "Sound", "Ton", "Son"},
        {"GAMMACORRECTIONSTR", "Gamma", "Gamma", "Gamma"},
        {"SAVESTR", "Save", "Sichern", "Sauver"},
        {"GAMESTR", "Play", "Weiter", "Jouer"},
        {"LEVELEASYSTR", "Easy", "Leicht", "Facile"},
        {"LEVELMEDSTR", "Normal", "Normal", "Normal"},
        {"LEVELHARDSTR", "Hard", "Schwer", "Dur"},
        {"SFXSTR", "Effects", "Effekte", "Effets"},
        {"MUSICSTR", "Music", "Musik", "Musique"},
        {"OKSTR", "OK", "OK", "OK"},
        {"CANCELSTR", "Cancel", "Zur\xfc" "ck", "Annuler"},
        {"NEWSTR", "New", "Neu", "Nouveau"},
        {"YESSTR", "Yes", "Ja", "Oui"},
        {"NOSTR", "No", "Nein", "Non"},
        {"QEXITTODOSSTR", "Quit the game?", "Spiel beenden?", "Quitter le jeu ?"},
        {"QRETURNTOGAMESTR", "Back to the game?", "Zur\xfc" "ck zum Spiel?", "Retour au jeu ?"},
        {"QLOADGAMESTR", "Load this game?", "Dieses Spiel laden?", "Charger ce jeu ?"},
        {"QNEWGAMESTR", "Start a new game?", "Neues Spiel?", "Nouveau jeu ?"},
        {"QSAVEGAMESTR", "Save the game here?", "Hier sichern?", "Sauver ici ?"},
        {"QSAVEOVERSTR", "Save over this game?", "\xdc" "berschreiben?", "Remplacer ce jeu ?"},
    };
    std::string text = "// the options dialog's labels\n";
    for (const auto& [key, english, german, french] : labels) {
        // The first row becomes <EXITSTR = "/EQuit/GEnde/FQuitter">, so a slash in front of E, G
        // or F marks where a language begins and a text should not contain that pair itself.
        text += std::string("<") + key + " = \"/E" + english + "/G" + german + "/F" + french + "\">\n";
    }
    return text;
}

// Separate from palette(): the dialog's indices mean other colours than the rooms' do. Later calls
// to set override earlier ones, so the order of the single entries after the loops matters.
Bytes optionsPalette() {
    Bytes out(768, 0);
    const auto set = [&](int i, RGB c) {
        for (size_t k = 0; k < 3; ++k) out[size_t(3 * i) + k] = uint8_t(c[k]);
    };
    // Gives entries not set below a dark blue, so an index missed here shows as background rather
    // than black.
    for (int i = 0; i < 256; ++i) set(i, {8, 10, 20});
    set(3, {6, 10, 24});                                      // the panel
    set(9, {52, 42, 10});                                     // the gold bar under the title
    const std::array<RGB, 5> states{RGB{10, 26, 34}, RGB{18, 40, 50}, RGB{30, 20, 8}, RGB{18, 40, 50}, RGB{14, 16, 20}};
    for (int k = 1; k <= 5; ++k) set(40 + k, states[size_t(k - 1)]);  // buttons: normal .. disabled
    // Inks 64 and 69 become grey and the others white, until the next line turns 61 yellow.
    for (int k = 60; k <= 69; ++k) set(k, k % 5 == 4 ? RGB{30, 30, 30} : RGB{63, 63, 63});  // label inks
    set(61, {63, 60, 30});
    // Three ramps of twelve, green, blue and amber; the strongest component ends at 12 + 4 * 11 =
    // 56, within the limit of 63.
    for (int k = 0; k < 12; ++k) {
        set(80 + k, {4, 12 + 4 * k, 6});
        set(100 + k, {4, 8, 12 + 4 * k});
        set(120 + k, {12 + 4 * k, 8 + 2 * k, 2});
    }
    set(140, {8, 10, 20});
    set(141, {40, 8, 8});
    for (int k = 0; k < 16; ++k) set(150 + k, {10 + 3 * k, 10 + 3 * k, 30});
    // optionsBackground draws its gradient straight from indices 170 to 185, so these sixteen
    // entries must stay where they are.
    for (int k = 0; k < 16; ++k) set(170 + k, {4 + k / 2, 6 + k / 2, 16 + k});  // the panel's gradient
    set(190, {63, 56, 20});  // the title
    set(191, {2, 2, 6});     // its shadow
    set(0, {0, 0, 0});
    set(7, {63, 63, 63});    // the pointer
    set(200, {63, 52, 12});  // the credits' headings
    set(249, {58, 58, 63});  // the credits' lines
    return out;
}

Bytes optionsBackground() {
    Canvas c;
    c.fill(0, 0, W, H, [&](int x, int y) {
        // Uses put with indices of optionsPalette, since shade would choose from the rooms' ramps.
        // The level falls from 15 at the top to just under 0 at the last row, where the clamp
        // keeps the index from slipping to 169.
        c.put(x, y, uint8_t(170 + std::clamp(int(std::floor(15 - y / 13.0 + bayer(x, y))), 0, 15)));
    });
    // The title in the font's glyphs at twice their size, with a shadow.
    const std::string title = "QUORVANE  OPTIONS";
    // Twelve pixels a character: five columns doubled plus a gap of two. The seventeen characters
    // take 204 pixels, so the title starts at column 58.
    const int width = 12 * int(title.size());
    // Pass 0 draws the shadow one pixel right and down, and pass 1 then draws the title over it;
    // the other way round the shadow would cover the letters.
    for (const int pass : {0, 1}) {
        int pen = (W - width) / 2 + (pass == 0 ? 1 : 0);
        for (const char ch : title) {
            // The table begins at the space, code 32, so the title may hold only characters from
            // 32 to 126; others would read outside it.
            const auto& rows = glyphRows[size_t(ch - 32)];
            for (int r = 0; r < 7; ++r)
                for (int bit = 0; bit < 5; ++bit)
                    if (rows[size_t(r)] & (1 << (4 - bit)))
                        c.fill(pen + 2 * bit, (pass == 0 ? 1 : 0) + 2 * r, pen + 2 * bit + 2,
                               (pass == 0 ? 1 : 0) + 2 + 2 * r, [&](int x, int y) { c.put(x, y, pass == 0 ? 191 : 190); });
            pen += 12;
        }
    }
    return c.pixels;
}

// Lines end with a carriage return and a line feed. A heading that began with a digit or a letter
// from A to F would need its literal split after the \x02, or that character would be read as part
// of the escape.
std::string credits() {
    // Byte 2 starts a heading; a line of one space keeps a gap.
    return "\x02QUORVANE\r\n \r\nA small game made for the engine's tests\r\n \r\n"
           "\x02The hall, the dock and the arena\r\ndrawn in code, pixel by pixel\r\n \r\n"
           "\x02The controls\r\nArrows walk, walk back and turn\r\nShift runs, End and Page Down step aside\r\n"
           "Enter picks up, Space uses\r\nC fights, O opens this dialog\r\n \r\nThank you for playing\r\n";
}

}  // namespace quorvane::test::CompleteGameArt
