// HDCel: one draw command of a high-resolution picture, in 320 x 200 units. The
// compositor turns a view into a list of them (Compositor::hdCels) and HiResFrame
// draws them at 2 or 4 times the size, taking pack art where the pack has it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/CAMImage.h"

namespace quorvane {

// A texture of a mesh: width x height palette indices row by row (a short array reads
// as transparent past its end). The pixels are shared, not copied, by every triangle
// of the texture; one array is resolved against the pack once per picture.
struct HDTexture {
    int width = 0;
    int height = 0;
    std::shared_ptr<const Bytes> pixels;  // never null
};

// A 320 x 200 image with its top-left corner at (x, y), and the art key under which
// the pack may hold its enlarged copy (none for flats).
struct HDSprite {
    std::shared_ptr<const CAMFrame> frame;  // never null
    int64_t x = 0;
    int64_t y = 0;
    std::optional<std::string> pack;
};

// A filled triangle: its screen corners, their texture coordinates in texels (empty
// without a texture) and the colour used when there is none.
struct HDTriangle {
    using Pair = std::array<float, 2>;
    std::array<Pair, 3> points{};
    std::vector<Pair> uv;
    std::optional<HDTexture> texture;
    uint8_t color = 0;
};

using HDCel = std::variant<HDSprite, HDTriangle>;

}  // namespace quorvane
