// The complete game's look, so that a person playing it sees a game: one palette shared
// by its rooms (figure colours apart from the backgrounds' ramps), a drawn picture per
// room (floor, walls or sky in perspective from the game's camera height, and a few
// recognisable things), the hero's blocky body in bright colours, the brute's in
// others, a gold key, and a readable proportional font with the labels, colours and
// credits of the options dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test::CompleteGameArt {

// Palette indices of the figures' and items' colours; the rooms use only colours from
// `firstBackground` up, so that a figure's pixels are never a background's colour.
inline constexpr uint8_t heroFirst = 1, heroLast = 10;
inline constexpr uint8_t bruteFirst = 11, bruteLast = 15;
inline constexpr uint8_t keyFirst = 16;
inline constexpr uint8_t textWhite = 48, textShadow = 49;
inline constexpr uint8_t firstBackground = 64;

// The rooms' palette: 768 bytes of 6-bit levels.
Bytes palette();

// A room's picture, 320 x 200 colour indices: "HALL" (a stone hall with a gate, pillars
// and torches), "YARD" (a yard under the sky with trees and a path), "QUAY" (a pier over
// the sea at sunset), "RING" (an arena of sand with banners and torches). Any other name
// gives the hall.
Bytes roomPixels(const std::string& room);

// The figure meshes (EOR files): a person of boxes about 180 units tall standing on its
// root's floor and looking toward -y, `brute` in the brute's colours and broader; its
// vertices number `personVertices`.
inline constexpr int personBoxes = 14;
size_t personVertices();
Bytes personMesh(bool brute);
// Which part of the person carries each of its vertices, in vertex order: the limb
// index `legs` for the boots and trousers, `arm` for the striking (right) arm and its
// hand, `trunk` for the rest (belt, tunic, the other arm, head and eyes).
std::vector<int> personLinks(int legs, int trunk, int arm);
// Heights above the soles (engine units) of the person's hips and shoulders, and how
// far to the side its striking arm hangs (negative x, the person's right).
inline constexpr int32_t personHips = 80, personShoulders = 142, personArmSide = -32;

// The key's mesh (an item file): a key standing upright, about 60 units wide and 160
// tall, its bow a square ring on top of a shaft with two teeth, facing -y, in the key's
// golds from `keyFirst`.
Bytes keyMesh();

// A 5 x 7 proportional font of the printable ASCII characters in ink 1 (glyphs 0 to
// 127, the ones below 32 blank), 7 rows above the baseline and one below.
Bytes font();

// The options dialog's label file with readable labels in English, German and French.
std::string optionsLabels();
// The options dialog's palette: a dark blue panel, buttons whose states grow lighter,
// white labels, gauges in green, blue and orange.
Bytes optionsPalette();
// The options dialog's panel: a blue gradient with the game's name over its gold bar.
Bytes optionsBackground();
// The credits text of the options dialog.
std::string credits();

}  // namespace quorvane::test::CompleteGameArt
