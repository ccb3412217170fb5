// Loading and running the CPU upscaling network: the layer graph from model.json, the
// weights from its one shard, and each layer computed in the graph's order.
#include "upscale/NetworkUpscaler.h"

#include <cblas.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/formats/FormatError.h"
#include "core/replay/Sha256.h"

namespace quorvane {

namespace {

// The im2col matrix of one band of output rows holds at most this many floats (2 MB),
// and a band has at most this many rows, so that a picture gives the pool enough bands.
constexpr size_t bandFloats = size_t(1) << 19;
constexpr int maxBandRows = 8;

// Only a file that cannot be opened throws, with the hint from howToGet; an empty file gives empty
// bytes, which the callers' own checks deal with.
Bytes readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw FormatError(file.string() + " not found (" + NetworkUpscaler::howToGet() + ")");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Layer sizes are whole numbers; a fraction or a number beyond int is refused rather
// than converted.
int integerOf(const nlohmann::json& value, const std::string& where) {
    // The JSON type decides, not the value: 3.0 is stored as a floating-point number and is
    // refused although it is whole.
    if (!value.is_number_integer()) throw FormatError(where + "expects a whole number, not " + value.dump());
    // Unsigned values are compared as unsigned: 18446744073709551615 read as int64_t would become
    // -1 and pass the range test.
    if (value.is_number_unsigned() ? value.get<uint64_t>() > uint64_t(INT32_MAX)
                                   : value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX) {
        throw FormatError(where + "number out of range: " + value.dump());
    }
    return int(value.get<int64_t>());
}

// Keeps the order of the list. An empty list gives an empty vector, so a caller that needs a pair
// checks the length itself.
std::vector<int> integersOf(const nlohmann::json& value, const std::string& where) {
    if (!value.is_array()) throw FormatError(where + "expects a list of whole numbers, not " + value.dump());
    std::vector<int> out;
    for (const auto& v : value) out.push_back(integerOf(v, where));
    return out;
}

// The most channels a layer may have: the bound of one weight dimension.
constexpr int64_t maxChannels = int64_t(1) << 20;
// No layer enlarges more than the network's own four times: nothing shrinks a picture
// again, so a larger one could never reach the output and would only take memory.
constexpr int maxScale = 4;

// Asks for large pages over the whole 2 MB pages inside a block not yet touched.
void largePages(void* block, size_t bytes) {
    // A large page is 2 MB. The start is rounded up and the end down to its multiples: a block of
    // 5 MB at address 3 MB ends at 8 MB, and the request covers 4 MB to 8 MB.
    constexpr uintptr_t large = uintptr_t(1) << 21;
    // From 4 MB on, a block holds at least one whole large page wherever it starts; smaller ones
    // are not worth the call.
    if (bytes < 2 * large) return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + large - 1) & ~(large - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(large - 1);
    // The result is ignored on purpose: the call is a hint, and the memory works the same with
    // ordinary pages.
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// A relative path would make the cache folder depend on the working directory, so it counts as
// unset, like null and the empty string.
std::string absoluteOrEmpty(const char* value) {
    if (!value || !*value || value[0] != '/') return "";
    return value;
}

}  // namespace

NetworkUpscaler::~NetworkUpscaler() = default;

// The folder named by the environment wins and is taken as it stands, relative or not. Otherwise
// the cache folder is used, then .cache in the home folder, and /tmp in place of a home that is
// unset or relative.
std::filesystem::path NetworkUpscaler::defaultFolder() {
    if (const char* model = std::getenv("QUORVANE_HD_MODEL"); model && *model) return model;
    std::filesystem::path cache = absoluteOrEmpty(std::getenv("XDG_CACHE_HOME"));
    if (cache.empty()) {
        const std::string home = absoluteOrEmpty(std::getenv("HOME"));
        cache = std::filesystem::path(home.empty() ? "/tmp" : home) / ".cache";
    }
    return cache / "quorvane" / "esrgan-slim-1.0.0" / "x4";
}

std::string NetworkUpscaler::howToGet() {
    return "run scripts/setup to fetch the upscaling model, or set QUORVANE_HD_MODEL to a folder holding its "
           "model.json";
}

// Reads and checks the model, turns its layers into layers_ with inputs given as positions, then
// fuses and plans them. A bad file, JSON or layout ends in a FormatError, and the half-built
// network is freed by its unique_ptr. Without checkDigests other models are accepted, as long as
// their layers pass the checks below.
std::unique_ptr<NetworkUpscaler> NetworkUpscaler::load(const std::filesystem::path& folder, bool checkDigests) {
    const std::filesystem::path modelFile = folder / "model.json";
    const Bytes modelBytes = readWhole(modelFile);
    // The digest is taken over the raw bytes before parsing, so even a change of white space in
    // the JSON counts as another model.
    if (checkDigests && Sha256::hex(modelBytes) != modelDigest) {
        throw FormatError(modelFile.string() + " is not the pinned model (digest " + Sha256::hex(modelBytes) + ")");
    }
    const std::string where = modelFile.string() + ": ";
    nlohmann::json model;
    try {
        model = nlohmann::json::parse(modelBytes.begin(), modelBytes.end());
    } catch (const nlohmann::json::exception& e) {
        throw FormatError(where + "not JSON (" + e.what() + ")");
    }
    std::unique_ptr<NetworkUpscaler> net(new NetworkUpscaler());
    try {
        // The weights: one shard, float32 values in manifest order.
        const auto& manifest = model.at("weightsManifest");
        if (manifest.size() != 1 || manifest[0].at("paths").size() != 1) throw FormatError(where + "expects one weight file");
        const std::string shardName = manifest[0].at("paths")[0].get<std::string>();
        // The name is joined to the model folder, so only a plain file name in that folder is
        // accepted.
        if (shardName.find('/') != std::string::npos || shardName.find("..") != std::string::npos) {
            throw FormatError(where + "weight file name leaves the model folder");
        }
        const Bytes shard = readWhole(folder / shardName);
        if (checkDigests && Sha256::hex(shard) != weightsDigest) {
            throw FormatError((folder / shardName).string() + " is not the pinned model's weights (digest " +
                              Sha256::hex(shard) + ")");
        }
        std::map<std::string, std::pair<std::vector<int64_t>, std::vector<float>>> weights;
        size_t at = 0;
        // The shard holds bare values without names or offsets, so the manifest order alone says
        // which bytes belong to which weight. A shape of 3 x 3 x 64 x 32 takes 18432 floats, and
        // `at` moves on by 73728 bytes.
        for (const auto& w : manifest[0].at("weights")) {
            if (w.at("dtype") != "float32" || w.contains("quantization")) throw FormatError(where + "weights must be float32");
            std::vector<int64_t> shape;
            for (const int d : integersOf(w.at("shape"), where)) shape.push_back(d);
            size_t count = 1;
            for (const int64_t d : shape) {
                if (d <= 0 || d > (int64_t(1) << 20)) throw FormatError(where + "bad weight shape");
                count *= size_t(d);
                // Compared after every factor, so that the product is stopped early instead of
                // growing until it wraps, and so that a false shape cannot ask for a huge buffer.
                if (count > shard.size()) throw FormatError(where + "weights larger than the weight file");
            }
            // Written as a subtraction because `at` never passes the shard's size; the difference
            // cannot go below zero.
            if (shard.size() - at < count * 4) throw FormatError(where + "weight file too short");
            std::vector<float> values(count);
            // Copied as bytes, since the position in the shard need not be aligned for floats. The
            // values are taken in the machine's own byte order.
            std::memcpy(values.data(), shard.data() + at, count * 4);
            at += count * 4;
            weights[w.at("name").get<std::string>()] = {std::move(shape), std::move(values)};
        }

        const auto& config = model.at("modelTopology").at("model_config").at("config");
        // Maps a layer's name to its position in layers_. The vectors channels and scales run
        // parallel to layers_ and grow with it at the end of each turn.
        std::map<std::string, int> index;
        std::vector<int> channels;
        std::vector<int> scales;  // each layer's enlargement of the input
        for (const auto& l : config.at("layers")) {
            Layer layer;
            layer.name = l.at("name").get<std::string>();
            const std::string cls = l.at("class_name").get<std::string>();
            const auto& c = l.at("config");
            if (!l.at("inbound_nodes").empty()) {
                for (const auto& in : l.at("inbound_nodes").at(0)) {
                    const auto found = index.find(in.at(0).get<std::string>());
                    // A name enters the index only after its layer is complete, so a layer can
                    // read only layers listed before it. This rules out cycles, lets `run` compute
                    // the layers in list order and makes the recursion in partsOf end.
                    if (found == index.end()) throw FormatError(where + "layer " + layer.name + " reads an unknown layer");
                    layer.inputs.push_back(found->second);
                }
            }
            // Checks that the layer has exactly one input and gives that input's channel count.
            auto single = [&] {
                if (layer.inputs.size() != 1) throw FormatError(where + "layer " + layer.name + " needs one input");
                return channels[size_t(layer.inputs[0])];
            };
            int out = 0;
            if (cls == "InputLayer") {
                layer.kind = Layer::Kind::input;
                const auto& shape = c.at("batch_input_shape");
                // An input layer is accepted only as the first layer, and every other class
                // demands at least one input. Together these rules give the network exactly one
                // input, at position 0.
                if (!net->layers_.empty() || shape.size() != 4 || shape[3] != 3) throw FormatError(where + "the input must be RGB");
                out = 3;
            } else if (cls == "Conv2D") {
                layer.kind = Layer::Kind::conv;
                layer.inChannels = single();
                const auto kernel = integersOf(c.at("kernel_size"), where);
                const auto strides = integersOf(c.at("strides"), where);
                const auto dilation = integersOf(c.at("dilation_rate"), where);
                // convolve moves one pixel at a time over neighbouring pixels with the channels
                // innermost; any other stride, dilation or layout would need a different gathering
                // loop.
                if (kernel.size() != 2 || strides != std::vector<int>{1, 1} || dilation != std::vector<int>{1, 1} ||
                    c.at("data_format") != "channels_last") {
                    throw FormatError(where + "layer " + layer.name + ": only stride 1 channels-last convolutions are supported");
                }
                layer.kernelH = kernel[0], layer.kernelW = kernel[1];
                layer.filters = integerOf(c.at("filters"), where);
                const std::string padding = c.at("padding").get<std::string>();
                layer.same = padding == "same";
                // A 1 x 1 kernel reaches no neighbours, so "valid" and "same" padding give the
                // same result there. For larger kernels "valid" would shrink the picture, which
                // convolve does not do.
                if (!layer.same && !(padding == "valid" && layer.kernelH == 1 && layer.kernelW == 1)) {
                    throw FormatError(where + "layer " + layer.name + ": padding " + padding + " is not supported");
                }
                const std::string activation = c.at("activation").get<std::string>();
                if (activation != "linear" && activation != "relu") {
                    throw FormatError(where + "layer " + layer.name + ": activation " + activation + " is not supported");
                }
                layer.reluAfter = activation == "relu";
                // A weight missing from the manifest appears here as a new empty entry; its empty
                // shape differs from the wanted one, so it is reported as a mismatch.
                auto& kernelW = weights[layer.name + "/kernel"];
                const std::vector<int64_t> want{layer.kernelH, layer.kernelW, layer.inChannels, layer.filters};
                if (kernelW.first != want) throw FormatError(where + "layer " + layer.name + ": kernel shape does not match");
                layer.kernel = std::move(kernelW.second);
                if (c.value("use_bias", true)) {
                    auto& biasW = weights[layer.name + "/bias"];
                    if (biasW.first != std::vector<int64_t>{layer.filters}) throw FormatError(where + "layer " + layer.name + ": bias shape does not match");
                    layer.bias = std::move(biasW.second);
                } else {
                    // Zeros stand in for a missing bias, so that convolve can start every output
                    // pixel from the bias without a special case.
                    layer.bias.assign(size_t(layer.filters), 0.0f);
                }
                out = layer.filters;
            } else if (cls == "Activation" || cls == "ReLU") {
                const std::string activation = cls == "ReLU" ? "relu" : c.at("activation").get<std::string>();
                if (activation != "relu" && activation != "linear") {
                    throw FormatError(where + "layer " + layer.name + ": activation " + activation + " is not supported");
                }
                layer.kind = activation == "relu" ? Layer::Kind::relu : Layer::Kind::linear;
                out = single();
            } else if (cls == "Add") {
                layer.kind = Layer::Kind::add;
                if (layer.inputs.size() < 2) throw FormatError(where + "layer " + layer.name + " adds fewer than two inputs");
                out = channels[size_t(layer.inputs[0])];
                for (const int in : layer.inputs) {
                    // Equal channels matter because `run` adds the buffers value by value over
                    // their whole length. Equal height and width are known only there and are
                    // checked there.
                    if (channels[size_t(in)] != out) throw FormatError(where + "layer " + layer.name + " adds unequal channels");
                }
            } else if (cls == "Concatenate") {
                layer.kind = Layer::Kind::concat;
                // In a picture batch with four dimensions, axis 3 and axis -1 both name the last
                // one, the channels. A missing axis counts as -1.
                const int axis = c.contains("axis") ? integerOf(c.at("axis"), where) : -1;
                if (axis != 3 && axis != -1) throw FormatError(where + "layer " + layer.name + ": only channel concatenation is supported");
                if (layer.inputs.empty()) throw FormatError(where + "layer " + layer.name + " has no inputs");
                int64_t total = 0;
                for (const int in : layer.inputs) {
                    total += channels[size_t(in)];
                    // The 64-bit sum is tested after each input, so it stays small enough for the
                    // conversion to int below to be exact.
                    if (total > maxChannels) throw FormatError(where + "layer " + layer.name + " has too many channels");
                }
                out = int(total);
            } else if (cls == "UpSampling2D") {
                layer.kind = Layer::Kind::upsample;
                const auto size = integersOf(c.at("size"), where);
                if (size.size() != 2 || size[0] != size[1] || size[0] < 1 || size[0] > 8 || c.value("interpolation", "nearest") != "nearest") {
                    throw FormatError(where + "layer " + layer.name + ": only square nearest upsampling is supported");
                }
                layer.upsample = size[0];
                out = single();
            } else {
                throw FormatError(where + "layer " + layer.name + " of class " + cls + " is not supported");
            }
            // Follows the first input only: after two upsamplings by 2 the scale is 1, 2, then 4,
            // and a third would give 8 and be refused. Inputs of unequal scale are caught when a
            // picture runs, by the size checks of Add and Concatenate.
            int scale = layer.inputs.empty() ? 1 : scales[size_t(layer.inputs[0])];
            if (layer.kind == Layer::Kind::upsample) scale *= layer.upsample;
            if (scale > maxScale) throw FormatError(where + "layer " + layer.name + " enlarges more than 4 times");
            index[layer.name] = int(net->layers_.size());
            channels.push_back(out);
            scales.push_back(scale);
            net->layers_.push_back(std::move(layer));
        }
        const auto& outputs = config.at("output_layers");
        if (net->layers_.empty() || outputs.size() != 1) throw FormatError(where + "expects one input and one output");
        const auto found = index.find(outputs[0].at(0).get<std::string>());
        if (found == index.end() || channels[size_t(found->second)] != 3) throw FormatError(where + "the output must be RGB");
        net->output_ = found->second;
    } catch (const nlohmann::json::exception& e) {
        throw FormatError(where + "unexpected model layout (" + e.what() + ")");
    }
    // One tensor slot per layer, at the same position as the layer.
    net->tensors_.resize(net->layers_.size());
    // Fusing comes before planning, because plan reads fusedScale to find the upsamplings that
    // need no tensor of their own.
    net->fuseUpsampling();
    net->plan();
    // The bands are spread over our own pool; the library's own threads stay idle.
    openblas_set_num_threads(1);
    return net;
}

// Takes effect at the next `run`, which rebuilds the pool when the count differs. Zero or less
// means the pool's default number of workers.
void NetworkUpscaler::setThreads(int threads) { threads_ = threads; }

// Joins a nearest upsampling by s with the 3 x 3 convolution behind it into one 3 x 3 convolution
// on the small picture. It yields s * s groups of F values per source pixel, one group for each
// output pixel; with s = 2 and F = 64 that is 256 values. Zeros outside the small picture match
// the zero padding of the enlarged one, so the borders agree too.
void NetworkUpscaler::fuseUpsampling() {
    std::vector<int> readers(layers_.size(), 0);
    for (const Layer& layer : layers_) {
        for (const int in : layer.inputs) ++readers[size_t(in)];
    }
    for (size_t i = 0; i < layers_.size(); ++i) {
        Layer& layer = layers_[i];
        if (layer.kind != Layer::Kind::conv || layer.kernelH != 3 || layer.kernelW != 3 || !layer.same) continue;
        const Layer& up = layers_[size_t(layer.inputs[0])];
        // An upsampling that another layer also reads would have to be computed anyway. An input
        // listed twice by one layer counts as two readers.
        if (up.kind != Layer::Kind::upsample || readers[size_t(layer.inputs[0])] != 1) continue;
        // The network's output must exist as a tensor, so an upsampling that is the output is left
        // unfused.
        if (size_t(layer.inputs[0]) == size_t(output_)) continue;
        const int s = up.upsample, C = layer.inChannels, F = layer.filters, outF = s * s * F;
        // Sub-position (i, j) of a source pixel: kernel tap (ky, kx) reads the upsampled
        // pixel (s*y + i + ky - 1, s*x + j + kx - 1), which is source pixel offset
        // floor((i + ky - 1) / s) in {-1, 0, 1}.
        layer.fusedKernel.assign(size_t(9) * size_t(C) * size_t(outF), 0.0f);
        layer.fusedBias.resize(size_t(outF));
        for (int si = 0; si < s; ++si) {
            for (int sj = 0; sj < s; ++sj) {
                const int sub = si * s + sj;
                // Every sub-position is an output pixel of its own and gets the full original
                // bias.
                for (int f = 0; f < F; ++f) layer.fusedBias[size_t(sub * F + f)] = layer.bias[size_t(f)];
                for (int ky = 0; ky < 3; ++ky) {
                    // Adding s before dividing and taking 1 off afterwards gives the floor for
                    // negative offsets, where C++ division would round towards zero. With s = 2,
                    // si = 0 and ky = 0 it is (0 - 1 + 2) / 2 - 1 = -1, while -1 / 2 would give 0.
                    const int dy = (si + ky - 1 + s) / s - 1;
                    for (int kx = 0; kx < 3; ++kx) {
                        const int dx = (sj + kx - 1 + s) / s - 1;
                        for (int c = 0; c < C; ++c) {
                            for (int f = 0; f < F; ++f) {
                                // Summed, because several taps can read copies of the same source
                                // pixel. With s = 2 and si = 0, the rows ky = 1 and ky = 2 both
                                // have dy = 0, so their weights add up in one entry.
                                layer.fusedKernel[((size_t((dy + 1) * 3 + dx + 1)) * size_t(C) + size_t(c)) * size_t(outF) + size_t(sub * F + f)] +=
                                    layer.kernel[((size_t(ky * 3 + kx)) * size_t(C) + size_t(c)) * size_t(F) + size_t(f)];
                            }
                        }
                    }
                }
            }
        }
        // A value other than 0 marks the layer as fused: plan then makes its upsampling virtual,
        // and conv uses the fused weights.
        layer.fusedScale = s;
    }
}

// Decides which layers are virtual, meaning that they are never computed and own no tensor, and
// after which layer each output's buffer can be reused. Only convolutions read virtual layers, so
// the other cases in `run` can use their input tensors directly.
void NetworkUpscaler::plan() {
    const size_t n = layers_.size();
    std::vector<std::vector<size_t>> readers(n);
    for (size_t i = 0; i < n; ++i) {
        for (const int in : layers_[i].inputs) readers[size_t(in)].push_back(i);
    }
    virtual_.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
        const Layer& layer = layers_[i];
        if (layer.kind == Layer::Kind::upsample) {
            // Fusing required a single reader, so once that convolution is fused nobody else needs
            // the enlarged picture.
            virtual_[i] = std::any_of(layers_.begin(), layers_.end(),
                                      [&](const Layer& l) { return l.fusedScale && size_t(l.inputs[0]) == i; });
        } else if (layer.kind == Layer::Kind::concat && i != size_t(output_) && !readers[i].empty()) {
            // A convolution can gather its columns from several tensors, so joining them first
            // would only cost a copy. One reader of another kind is enough to make the joined
            // tensor necessary.
            virtual_[i] = std::all_of(readers[i].begin(), readers[i].end(),
                                      [&](size_t r) { return layers_[r].kind == Layer::Kind::conv; });
        }
    }
    // An output nothing reads is dropped right after its layer; a virtual layer's inputs
    // live until its own readers have run (later layers first, so that nested ones pass
    // it on).
    lastUse_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        lastUse_[i] = std::max(lastUse_[i], i);
        for (const size_t r : readers[i]) lastUse_[i] = std::max(lastUse_[i], r);
    }
    for (size_t i = n; i-- > 0;) {
        if (!virtual_[i]) continue;
        // If a virtual Concatenate at 7 reads layers 3 and 5 and is itself read by a convolution
        // at 9, the outputs of 3 and 5 must last until 9, not 7.
        for (const int in : layers_[i].inputs) lastUse_[size_t(in)] = std::max(lastUse_[size_t(in)], lastUse_[i]);
    }
}

