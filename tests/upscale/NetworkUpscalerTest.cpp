// The CPU upscaling network: the pinned model against TensorFlow.js's output on a small
// picture, a hand-made model whose output is known exactly, and the refusals of model
// files it cannot run.
#include "upscale/NetworkUpscaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/formats/FormatError.h"
#include "core/picture/BuildPool.h"
#include "support/Failure.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// The picture the golden output was made from (tools/esrgan-golden).
std::vector<float> upscalerGoldenPicture() {
    // The picture is interleaved RGB, row by row. Its values are whole numbers in 0..255, which
    // lets a test turn them into bytes without loss.
    std::vector<float> rgb(32 * 32 * 3);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            for (int c = 0; c < 3; ++c) {
                // A wrapping gradient, shifted per channel, with a checkerboard of 4x4 squares
                // added: x=5, y=0, c=1 gives (185 + 0 + 85 + 128) % 256 = 142. The golden file
                // belongs to exactly these values, so a change here needs a new golden file.
                rgb[size_t((y * 32 + x) * 3 + c)] = float((x * 37 + y * 11 + c * 85 + ((x / 4 + y / 4) % 2) * 128) % 256);
            }
        }
    }
    return rgb;
}

TEST(NetworkUpscaler, ThePinnedModelMatchesTensorFlowJs) {
    // scripts/setup fetches the model; the test command runs it first.
    std::unique_ptr<NetworkUpscaler> net;
    // An ASSERT, because the rest of the test dereferences `net`, which stays null when loading
    // throws.
    ASSERT_NO_THROW(net = NetworkUpscaler::load(NetworkUpscaler::defaultFolder())) << NetworkUpscaler::howToGet();
    const Bytes golden = test::readFile(std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/upscale/data/esrgan-x4-32.f32");
    // 32x32 enlarged four times is 128x128, with three floats of 4 bytes a pixel. The loops below
    // index by this size.
    ASSERT_EQ(golden.size(), 128u * 128u * 3u * 4u);
    std::vector<float> want(golden.size() / 4);
    std::memcpy(want.data(), golden.data(), golden.size());

    // One thread first: the exact repeat below is compared with this run.
    net->setThreads(1);
    const std::vector<float> once = net->run(upscalerGoldenPicture(), 32, 32);
    ASSERT_EQ(once.size(), want.size());
    double worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, double(std::fabs(once[i] - want[i])));
    EXPECT_LT(worst, 1e-3);
    // Single-threaded runs repeat exactly, buffers reused; a threaded run stays close.
    EXPECT_EQ(net->run(upscalerGoldenPicture(), 32, 32), once);
    net->setThreads(0);
    const std::vector<float> threaded = net->run(upscalerGoldenPicture(), 32, 32);
    for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(threaded[i], want[i], 1e-3) << i;

    // As an Upscaler: held to 0..255 (the network overshoots on this picture).
    Bytes bytes(32 * 32 * 3);
    const std::vector<float> picture = upscalerGoldenPicture();
    // The cast drops nothing, as the picture holds whole values in 0..255, so upscale() gets the
    // same input as run() did.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(picture[i]);
    const std::vector<float> held = net->upscale(bytes, 32, 32);
    // The golden values are the network's raw output, so they are clamped here before they are
    // compared with the held result.
    for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(held[i], std::clamp(want[i], 0.0f, 255.0f), 1e-3) << i;
}

TEST(NetworkUpscaler, OnePoolServesEveryPictureAndEveryThreadCountGivesTheSameSums) {
    std::unique_ptr<NetworkUpscaler> net;
    ASSERT_NO_THROW(net = NetworkUpscaler::load(NetworkUpscaler::defaultFolder())) << NetworkUpscaler::howToGet();
    net->setThreads(1);
    // The reference for the whole test. Later runs are compared with it by exact equality and not
    // within a tolerance, so sharing the work among threads must not change how any sum is
    // rounded.
    const std::vector<float> alone = net->run(upscalerGoldenPicture(), 32, 32);
    // A build's pictures share one pool, made at the first.
    net->setThreads(3);
    // Read as a starting value and compared as a difference, so pools made earlier in the same
    // process do not count.
    const uint64_t before = BuildPool::made();
    std::vector<float> wide(64 * 32 * 3);
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = float((i * 29 + i / 190) % 256);
    // The two picture sizes alternate, so each run follows one of the other size, and anything
    // kept from it must not show in the result.
    for (int picture = 0; picture < 3; ++picture) {
        EXPECT_EQ(net->run(upscalerGoldenPicture(), 32, 32), alone) << picture;
        EXPECT_EQ(net->run(wide, 64, 32).size(), 256u * 128u * 3u);
    }
    // Six runs have passed since `before` was read. The check stands ahead of the next setThreads
    // so that it covers those runs alone.
    EXPECT_EQ(BuildPool::made() - before, 1u);
    net->setThreads(0);
    EXPECT_EQ(net->run(upscalerGoldenPicture(), 32, 32), alone);
    // A stop asked for gives up the picture between its bands, and the pool serves the
    // next picture as before.
    net->setThreads(3);
    // Answers yes whenever it is asked, so the run cannot finish. It has to be cleared before the
    // next run, or that one would stop too.
    net->stopWhen = [] { return true; };
    EXPECT_THROW(net->run(upscalerGoldenPicture(), 32, 32), UpscaleStopped);
    net->stopWhen = nullptr;
    EXPECT_EQ(net->run(upscalerGoldenPicture(), 32, 32), alone);
}

