// The AdLib timbre bank of MUSIC.FLX: the timbre library and the TIMB chunks of the
// AdLib songs; every timbre kept is then played through the AdLib driver.
#include "FuzzTarget.h"
#include "core/audio/AdLibBank.h"
#include "core/audio/AdLibDriver.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        AdLibBank bank(Bytes(data, data + size));
        for (const auto& [key, timbre] : bank.timbres) fuzz::check(timbre.size() >= 14, "timbres hold their 14 bytes");
        AdLibDriver driver(std::move(bank));
        for (const auto& [key, timbre] : driver.bank.timbres) {
            const uint8_t patch = uint8_t(key & 0x7F);
            const uint8_t tbank[] = {0xB1, 114, uint8_t((key >> 8) & 0x7F)};
            const uint8_t program[] = {0xC1, patch};
            const uint8_t on[] = {0x91, 60, 100};
            const uint8_t drum[] = {0x99, patch, 127};
            const uint8_t bend[] = {0xE1, 0x7F, 0x7F};
            for (ByteView m : {ByteView(tbank), ByteView(program), ByteView(on), ByteView(drum), ByteView(bend)}) driver.send(m);
        }
        for (int i = 0; i < 24; ++i) driver.serve();
    });
    return 0;
}