// Resolves a layer to the computed tensors behind it: itself, or for a virtual layer those of its
// inputs. They are appended in input order, which is the channel order the kernel weights expect.
void NetworkUpscaler::partsOf(size_t layer, std::vector<const Tensor*>& parts) const {
    if (!virtual_[layer]) {
        parts.push_back(&tensors_[layer]);
        return;
    }
    for (const int in : layers_[layer].inputs) partsOf(size_t(in), parts);
}

// Gives a buffer of exactly `size` values, taken from the spare ones where possible. A reused
// buffer still holds old values, so the caller must write all of it.
std::vector<float> NetworkUpscaler::acquire(size_t size) {
    // The smallest kept buffer that holds `size`, else the largest (grown).
    size_t best = spare_.size();
    for (size_t i = 0; i < spare_.size(); ++i) {
        const size_t have = spare_[i].capacity();
        if (best == spare_.size()) {
            best = i;
            continue;
        }
        const size_t was = spare_[best].capacity();
        const bool fits = have >= size, bestFits = was >= size;
        // With spare capacities of 100, 400 and 900, a request for 300 takes 400; a request for
        // 1000 fits none and takes 900, the largest.
        if ((fits && (!bestFits || have < was)) || (!fits && !bestFits && have > was)) best = i;
    }
    std::vector<float> out;
    if (best < spare_.size()) {
        out = std::move(spare_[best]);
        spare_.erase(spare_.begin() + std::ptrdiff_t(best));
    }
    if (out.capacity() < size) {
        // Fresh memory is the first picture's main cost: asked for in large pages, it
        // takes far fewer faults to touch (where the system offers them on request).
        out = {};
        // Emptied first, the vector has no old values to copy here. The order matters: reserve
        // leaves the new memory untouched, largePages marks it, and only the resize below writes
        // to it.
        out.reserve(size);
        largePages(out.data(), size * sizeof(float));
    }
    out.resize(size);
    return out;
}

