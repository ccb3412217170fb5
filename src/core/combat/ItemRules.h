// Item rules shared by the item code and the figure code: the grammar of the number
// words that item and limb properties use ("-20X", "90I", "5LENGTH", or bare numbers
// standing for the angles I, J and K), and the turn by fractional angles that lays an
// item on the ground.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/formats/Mat3.h"

namespace quorvane::ItemRules {

// Reads number words into a map from upper-case name to integer. Each word is upper-
// cased; an optional leading "-", then the digits, then a name of upper-case letters
// only. A bare number at position 0, 1 or 2 is named I, J or K; a bare number further
// on, a word without digits, a name with other characters or a number that does not fit
// 64 bits is ignored. A later word with the same name replaces an earlier one.
std::map<std::string, int64_t> parseNumbers(const std::vector<std::string>& words);

// `m` turned by `angle` (1/256 of a turn, fractions kept) about axis 0, 1 or 2: the two
// rows other than the axis row, p and q, become c p + s q and c q - s p, with s
// negated for axis 1. An angle of 0 gives `m` unchanged.
Mat3 rot(const Mat3& m, double angle, int axis);

// The motions that pick up or put down an item.
inline const std::array<std::string, 4> itemMotions = {"PICK_UP_LTHAND", "PICK_UP_RTHAND", "PUT_DOWN_LTHAND",
                                                        "PUT_DOWN_RTHAND"};

}  // namespace quorvane::ItemRules
