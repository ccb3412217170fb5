// World: the high-resolution picture of a redraw. When the shell shows pack art at 2x or
// 4x it asks, after drawing the 320 x 200 frame, for the same screen from the pack:
// `hiResFrame` follows the choices of `renderPresentation` screen by screen, drawing the
// room's layers, textures and full-screen pictures from the pack where it holds them at
// exactly the enlarged size and enlarging the game's own pixels elsewhere. Where it gives
// nothing (the credits page, a movie without a caption, no camera) the shell shows the
// 320 x 200 frame.
#include "core/picture/Compositor.h"
#include "core/picture/HiResPack.h"
#include "core/picture/SubtitleRenderer.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// A full-screen picture at the pack's scale: its pack image when it has exactly the
// enlarged size, else the game's frame enlarged.
HiResFrame pictureHiRes(const PictureArt& art, HiResPack& pack) {
    auto frame = std::make_shared<const CAMFrame>(art.frame);
    const std::vector<HDCel> cels{HDSprite{frame, -int64_t(art.frame.hotX), -int64_t(art.frame.hotY), art.path}};
    return HiResFrame(cels, pack);
}

}  // namespace

std::optional<HiResFrame> World::hiResFrame(const Framebuffer& indexed, HiResPack& pack) {
    if (options_ && !options_->closed) {
        if (options_->screen == "credits") return std::nullopt;
        const Framebuffer underlay = optionsUnderlay();
        const std::optional<HiResFrame> underlayHi = optionsUnderlayHiRes(pack, underlay.palette);
        HiResFrame picture(pack.scale());
        drawMonitorScreenHiRes(options_->monitor.get(), picture, pack, &underlay,
                               underlayHi ? &*underlayHi : nullptr);
        return picture;
    }
    if (monitor_) {
        HiResFrame picture(pack.scale());
        drawMonitorScreenHiRes(monitor_.get(), picture, pack, nullptr, nullptr);
        return picture;
    }
    if (!show.flic) {
        if (const std::optional<PictureArt> art = shownPictureArt()) {
            HiResFrame picture = pictureHiRes(*art, pack);
            drawCaptionHiRes(indexed.palette, picture);
            return picture;
        }
        return roomHiRes(pack, indexed.palette);
    }
    if (!captionEvent()) return std::nullopt;
    Framebuffer movie;
    renderFlic(*show.flic, movie);
    HiResFrame picture(movie, pack.scale());
    drawCaptionHiRes(indexed.palette, picture);
    return picture;
}

std::optional<HiResFrame> World::optionsUnderlayHiRes(HiResPack& pack, std::span<const uint8_t> palette) {
    if (const std::optional<PictureArt> art = shownPictureArt()) return pictureHiRes(*art, pack);
    if (monitor_) {
        HiResFrame picture(pack.scale());
        drawMonitorScreenHiRes(monitor_.get(), picture, pack, nullptr, nullptr);
        return picture;
    }
    return roomHiRes(pack, palette);
}

std::optional<HiResFrame> World::roomHiRes(HiResPack& pack, std::span<const uint8_t> palette) {
    const std::optional<std::string> camera = currentCamera();
    if (!camera) return std::nullopt;
    const std::string name = pyUpper(*camera);
    const std::optional<DrawInput> input = drawInput(name);
    if (!input) return std::nullopt;
    const std::vector<HDCel> cels =
        input->compositor->hdCels(name, input->camera, input->figures, input->frames, flatCels(input->camera));
    HiResFrame picture(cels, pack);
    drawCaptionHiRes(palette, picture);
    return picture;
}

void World::drawCaptionHiRes(std::span<const uint8_t> palette, HiResFrame& into) const {
    if (const std::optional<SubtitleEvent> event = captionEvent()) {
        SubtitleRenderer::render(*event, resources->captionFont(), palette, readableText_, into);
    }
}

}  // namespace quorvane