// A model of the given layers with float32 weights: written into `dir`.
void writeModel(const test::TempDir& dir, const nlohmann::json& layers, const std::vector<std::pair<std::string, std::vector<float>>>& weights,
                const std::vector<std::vector<int>>& shapes, const std::string& output) {
    // `weights` and `shapes` run in parallel, one shape for each weight. They are not checked
    // against each other here.
    nlohmann::json manifest = nlohmann::json::array();
    Bytes shard;
    for (size_t i = 0; i < weights.size(); ++i) {
        manifest.push_back({{"name", weights[i].first}, {"shape", shapes[i]}, {"dtype", "float32"}});
        // The raw floats follow one another in manifest order without gaps. The manifest records
        // no offsets, so a weight's place follows from the sizes of those before it: after a
        // 3x3x3x3 kernel of 81 floats, the bias starts at byte 324.
        const auto* bytes = reinterpret_cast<const uint8_t*>(weights[i].second.data());
        shard.insert(shard.end(), bytes, bytes + weights[i].second.size() * 4);
    }
    // The JSON library makes an object of a braced list whose entries are all pairs starting with
    // a string, and an array of any other, so the number of braces matters here. The input layer
    // is fixed as LR, the name input() gives it.
    const nlohmann::json model = {
        {"format", "layers-model"},
        {"modelTopology",
         {{"model_config",
           {{"class_name", "Model"},
            {"config", {{"layers", layers}, {"input_layers", {{"LR", 0, 0}}}, {"output_layers", {{output, 0, 0}}}}}}}}},
        {"weightsManifest", {{{"paths", {"w.bin"}}, {"weights", manifest}}}}};
    dir.write("model.json", model.dump());
    dir.write("w.bin", shard);
}

nlohmann::json layer(const std::string& cls, const std::string& name, nlohmann::json config, const std::vector<std::string>& inputs) {
    nlohmann::json inbound = nlohmann::json::array();
    // A layer with inputs gets one node that lists them all, so Add of SUM_Relu and LR gives
    // [[["SUM_Relu",0,0,{}],["LR",0,0,{}]]]. The input layer keeps an empty array.
    if (!inputs.empty()) {
        nlohmann::json node = nlohmann::json::array();
        for (const std::string& in : inputs) node.push_back({in, 0, 0, nlohmann::json::object()});
        inbound.push_back(node);
    }
    return {{"class_name", cls}, {"name", name}, {"config", config}, {"inbound_nodes", inbound}};
}

nlohmann::json conv(int filters, int kernel, const std::string& activation = "linear") {
    // Stride 1 with "same" padding keeps width and height, so in these models only an UpSampling2D
    // layer enlarges.
    return {{"filters", filters}, {"kernel_size", {kernel, kernel}}, {"strides", {1, 1}}, {"padding", "same"},
            {"data_format", "channels_last"}, {"dilation_rate", {1, 1}}, {"activation", activation}, {"use_bias", true}};
}

// Batch, height and width are left open and only the three channels are fixed, so one model can
// take pictures of different sizes.
nlohmann::json input() { return layer("InputLayer", "LR", {{"batch_input_shape", {nullptr, nullptr, nullptr, 3}}}, {}); }