void NetworkUpscaler::release(Tensor& tensor) {
    // A tensor whose buffer was moved on has no capacity and adds nothing to the spare list, so
    // releasing it again does no harm.
    if (tensor.data.capacity() > 0) spare_.push_back(std::move(tensor.data));
    tensor.data = {};
}

// Chooses between the layer's own weights and the fused ones. The caller has already resolved the
// input with partsOf.
void NetworkUpscaler::conv(const Layer& layer, const std::vector<const Tensor*>& in, Tensor& out) {
    if (!layer.fusedScale) {
        convolve(layer.kernel, layer.bias, layer.kernelH, layer.kernelW, layer.filters, layer.reluAfter, in, 0, out);
    } else {
        // `in` is the upsampling's input (the upsampling itself is skipped).
        const int s = layer.fusedScale;
        convolve(layer.fusedKernel, layer.fusedBias, 3, 3, s * s * layer.filters, layer.reluAfter, in, s, out);
    }
}

// Computes a convolution as matrix products, one for each band of rows. Each band gathers the
// neighbourhood of every pixel as a row of K values, multiplies by the K x F kernel on top of the
// bias, and applies the ReLU. With a scatter of s, the F values of a pixel are then spread over s
// x s output pixels.
void NetworkUpscaler::convolve(const std::vector<float>& kernel, const std::vector<float>& bias, int kernelH, int kernelW,
                               int filters, bool relu, const std::vector<const Tensor*>& parts, int scatter, Tensor& out) {
    const int H = parts.front()->height, W = parts.front()->width, F = filters;
    int64_t channels = 0;
    for (const Tensor* part : parts) {
        // A virtual Concatenate is never run itself, so its size check has to happen here.
        if (part->height != H || part->width != W) throw FormatError("model: Concatenate of unequal sizes");
        channels += part->channels;
    }
    const int C = int(channels);
    const int K = kernelH * kernelW * C;
    // The matrix product reads K x F weights and F biases: a layer whose weights do not
    // match the channels that reach it is refused before the library reads past them.
    if (kernelH < 1 || kernelW < 1 || F < 1 || kernel.size() != size_t(K) * size_t(F) || bias.size() != size_t(F)) {
        throw FormatError("upscaler model: a layer's weights do not match the " + std::to_string(C) +
                          " channels that reach it");
    }
    // F counts the values per source pixel. In a fused layer they are shared by s * s output
    // pixels, so 256 filters with s = 2 leave 64 channels.
    const int s = std::max(1, scatter), outF = F / (s * s);
    out.height = H * s, out.width = W * s, out.channels = outF;
    out.data = acquire(size_t(out.height) * size_t(out.width) * size_t(outF));
    // A 1 x 1 convolution of one tensor multiplies its rows as they are; any other
    // gathers each band's im2col columns.
    const bool direct = kernelH == 1 && kernelW == 1 && parts.size() == 1;
    // Bands of whole rows, cut by the picture's and the layer's sizes alone: each band
    // is one matrix product of its own, so the sums do not depend on the threads.
    const int bandRows = std::max(1, std::min(maxBandRows, int(bandFloats / (size_t(W) * size_t(K)))));
    // With W = 320 and a 3 x 3 kernel on 64 channels, K is 576 and a row takes 184320 floats, so a
    // band has 2 rows and a picture 200 rows high gives 100 bands. Rounding up gives leftover rows
    // a shorter last band.
    const size_t bands = size_t((H + bandRows - 1) / bandRows);
    const int workers = pool_->workers();
    // Each worker has its own scratch buffers, so bands need no locking. They are kept from layer
    // to layer and from picture to picture.
    if (columns_.size() < size_t(workers)) columns_.resize(size_t(workers));
    if (staging_.size() < size_t(workers)) staging_.resize(size_t(workers));
    // A kernel of 3 gets one row of padding before and one after. For an even size the extra row
    // falls after: 4 gives 1 before and 2 after.
    const int padTop = (kernelH - 1) / 2, padLeft = (kernelW - 1) / 2;
    pool_->run(bands, [&](size_t band, int worker) {
        // Asked at the start of each band by the worker that runs it, so stopWhen must bear calls
        // from several threads, and a stop waits at most for the bands already begun.
        if (stopWhen && stopWhen()) throw UpscaleStopped();
        const int y0 = int(band) * bandRows, rows = std::min(bandRows, H - y0);
        const size_t pixels = size_t(rows) * size_t(W);
        float* target = nullptr;
        // Scattered output is not in source pixel order, so the product goes to the worker's
        // staging buffer first. Otherwise it is written straight to the band's own rows of the
        // output, which no other band touches.
        if (s > 1) {
            staging_[size_t(worker)].resize(pixels * size_t(F));
            target = staging_[size_t(worker)].data();
        } else {
            target = out.data.data() + size_t(y0) * size_t(W) * size_t(F);
        }
        // The bias is laid down first because the matrix product below adds to what the target
        // holds.
        for (size_t p = 0; p < pixels; ++p) std::copy(bias.begin(), bias.end(), target + p * size_t(F));
        const float* matrix = nullptr;
        if (direct) {
            matrix = parts.front()->data.data() + size_t(y0) * size_t(W) * size_t(C);
        } else {
            std::vector<float>& columns = columns_[size_t(worker)];
            columns.resize(pixels * size_t(K));
            float* col = columns.data();
            for (int y = y0; y < y0 + rows; ++y) {
                for (int x = 0; x < W; ++x) {
                    // The order of kernel row, kernel column and then channel must match the
                    // layout of the weights, or values would meet the wrong weights. Several parts
                    // follow each other as if they were already joined.
                    for (int ky = 0; ky < kernelH; ++ky) {
                        const int sy = y + ky - padTop;
                        for (int kx = 0; kx < kernelW; ++kx) {
                            const int sx = x + kx - padLeft;
                            // Neighbours outside the picture count as zero, which is the "same"
                            // padding. Zeros are still written, so that every row of the matrix
                            // has K values.
                            const bool outside = sy < 0 || sy >= H || sx < 0 || sx >= W;
                            for (const Tensor* part : parts) {
                                const int c = part->channels;
                                if (outside) {
                                    std::fill_n(col, c, 0.0f);
                                } else {
                                    std::copy_n(part->data.data() + (size_t(sy) * size_t(W) + size_t(sx)) * size_t(c), c, col);
                                }
                                col += c;
                            }
                        }
                    }
                }
            }
            matrix = columns.data();
        }
        // Multiplies pixels x K by K x F into pixels x F. The last factor of 1 keeps the bias
        // already in the target and adds the product to it.
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, int(pixels), F, K, 1.0f, matrix, K, kernel.data(), F, 1.0f,
                    target, F);
        if (relu) {
            for (size_t k = 0; k < pixels * size_t(F); ++k) target[k] = std::max(target[k], 0.0f);
        }
        if (s > 1) {
            // Sub-position (si, sj) of source pixel (x, y) is output pixel (s x + sj, s y + si).
            for (int y = y0; y < y0 + rows; ++y) {
                for (int x = 0; x < W; ++x) {
                    const float* from = target + (size_t(y - y0) * size_t(W) + size_t(x)) * size_t(F);
                    for (int si = 0; si < s; ++si) {
                        for (int sj = 0; sj < s; ++sj) {
                            // With s = 2, sub-position si = 1, sj = 0 of source pixel (3, 1) goes
                            // to output pixel (6, 3). Source rows of different bands map to
                            // different output rows, so workers never write to the same place.
                            std::copy_n(from + (si * s + sj) * outF, outF,
                                        out.data.data() + (size_t(y * s + si) * size_t(out.width) + size_t(x * s + sj)) * size_t(outF));
                        }
                    }
                }
            }
        }
    });
}

