// A monitor screen built from its files, defined, drawn and driven as the scripts and
// the player drive one. The input holds, cut at the file separator, a program and the
// files MONITORS/PANEL.CAM (the screen), MONITORS/POINTER.CAM, DATA/7.FNT and the text
// archive (written as both MONITORS/TEXT.FLX and GTEXT.FLX).
//
// Program: a flags byte (1 readable text, 2 the German texts, 4 buttons translucent,
// 8 an underlay); then two bytes for each of the first 64 elements, which define it by
// its kind (button, label, list of the record DIARY or an inventory, scale, viewport,
// picture frame); then up to 96 steps of an operation byte and two argument bytes
// (pointer moves, presses, releases, keys, ticks, list scrolling, glides, language
// changes, everything hidden, entries added and removed, redefinitions), the scripts'
// events taken after each. The screen is drawn after the definitions and at the end.
// Only building the screen may fail, with the CAM reader's failure; the pointer stays
// on the screen.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "ScratchFolder.h"
#include "core/formats/FormatError.h"
#include "core/monitor/MonitorScreen.h"
#include "core/picture/Framebuffer.h"

using namespace quorvane;

namespace {

constexpr size_t definedElements = 64;
constexpr int steps = 96;

std::shared_ptr<Framebuffer> pattern() {
    auto made = std::make_shared<Framebuffer>();
    for (size_t i = 0; i < made->pixels.size(); ++i) made->pixels[i] = uint8_t(i * 7);
    for (size_t i = 0; i < made->palette.size(); ++i) made->palette[i] = uint8_t(i);
    return made;
}

int64_t signedValue(uint8_t byte) { return int64_t(int8_t(byte)); }

void define(MonitorScreen& screen, MonitorScreen::Element& e, uint8_t a, uint8_t b) {
    switch (e.kind) {
    case 'B':
        screen.defineButton(e.name, (a & 1) ? "OK %X%" : "", signedValue(b), a >> 1);
        break;
    case 'L':
        screen.defineText(e.name, (a & 1) ? "/Eyes/Gja" : "%TIME% %%", signedValue(b));
        break;
    case 'T':
        if (a & 1) {
            screen.makeInventory(e.name, {{"KEY", "KEY", "A"}, {"BOX", "BOX", "C"}, {"GUN", "GUN", std::string(1, char(b))}});
        } else {
            screen.defineList(e.name, "DIARY", {"A", "*B", std::string(1, char(b))}, {0, signedValue(b) * 30});
        }
        break;
    case 'S':
        screen.setScale(e.name, signedValue(a) * 2, signedValue(b));
        break;
    case 'V':
        screen.defineViewport(e.name, (a & 1) ? "hall" : "");
        break;
    default:
        if (a & 1) screen.setGauge(e.name, signedValue(b));
        else screen.setFrame(e.name, signedValue(b));
    }
}

}  // namespace

QUORVANE_FUZZ_TARGET(data, size) {
    static fuzz::ScratchFolder folder;
    static const std::shared_ptr<Framebuffer> view = pattern();
    const std::vector<ByteView> parts = fuzz::splitFiles(ByteView(data, size), 5);
    folder.reset();
    const char* files[] = {"MONITORS/PANEL.CAM", "MONITORS/POINTER.CAM", "DATA/7.FNT", "MONITORS/TEXT.FLX"};
    for (size_t i = 1; i < parts.size(); ++i) folder.write(files[i - 1], parts[i]);
    if (parts.size() == 5) folder.write("MONITORS/GTEXT.FLX", parts[4]);

    std::shared_ptr<MonitorScreen> opened;
    try {
        opened = MonitorScreen::open("PANEL", folder.folder());
    } catch (const FormatError&) {
        return 0;
    } catch (const std::exception& e) {
        fuzz::finding(typeid(e).name(), e.what());
    }
    MonitorScreen& screen = *opened;

    fuzz::expectNoFailure([&] {
        fuzz::Params program(parts[0]);
        const uint8_t flags = program.byte();
        screen.readableText = (flags & 1) != 0;
        screen.setLanguage((flags & 2) ? "G" : "E");
        if (flags & 4) screen.translucentKinds = {'B'};
        screen.setVariableResolver([](const std::string& name) { return name == "X" ? std::optional<std::string>("7") : std::nullopt; },
                                   [](int64_t stamp) { return std::to_string(stamp / 30) + "s"; },
                                   [] { return std::string("noon"); });
        screen.viewportFrame = [](const std::string& camera) { return camera == "HALL" ? view : nullptr; };
        const Framebuffer* underlay = (flags & 8) ? view.get() : nullptr;

        std::vector<std::string> names;
        for (const std::string& name : screen.order) {
            if (names.size() == definedElements) break;
            const std::shared_ptr<MonitorScreen::Element> e = screen.element(name);
            if (!e) continue;
            names.push_back(name);
            const uint8_t a = program.byte();
            define(screen, *e, a, program.byte());
        }
        const auto named = [&](uint8_t index) { return names.empty() ? std::string("NONE") : names[index % names.size()]; };

        Framebuffer picture;
        screen.render(picture, underlay);

        const int64_t listCodes[] = {'+', '-', 200, 208, 201, 209, 0};
        for (int i = 0; i < steps && !program.rest().empty(); ++i) {
            const uint8_t op = program.byte();
            const uint8_t a = program.byte();
            const uint8_t b = program.byte();
            switch (op % 16) {
            case 0: screen.pointerMove(int64_t(a) * 2 - 64, int64_t(b) - 20); break;
            case 1: (void)screen.mouseDown(); break;
            case 2: screen.mouseUp(); break;
            case 3: screen.rightClick(); break;
            case 4: screen.key(named(a)); break;
            case 5: {
                const std::optional<int64_t> code = MonitorScreen::keyCode(a, (b & 1) != 0);
                (void)screen.keyEvent(code.value_or(a), (b & 2) ? std::optional<int64_t>(a) : std::nullopt, (b & 4) != 0);
                break;
            }
            case 6: screen.keyRelease(a); break;
            case 7:
                for (int t = 0; t < a % 32; ++t) screen.update();
                break;
            case 8: screen.scrollList(named(a), listCodes[b % 7]); break;
            case 9: (void)screen.letterKey(char32_t(a)); break;
            case 10: screen.glideTo(signedValue(a) * 4, signedValue(b) * 4); break;
            case 11: screen.addEntry(named(a), (b & 1) ? "B" : "A"); break;
            case 12: screen.removeEntry(named(a), (b & 1) ? "*" : (b & 2) ? "**C" : "A"); break;
            case 13:
                if (a & 2) screen.hideAll();
                else screen.setLanguage((a & 1) ? "G" : "E");
                break;
            case 14: {
                const std::shared_ptr<MonitorScreen::Element> e = screen.element(named(a));
                if (e) define(screen, *e, b, op);
                break;
            }
            default: screen.setControlState(named(a), signedValue(b)); break;
            }
            screen.pollHeld();
            for (int p = 0; p < 4; ++p) (void)screen.poll();
            fuzz::check(screen.pointer.x >= 0 && screen.pointer.x <= 319 && screen.pointer.y >= 0 && screen.pointer.y <= 199,
                        "the pointer stays on the screen");
        }
        for (int t = 0; t < 60; ++t) screen.update();
        screen.render(picture, underlay);
    });
    return 0;
}
