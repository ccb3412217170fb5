// Presentation: the pure picture functions behind the screen effects and captions. The
// palette as shown (gamma, palette offsets and fade through one table per channel), the
// shake shift of an indexed picture, and the caption text: the DOS engine's printf over
// 16-bit argument words and the choice of a language variant.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/picture/PresentationState.h"

namespace quorvane::Presentation {

// Padding stops a little past the longest caption shown (350 characters); a script may
// ask for any width, and a longer text is discarded anyway.
inline constexpr int64_t maxPadding = 351;

// The palette as shown: byte i through the table of channel i mod 3, built from the
// gamma offset (32 * gamma - 960) / 100 plus that channel's offset.
std::vector<uint8_t> palette(std::span<const uint8_t> palette, int64_t gamma, const std::vector<int64_t>& cp,
                             const std::optional<PaletteFade>& fade);
// One channel's 256-entry table: the 8-bit level to six bits, scaled by the fade,
// moved by `offset` six-bit steps within 0 to 63 and widened again; all 0 for black.
std::vector<uint8_t> channelLUT(int64_t offset, const std::optional<PaletteFade>& fade);
// The shake shift of a width x height picture: rows move down by y (uncovered rows
// take `fill`), and alternate rows move across by x or xp; uncovered columns keep the
// unshifted picture's pixels.
std::vector<uint8_t> shiftFrame(std::span<const uint8_t> pixels, int width, int height, int64_t x, int64_t y,
                                int64_t xp, uint8_t fill);
// The caption formatter: %d %i %u %x %X %c %% with "-" and "0" flags, a width and "l",
// over the first ten arguments laid out as twenty 16-bit words.
std::string sprintf16(std::string_view format, std::span<const int64_t> args);
// The language variant of a text ("/E...", "/G...", "/F..."), English when the
// language has none.
std::string captionText(std::string_view text, std::string_view language);

}  // namespace quorvane::Presentation
