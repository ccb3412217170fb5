// The loaded movie show: decoding its frames one at a time and starting it again.
#include <exception>

#include "core/formats/FormatError.h"
#include "core/picture/PresentationState.h"

namespace quorvane {

FlicPlayer::FlicPlayer(std::string name, Bytes bytes)
    : name(std::move(name)), data(std::make_shared<const Bytes>(std::move(bytes))),
      decoder(std::make_unique<FlicDecoder>(data)) {}

void FlicPlayer::draw() {
    try {
        if (std::optional<FlicFrame> next = decoder->nextFrame()) frame = std::move(*next);
    } catch (const FormatError&) {
        // A damaged frame keeps the previous picture on screen.
    }
    ++index;
}

void FlicPlayer::rewind(int64_t frames) {
    std::unique_ptr<FlicDecoder> fresh;
    try {
        fresh = std::make_unique<FlicDecoder>(data);
    } catch (const FormatError&) {
        return;
    }
    decoder = std::move(fresh);
    index = 0;
    for (int64_t i = 0; i < frames; ++i) draw();
}

}  // namespace quorvane
