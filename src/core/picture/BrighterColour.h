// The readable-text colour: a brighter palette colour of the same hue, used for captions,
// subtitles and monitor texts when the player asks for readable text.
#pragma once

#include <cstdint>
#include <span>

namespace quorvane {

// The palette colour nearest to colour `index` scaled so that its strongest channel is
// 250, among the colours that are brighter, at least as strong and of the same channel
// proportions within 0.2; `index` itself when its strongest channel is 0 or 250 or more,
// when no colour qualifies, or when the palette is shorter than 768 bytes.
uint8_t brighterIndex(uint8_t index, std::span<const uint8_t> palette);

}  // namespace quorvane
