// MonitorPart: a monitor screen in the world's picture. The running monitor screen is drawn on
// its own; the options dialog's screen is drawn over the picture behind it, which the
// screen turns to dim greys. Without a screen the underlay (or nothing) shows.
#include "core/picture/HiResFrame.h"
#include "core/picture/HiResPack.h"
#include "core/monitor/MonitorPart.h"
#include "core/monitor/MonitorScreen.h"

namespace quorvane {

void MonitorPart::drawMonitorScreen(MonitorScreen* screen, Framebuffer& into, const Framebuffer* underlay) {
    if (!screen) {
        into = underlay ? *underlay : Framebuffer{};
        return;
    }
    screen->render(into, underlay);
}

void MonitorPart::drawMonitorScreenHiRes(MonitorScreen* screen, HiResFrame& into, HiResPack& pack,
                                   const Framebuffer* underlay, const HiResFrame* underlayHi) {
    if (!screen) {
        if (underlayHi && underlayHi->scale == into.scale) {
            into = *underlayHi;
        } else {
            into.reset(into.scale);
            if (underlay) into.enlarge(*underlay);
        }
        return;
    }
    screen->render(into, pack, underlay, underlayHi);
}

}  // namespace quorvane
