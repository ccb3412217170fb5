// The upscaling network's model reader: the input is cut at "#@#" into model.json and
// its weight file "w.bin" (the name the manifest must give to reach it); the model is
// loaded without the digest check, so that any layer graph and weights get read. A
// model that loads is run once on a one-pixel picture: every layer's shapes were
// checked at load, so a run fails only with FormatError.
#include "ScratchFolder.h"
#include "core/formats/FormatError.h"
#include "upscale/NetworkUpscaler.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    static fuzz::ScratchFolder scratch;
    scratch.reset();
    const auto files = fuzz::splitFiles(ByteView(data, size), 2);
    scratch.write("model.json", files[0]);
    scratch.write("w.bin", files.size() > 1 ? files[1] : ByteView());
    fuzz::expectOnly<FormatError>([&] {
        const auto net = NetworkUpscaler::load(scratch.game(), false);
        net->setThreads(1);
        const std::vector<float> out = net->run({10.0f, 20.0f, 30.0f}, 1, 1);
        fuzz::check(out.size() == 4 * 4 * 3, "the output is 4 x 4 x 3");
    });
    return 0;
}