TEST(NetworkUpscaler, AHandMadeModelComputesItsLayersExactly) {
    // Input -> 3x3 conv (3 -> 3: each channel the sum of its 3x3 neighbourhood, zero
    // padded), ReLU, Add with the input, Concatenate with the input (6 channels), 1x1 conv
    // back to 3 (the first three channels minus 1), nearest upsampling by 4.
    test::TempDir dir;
    std::vector<float> k3(3 * 3 * 3 * 3, 0.0f);
    for (int ky = 0; ky < 3; ++ky) {
        for (int kx = 0; kx < 3; ++kx) {
            // The kernel is laid out as height, width, input channel, output channel. A weight of
            // 1 where input and output are both c keeps the channels apart: ky=1, kx=2, c=1 is
            // index ((5 * 3) + 1) * 3 + 1 = 49.
            for (int c = 0; c < 3; ++c) k3[size_t(((ky * 3 + kx) * 3 + c) * 3 + c)] = 1.0f;
        }
    }
    std::vector<float> k1(6 * 3, 0.0f);
    // Inputs 0..2 of the six come from PLUS, which is named first in BOTH, and pass straight
    // through. Inputs 3..5 are the copy of LR and get weight 0, so joining the two in the wrong
    // order would change the output.
    for (int c = 0; c < 3; ++c) k1[size_t(c * 3 + c)] = 1.0f;
    const nlohmann::json layers = {input(),
                                   layer("Conv2D", "SUM", conv(3, 3), {"LR"}),
                                   layer("Activation", "SUM_Relu", {{"activation", "relu"}}, {"SUM"}),
                                   layer("Add", "PLUS", nlohmann::json::object(), {"SUM_Relu", "LR"}),
                                   layer("Concatenate", "BOTH", {{"axis", 3}}, {"PLUS", "LR"}),
                                   layer("Conv2D", "PICK", conv(3, 1), {"BOTH"}),
                                   layer("UpSampling2D", "UP", {{"size", {4, 4}}, {"data_format", "channels_last"}, {"interpolation", "nearest"}}, {"PICK"})};
    // The bias of -1000 outweighs any sum in the third channel, whose six values 3, 6, ... 18 add
    // up to 63, so the ReLU has a negative input to cut to 0.
    writeModel(dir, layers, {{"SUM/kernel", k3}, {"SUM/bias", {0, 0, -1000}}, {"PICK/kernel", k1}, {"PICK/bias", {-1, -1, -1}}},
               {{3, 3, 3, 3}, {3}, {1, 1, 6, 3}, {3}}, "UP");
    // `false` turns off the digest check, which a hand-made model cannot pass.
    const auto net = NetworkUpscaler::load(dir.path(), false);
    net->setThreads(1);
    const int w = 3, h = 2;
    std::vector<float> rgb(size_t(w * h * 3));
    // The values 1..18 and their sums are small whole numbers, which float holds exactly, so the
    // results can be compared with EXPECT_EQ.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = float(i + 1);
    const std::vector<float> out = net->run(rgb, w, h);
    ASSERT_EQ(out.size(), size_t(12 * 8 * 3));
    for (int y = 0; y < 4 * h; ++y) {
        for (int x = 0; x < 4 * w; ++x) {
            // Nearest upsampling repeats each source pixel over a 4x4 block.
            const int sx = x / 4, sy = y / 4;
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int ny = sy - 1; ny <= sy + 1; ++ny) {
                    for (int nx = sx - 1; nx <= sx + 1; ++nx) {
                        if (nx >= 0 && nx < w && ny >= 0 && ny < h) sum += rgb[size_t((ny * w + nx) * 3 + c)];
                    }
                }
                if (c == 2) sum = 0;  // the bias of -1000 and the ReLU
                // For source pixel 0,0 and channel 0 the neighbours inside the picture give 1 + 4
                // + 10 + 13 = 28. Adding the input makes 29, and the bias of PICK brings it back
                // to 28.
                const float want = sum + rgb[size_t((sy * w + sx) * 3 + c)] - 1.0f;
                EXPECT_EQ(out[size_t((y * 4 * w + x) * 3 + c)], want) << x << "," << y << "," << c;
            }
        }
    }
    // A model that does not enlarge four times fails on its first picture.
    writeModel(dir, {input(), layer("Conv2D", "SAME", conv(3, 1), {"LR"})}, {{"SAME/kernel", std::vector<float>(9)}, {"SAME/bias", {0, 0, 0}}},
               {{1, 1, 3, 3}, {3}}, "SAME");
    const auto flat = NetworkUpscaler::load(dir.path(), false);
    // Width and height differ, so the message also shows its order: channels, height, width.
    EXPECT_EQ(test::formatFailureOf([&] { flat->run(std::vector<float>(320 * 32 * 3), 320, 32); }),
              "the model's output is not 3 x 128 x 1280");
}

