// PicturePart: the high-resolution picture of a redraw. When the shell shows pack art at 2x or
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
#include "core/picture/PicturePart.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// A full-screen picture at the pack's scale: its pack image when it has exactly the
// enlarged size, else the game's frame enlarged.
void pictureHiRes(const PictureArt& art, HiResPack& pack, HiResFrame& into) {
    auto frame = std::make_shared<const CAMFrame>(art.frame);
    const std::vector<HDCel> cels{HDSprite{frame, -int64_t(art.frame.hotX), -int64_t(art.frame.hotY), art.path}};
    into.reset(pack.scale());
    into.draw(cels, pack);
}

}  // namespace

std::optional<HiResFrame> PicturePart::hiResFrame(const Framebuffer& indexed, HiResPack& pack) {
    HiResFrame picture(pack.scale());
    if (!hiResFrame(indexed, pack, picture)) return std::nullopt;
    return picture;
}

bool PicturePart::hiResFrame(const Framebuffer& indexed, HiResPack& pack, HiResFrame& into) {
    if (world.options() && !world.options()->closed) {
        if (world.options()->screen == "credits") return false;
        const Framebuffer underlay = optionsUnderlay();
        const std::optional<HiResFrame> underlayHi = optionsUnderlayHiRes(pack, underlay.palette);
        into.reset(pack.scale());
        world.monitors.drawMonitorScreenHiRes(world.options()->monitor.get(), into, pack, &underlay,
                                              underlayHi ? &*underlayHi : nullptr);
        return true;
    }
    if (world.monitor()) {
        into.reset(pack.scale());
        world.monitors.drawMonitorScreenHiRes(world.monitor().get(), into, pack, nullptr, nullptr);
        return true;
    }
    if (!show.flic) {
        if (const std::optional<PictureArt> art = shownPictureArt()) {
            pictureHiRes(*art, pack, into);
            drawCaptionHiRes(indexed.palette, into);
            return true;
        }
        return roomHiRes(pack, indexed.palette, into);
    }
    if (!captionEvent()) return false;
    Framebuffer movie;
    renderFlic(*show.flic, movie);
    into.reset(pack.scale());
    into.enlarge(movie);
    drawCaptionHiRes(indexed.palette, into);
    return true;
}

std::optional<HiResFrame> PicturePart::optionsUnderlayHiRes(HiResPack& pack, std::span<const uint8_t> palette) {
    HiResFrame picture(pack.scale());
    if (const std::optional<PictureArt> art = shownPictureArt()) {
        pictureHiRes(*art, pack, picture);
        return picture;
    }
    if (world.monitor()) {
        world.monitors.drawMonitorScreenHiRes(world.monitor().get(), picture, pack, nullptr, nullptr);
        return picture;
    }
    if (!roomHiRes(pack, palette, picture)) return std::nullopt;
    return picture;
}

bool PicturePart::roomHiRes(HiResPack& pack, std::span<const uint8_t> palette, HiResFrame& into) {
    const std::optional<std::string> camera = world.currentCamera();
    if (!camera) return false;
    const std::string name = pyUpper(*camera);
    const std::optional<DrawInput> input = drawInput(name);
    if (!input) return false;
    const std::vector<HDCel> cels = input->compositor->hdCels(name, input->camera, input->figures, input->frames,
                                                              world.combat.flatCels(input->camera));
    into.reset(pack.scale());
    into.draw(cels, pack);
    drawCaptionHiRes(palette, into);
    return true;
}

void PicturePart::drawCaptionHiRes(std::span<const uint8_t> palette, HiResFrame& into) const {
    if (const std::optional<SubtitleEvent> event = captionEvent()) {
        SubtitleRenderer::render(*event, world.resources->captionFont(), palette, world.readableText(), into);
    }
}

}  // namespace quorvane