// Runs the layers in list order on interleaved RGB floats and returns the output unclamped.
// Tensors, spare buffers and scratch memory belong to the object, so only one picture may run on
// it at a time.
std::vector<float> NetworkUpscaler::run(const std::vector<float>& rgb, int width, int height) {
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3) {
        throw std::invalid_argument("upscaler: image size does not match its values");
    }
    const int workers = threads_ > 0 ? threads_ : BuildPool::defaultWorkers();
    // The pool is kept between pictures and made anew only when the wanted number of workers
    // changed.
    if (!pool_ || pool_->workers() != workers) pool_ = std::make_unique<BuildPool>(workers);
    for (Tensor& t : tensors_) release(t);  // what a failed picture left
    for (size_t i = 0; i < layers_.size(); ++i) {
        const Layer& layer = layers_[i];
        Tensor& out = tensors_[i];
        auto input = [&](size_t k) -> Tensor& { return tensors_[size_t(layer.inputs[k])]; };
        // The first input's buffer becomes the output's when nothing reads it later.
        auto takeFirst = [&] {
            const size_t from = size_t(layer.inputs[0]);
            // The network's output must survive to the end, and a virtual layer has no buffer to
            // give.
            if (lastUse_[from] != i || from == size_t(output_) || virtual_[from]) return false;
            // An Add that reads the same layer twice still needs that buffer as its second input,
            // so it must not be moved away.
            return std::count(layer.inputs.begin(), layer.inputs.end(), layer.inputs[0]) == 1;
        };
        // The convolution that reads this layer reaches through it with partsOf.
        if (virtual_[i]) continue;
        switch (layer.kind) {
            case Layer::Kind::input:
                out.height = height, out.width = width, out.channels = 3;
                out.data = acquire(rgb.size());
                std::copy(rgb.begin(), rgb.end(), out.data.begin());
                break;
            case Layer::Kind::conv: {
                std::vector<const Tensor*> parts;
                partsOf(size_t(layer.inputs[0]), parts);
                conv(layer, parts, out);
                break;
            }
            case Layer::Kind::relu:
            case Layer::Kind::linear: {
                Tensor& in = input(0);
                out.height = in.height, out.width = in.width, out.channels = in.channels;
                if (takeFirst()) {
                    out.data = std::move(in.data);
                    in.data = {};
                } else {
                    out.data = acquire(in.data.size());
                    std::copy(in.data.begin(), in.data.end(), out.data.begin());
                }
                if (layer.kind == Layer::Kind::relu) {
                    for (float& v : out.data) v = std::max(v, 0.0f);
                }
                break;
            }
            case Layer::Kind::add: {
                const Tensor& first = input(0);
                for (size_t k = 1; k < layer.inputs.size(); ++k) {
                    if (input(k).height != first.height || input(k).width != first.width) throw FormatError("model: Add of unequal sizes");
                }
                // Here `first` and input(0) are the same tensor, whose data may be moved to the
                // output next; the loop below therefore starts at the second input.
                const int h = first.height, w = first.width, c = first.channels;
                if (takeFirst()) {
                    out.data = std::move(input(0).data);
                    input(0).data = {};
                } else {
                    out.data = acquire(first.data.size());
                    std::copy(first.data.begin(), first.data.end(), out.data.begin());
                }
                out.height = h, out.width = w, out.channels = c;
                for (size_t k = 1; k < layer.inputs.size(); ++k) {
                    const std::vector<float>& add = input(k).data;
                    for (size_t j = 0; j < out.data.size(); ++j) out.data[j] += add[j];
                }
                break;
            }
            case Layer::Kind::concat: {
                const Tensor& first = input(0);
                int total = 0;
                for (size_t k = 0; k < layer.inputs.size(); ++k) {
                    if (input(k).height != first.height || input(k).width != first.width) throw FormatError("model: Concatenate of unequal sizes");
                    total += input(k).channels;
                }
                out.height = first.height, out.width = first.width, out.channels = total;
                const size_t pixels = size_t(first.height) * size_t(first.width);
                out.data = acquire(pixels * size_t(total));
                size_t offset = 0;
                for (size_t k = 0; k < layer.inputs.size(); ++k) {
                    const Tensor& part = input(k);
                    for (size_t p = 0; p < pixels; ++p) {
                        // Each part fills its own stretch of every pixel: with parts of 64 and 32
                        // channels, the second writes values 64 to 95 of each 96.
                        std::copy_n(part.data.data() + p * size_t(part.channels), part.channels, out.data.data() + p * size_t(total) + offset);
                    }
                    offset += size_t(part.channels);
                }
                break;
            }
            case Layer::Kind::upsample: {
                const Tensor& in = input(0);
                const int s = layer.upsample;
                out.height = in.height * s, out.width = in.width * s, out.channels = in.channels;
                const size_t C = size_t(in.channels);
                out.data = acquire(size_t(out.height) * size_t(out.width) * C);
                for (int y = 0; y < out.height; ++y) {
                    for (int x = 0; x < out.width; ++x) {
                        // Nearest neighbour by whole division: with s = 2, output columns 4 and 5
                        // both read source column 2.
                        std::copy_n(in.data.data() + (size_t(y / s) * size_t(in.width) + size_t(x / s)) * C, C,
                                    out.data.data() + (size_t(y) * size_t(out.width) + size_t(x)) * C);
                    }
                }
                break;
            }
        }
        // Outputs read for the last time by this layer go back to the spare buffers.
        for (size_t j = 0; j <= i; ++j) {
            // Each output matches at exactly one i, its last use, and an output without readers
            // matches right after its own layer. The network's output is held back for the caller.
            if (lastUse_[j] == i && j != size_t(output_) && !virtual_[j]) release(tensors_[j]);
        }
    }
    Tensor& result = tensors_[size_t(output_)];
    // Loading only bounds the enlargement from above, so a model that enlarges by 1 or 2 is found
    // out here.
    if (result.channels != 3 || result.height != 4 * height || result.width != 4 * width) {
        throw FormatError("the model's output is not 3 x " + std::to_string(4 * height) + " x " + std::to_string(4 * width));
    }
    // The buffer goes to the caller and does not return to the spare list.
    std::vector<float> out = std::move(result.data);
    result.data = {};
    return out;
}

// The bytes enter the network as floats from 0 to 255, without scaling, and the result keeps its
// fractions within the same range.
std::vector<float> NetworkUpscaler::upscale(ByteView rgb, int width, int height) {
    std::vector<float> in(rgb.begin(), rgb.end());
    std::vector<float> out = run(in, width, height);
    // NaN is tested first because clamp compares and would hand it back unchanged; it becomes 255.
    for (float& v : out) v = std::isnan(v) ? 255.0f : std::clamp(v, 0.0f, 255.0f);
    return out;
}

}  // namespace quorvane