TEST(NetworkUpscaler, ModelFilesItCannotRunAreRefused) {
    test::TempDir dir;
    // Loads the folder afresh on each call, so the message reflects the files as they are at that
    // moment. Nothing is run, so the refusals below must come from loading alone.
    const auto failure = [&] { return test::formatFailureOf([&] { NetworkUpscaler::load(dir.path(), false); }); };
    // Relies on the folder still being empty, so it has to come before the first write.
    EXPECT_NE(failure().find("model.json not found"), std::string::npos) << failure();
    dir.write("model.json", "{ not json");
    EXPECT_NE(failure().find("not JSON"), std::string::npos) << failure();

    struct Case {
        const char* what;
        nlohmann::json layers;
        std::vector<std::pair<std::string, std::vector<float>>> weights;
        std::vector<std::vector<int>> shapes;
        std::string expected;
    };
    // The 27 floats of the misshapen kernel do fill its declared 3x3x3x1, so the weight file is
    // consistent and only the layer's need for 3x3x3x3 fails.
    const std::vector<Case> cases{
        {"an unknown layer", {input(), layer("Dropout", "D", {{"rate", 0.5}}, {"LR"})}, {}, {}, "layer D of class Dropout is not supported"},
        {"a kernel of the wrong shape", {input(), layer("Conv2D", "C", conv(3, 3), {"LR"})},
         {{"C/kernel", std::vector<float>(27)}, {"C/bias", {0, 0, 0}}}, {{3, 3, 3, 1}, {3}}, "layer C: kernel shape does not match"},
        {"a missing kernel", {input(), layer("Conv2D", "C", conv(3, 3), {"LR"})}, {}, {}, "layer C: kernel shape does not match"},
        {"an unknown activation", {input(), layer("Activation", "A", {{"activation", "tanh"}}, {"LR"})}, {}, {}, "activation tanh is not supported"},
        {"an unknown input", {input(), layer("Add", "A", nlohmann::json::object(), {"LR", "NOPE"})}, {}, {}, "layer A reads an unknown layer"},
        {"a non-RGB output", {input(), layer("Concatenate", "CAT", {{"axis", 3}}, {"LR", "LR"})}, {}, {}, "the output must be RGB"},
    };
    for (const Case& c : cases) {
        // The last layer listed is taken as the model's output, so a case must end with the layer
        // meant for that.
        writeModel(dir, c.layers, c.weights, c.shapes, c.layers.back().at("name").get<std::string>());
        EXPECT_NE(failure().find(c.expected), std::string::npos) << c.what << ": " << failure();
    }
    // Sizes that are not whole numbers within int, channel counts that would overflow,
    // and enlargements that no output could use (each took the reader into undefined
    // conversions, an overflowing sum or an allocation of gigabytes for one picture).
    nlohmann::json fractional = conv(3, 1);
    // 1e20 is whole but far beyond int, and is expected to be refused with the same message as a
    // fraction.
    fractional["kernel_size"] = {1e20, 1};
    nlohmann::json doubled = nlohmann::json::array({input()});
    // Each layer joins its input to itself and doubles the channels: C0 has 6, C1 has 12. C28
    // would still fit in an int with 1610612736, while C29 would need 3221225472, so 40 layers go
    // well past the limit.
    for (int i = 0; i < 40; ++i) {
        const std::string from = i == 0 ? "LR" : "C" + std::to_string(i - 1);
        doubled.push_back(layer("Concatenate", "C" + std::to_string(i), {{"axis", -1}}, {from, from}));
    }
    // One such layer already exceeds 4, so the message must name U, the first of the two, and not
    // the output V.
    const nlohmann::json up8 = {{"size", {8, 8}}, {"interpolation", "nearest"}};
    const std::vector<Case> sizes{
        {"a fractional kernel size", {input(), layer("Conv2D", "C", fractional, {"LR"})}, {}, {}, "expects a whole number"},
        {"a fractional axis", {input(), layer("Concatenate", "C", {{"axis", 3.5}}, {"LR", "LR"})}, {}, {}, "expects a whole number"},
        {"too many channels", doubled, {}, {}, "has too many channels"},
        {"an enlargement beyond 4x",
         {input(), layer("UpSampling2D", "U", up8, {"LR"}), layer("UpSampling2D", "V", up8, {"U"})}, {}, {},
         "layer U enlarges more than 4 times"},
    };
    for (const Case& c : sizes) {
        writeModel(dir, c.layers, c.weights, c.shapes, c.layers.back().at("name").get<std::string>());
        EXPECT_NE(failure().find(c.expected), std::string::npos) << c.what << ": " << failure();
    }
    // A weight file shorter than its manifest says.
    writeModel(dir, {input(), layer("Conv2D", "C", conv(3, 1), {"LR"})}, {{"C/kernel", std::vector<float>(9)}, {"C/bias", {0, 0, 0}}},
               {{1, 1, 3, 3}, {3}}, "C");
    // The manifest still promises 9 + 3 floats, 48 bytes, but the file now has 10. This must
    // follow writeModel, which writes the full file.
    dir.write("w.bin", Bytes(10));
    EXPECT_NE(failure().find("weight file too short"), std::string::npos) << failure();
    // Files that are not the pinned package's are refused when digests are checked.
    EXPECT_NE(test::formatFailureOf([&] { NetworkUpscaler::load(dir.path()); }).find("is not the pinned model"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
