// Waiting for the items, monitor screens and options dialog to be drawn: the world view
// draws no items yet, a monitor screen shows its underlay (or its background on its own
// palette) and the credits draw nothing.
#include <algorithm>

#include "core/picture/Compositor.h"
#include "core/picture/HiResPack.h"
#include "core/world/World.h"

namespace quorvane {

std::vector<DrawFigure> World::itemCels(const std::string& cameraName, const Camera& camera) {
    (void)cameraName;
    (void)camera;
    return {};
}

void World::drawMonitorScreen(const MonitorScreen* screen, Framebuffer& into, const Framebuffer* underlay) {
    if (underlay) {
        into = *underlay;
        return;
    }
    into = Framebuffer{};
    if (!screen) return;
    std::copy_n(screen->palette.begin(), std::min<size_t>(screen->palette.size(), into.palette.size()),
                into.palette.begin());
    if (screen->background) into.blit(*screen->background, 0, 0);
}

void World::drawMonitorScreenHiRes(const MonitorScreen* screen, HiResFrame& into, HiResPack& pack,
                                   const Framebuffer* underlay, const HiResFrame* underlayHi) {
    (void)pack;
    if (underlayHi && underlayHi->scale == into.scale) {
        into = *underlayHi;
        return;
    }
    Framebuffer picture;
    drawMonitorScreen(screen, picture, underlay);
    into = HiResFrame(picture, into.scale);
}

void World::drawCredits(Options& dialog, Framebuffer& into) {
    (void)dialog;
    (void)into;
}

}  // namespace quorvane
