// The neural upscaler of the high-resolution art build, run on the CPU. It reads a
// TensorFlow.js layers model (model.json: the Keras layer graph and the weights
// manifest, plus one float32 weight file) of the ESRGAN-slim family and runs its layers
// itself: Conv2D as im2col and one matrix product per band of rows (OpenBLAS), ReLU and
// linear activations, Add, Concatenate on channels and nearest UpSampling2D. Any other
// layer, a graph that does not end in three channels at 4 times the size, or weights
// that do not match the manifest are refused when the model is loaded.
//
// The model files are fetched once by scripts/setup into the user's cache folder; the
// program checks them against the digests of the pinned package before using them.
// Buffers are kept between pictures (large first-touch allocations are slow), so one
// upscaler serves one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/picture/Upscaler.h"

namespace quorvane {

class NetworkUpscaler final : public Upscaler {
public:
    // SHA-256 digests of the pinned model's files (x4 variant).
    static constexpr const char* modelDigest = "3a2eaa642232567e7d2a2e7638c9704f42f63f355fc656c18aa78bf2da1d903d";
    static constexpr const char* weightsDigest = "82637daaf3ba024df5e9da2389e8992e7a6e8a992ba6268ce6bc490c92e9516e";

    // The folder holding model.json and its weight file: QUORVANE_HD_MODEL when set and
    // not empty, else "quorvane/esrgan-slim-1.0.0/x4" in the cache folder (XDG_CACHE_HOME
    // when absolute, else ~/.cache).
    static std::filesystem::path defaultFolder();
    // What to tell a user who has no model.
    static std::string howToGet();

    // Loads the model of a folder. With `checkDigests`, files that are not the pinned
    // package's are refused. Throws FormatError naming the file and the fault
    // ("model.json: layer F_0 of class Dropout is not supported", "<file> is not the
    // pinned model (digest ...)", "... not found").
    static std::unique_ptr<NetworkUpscaler> load(const std::filesystem::path& folder, bool checkDigests = true);

    // Threads for the convolutions: 1 gives the same sums on every run; 0 all cores.
    void setThreads(int threads);

    // The network's raw output for an RGB image given as 0..255 values (width x height x
    // 3), (4 x width) x (4 x height) x 3 values, not held to any range.
    std::vector<float> run(const std::vector<float>& rgb, int width, int height);

    // run() on the bytes, each value held to 0..255 (not a number gives 255).
    std::vector<float> upscale(ByteView rgb, int width, int height) override;

    ~NetworkUpscaler() override;

private:
    struct Layer {
        enum class Kind { input, conv, relu, linear, add, concat, upsample } kind = Kind::input;
        std::string name;
        std::vector<int> inputs;  // layer indices
        int kernelH = 1, kernelW = 1, inChannels = 0, filters = 0;
        bool same = true, reluAfter = false;
        int upsample = 1;
        std::vector<float> kernel, bias;
        // A 3 x 3 convolution of a nearest upsampling by `fusedScale` (whose output
        // nothing else reads) runs on the small picture: one kernel per sub-position,
        // the taps that fall on one source pixel summed. `fusedKernel` is 3 x 3 x in x
        // (s x s x filters).
        int fusedScale = 0;
        std::vector<float> fusedKernel, fusedBias;
    };
    struct Tensor {
        int height = 0, width = 0, channels = 0;
        std::vector<float> data;  // row by row, channels innermost
    };

    NetworkUpscaler() = default;
    void conv(const Layer& layer, const Tensor& in, Tensor& out);
    void convolve(const std::vector<float>& kernel, const std::vector<float>& bias, int kernelH, int kernelW, int filters,
                  bool relu, const Tensor& in, Tensor& out);
    void fuseUpsampling();
    bool fusedAway(size_t upsample) const;
    Tensor fusedOut_;

    std::vector<Layer> layers_;
    int output_ = -1;
    std::vector<Tensor> tensors_;   // one per layer, reused between pictures
    std::vector<std::vector<float>> columns_;  // each thread's im2col band, reused
    int threads_ = 0;
};

}  // namespace quorvane
