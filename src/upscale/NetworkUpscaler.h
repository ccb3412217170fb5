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
// Layer outputs live only until their last reader has run, and their buffers are kept
// between pictures for the next ones (large first-touch allocations are slow); a
// concatenation read only by convolutions is never put together, the convolutions
// gather its parts. Each convolution is cut into bands of rows that do not depend on
// the number of threads, so the sums are the same however many threads run them; the
// bands go to one BuildPool made on the first picture and kept for the upscaler's
// life (one build), whose threads run at the lowest priority. So one upscaler serves
// one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/picture/BuildPool.h"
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

    // Threads for the convolutions, the calling one included; 0 (the default) one fewer
    // than the cores the process may use (BuildPool::defaultWorkers). Every count gives the same sums. Takes effect at the
    // next picture, which then makes a new pool.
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
    void fuseUpsampling();
    // Which outputs are never computed and when each is read for the last time.
    void plan();
    // The tensors a layer's output stands for: itself, or a virtual concatenation's
    // parts (each flattened in turn).
    void partsOf(size_t layer, std::vector<const Tensor*>& parts) const;
    std::vector<float> acquire(size_t size);
    void release(Tensor& tensor);
    void conv(const Layer& layer, const std::vector<const Tensor*>& in, Tensor& out);
    // A convolution over the channels of `parts` (side by side, in order). With
    // `scatter` s > 1 the result has s x s x (filters / (s x s)) channels per pixel and
    // is spread into an s times larger `out`, each sub-position to its own pixel.
    void convolve(const std::vector<float>& kernel, const std::vector<float>& bias, int kernelH, int kernelW, int filters,
                  bool relu, const std::vector<const Tensor*>& parts, int scatter, Tensor& out);

    std::vector<Layer> layers_;
    int output_ = -1;
    std::vector<Tensor> tensors_;          // one per layer, filled while a picture runs
    std::vector<size_t> lastUse_;          // the last layer that reads each layer's output
    std::vector<bool> virtual_;            // never computed: fused away, or a gathered concatenation
    std::vector<std::vector<float>> spare_;               // buffers kept between layers and pictures
    std::vector<std::vector<float>> columns_, staging_;  // each worker's band buffers
    int threads_ = 0;
    std::unique_ptr<BuildPool> pool_;
};

}  // namespace quorvane
