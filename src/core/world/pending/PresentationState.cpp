// Waiting for the picture code: the art of a full-screen picture, read as the renderer
// reads it.
#include <exception>

#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

std::optional<PictureArt> World::shownPictureArt() const {
    if (!shownPicture) return std::nullopt;
    try {
        const std::string file = "ROOMS/" + *shownPicture + ".CAM";
        if (!resources->game().resolve(file)) return std::nullopt;
        const CAMFile picture(resources->game().read(file));
        if (picture.images.empty()) return std::nullopt;
        const FlexEntry& entry = picture.images.front();
        std::vector<CAMFrame> frames = picture.frames(entry);
        if (frames.empty()) return std::nullopt;
        return PictureArt{picture.palette, "rooms/" + pyUpper(*shownPicture) + "/" + pyUpper(entry.name) + ".0",
                          std::move(frames.front())};
    } catch (const std::exception&) {
        // Unreadable or not a picture: no art, and no message.
        return std::nullopt;
    }
}

}  // namespace quorvane
