// The four-times RGB upscaler seam of the high-resolution art build, and its
// deterministic stand-in. An upscaler takes an RGB image (width x height x 3 bytes, row
// by row, red green blue) and returns the image four times as wide and high as floats
// in 0 to 255, interleaved the same way. The neural network lives in its own library
// (upscale/), so that the engine builds and tests without the matrix library.
#pragma once

#include <exception>
#include <functional>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

// Thrown by an upscale that was asked to stop (Upscaler::stopWhen).
struct UpscaleStopped : std::exception {
    const char* what() const noexcept override { return "upscale stopped"; }
};

class Upscaler {
public:
    virtual ~Upscaler() = default;
    // Asked between pieces of work of a long upscale; when it answers true the upscale
    // throws UpscaleStopped. A build at the lowest priority on a busy machine can take
    // minutes over one picture, and stopping or quitting must not wait for it.
    std::function<bool()> stopWhen;
    // (4 x width) x (4 x height) x 3 floats in 0..255. May throw: the build stops with
    // the error.
    virtual std::vector<float> upscale(ByteView rgb, int width, int height) = 0;
};

// Each channel plane enlarged by Scale2x twice: no network, exact and fast; it serves
// the tests that do not need the network's pictures.
class Scale2xUpscaler final : public Upscaler {
public:
    std::vector<float> upscale(ByteView rgb, int width, int height) override;
};

}  // namespace quorvane
