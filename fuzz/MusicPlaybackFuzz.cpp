// A music archive played to samples as the game plays its AdLib music: the music
// sequencer takes song requests and volume changes tick by tick, the AdLib sequencer
// drives the driver with its events, and the OPL2 chip renders every sample of a few
// seconds. The input is a short program of timed requests, then MUSIC.FLX.
//
// Program: a volume byte (0-127 percent; 128 and above: none), a count byte (at most 7
// steps), and each step two bytes: the ticks to wait (0-63) and what happens then
// (below 212: request song n % 53 - 4, which reaches stop, pause, resume and stop all;
// from 212: the music volume (n - 212) x 3). Every archive either plays or is refused
// by its readers; the music's events come in time order and never after the time they
// were asked for, the writes in stamp order, and every sample lies in -1...1.
#include <cmath>
#include <memory>
#include <vector>

#include "FuzzTarget.h"
#include "core/audio/AdLibBank.h"
#include "core/audio/AdLibSequencer.h"
#include "core/audio/MusicLibrary.h"
#include "core/audio/MusicSequencer.h"
#include "core/audio/OPL2Stream.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

namespace {

constexpr int64_t ticks = 150;  // five seconds of game time
constexpr int64_t samplesPerTick = 49716 / 30;
constexpr int64_t oplLead = 4617;  // the chip's lead behind the sequencer, as the game plays it

struct Step {
    int64_t tick = 0;
    int byte = 0;
};

}  // namespace

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::Params params(ByteView(data, size));
    const int volumeByte = params.byte();
    const std::optional<int64_t> volume = volumeByte < 128 ? std::optional<int64_t>(volumeByte) : std::nullopt;
    std::vector<Step> steps(params.byte() % 8);
    int64_t at = 0;
    for (Step& step : steps) {
        at += params.byte() % 64;
        step = {at, params.byte()};
    }
    const Bytes archive(params.rest().begin(), params.rest().end());

    std::shared_ptr<MusicLibrary> library;
    std::unique_ptr<AdLibSequencer> adlib;
    try {
        library = std::make_shared<MusicLibrary>(archive, MusicArrangement::adlib);
        adlib = std::make_unique<AdLibSequencer>(AdLibBank(archive));
    } catch (const FormatError&) {
        return 0;
    } catch (const std::exception& e) {
        fuzz::finding(typeid(e).name(), e.what());
    }

    fuzz::expectNoFailure([&] {
        MusicSequencer music(library, volume);
        OPL2Stream chip;
        chip.reset(oplLead);
        std::vector<float> samples(size_t(samplesPerTick) + 1);
        size_t next = 0;
        int64_t rendered = 0;
        for (int64_t tick = 0; tick < ticks; ++tick) {
            const double time = double(tick) / 30.0;
            for (; next < steps.size() && steps[next].tick <= tick; ++next) {
                const int byte = steps[next].byte;
                if (byte < 212) music.request(byte % 53 - 4, time);
                else music.setVolume(int64_t(byte - 212) * 3, time);
            }
            std::vector<MusicMIDIEvent> events = music.advance(time);
            for (size_t i = 0; i < events.size(); ++i) {
                fuzz::check(events[i].time <= time, "no event comes after the time advanced to");
                fuzz::check(i == 0 || events[i - 1].time <= events[i].time, "events come in time order");
            }
            const std::vector<AdLibSequencer::Write> writes =
                adlib->advance(std::move(events), music.takeServingChanges(), time);
            for (size_t i = 1; i < writes.size(); ++i) {
                fuzz::check(writes[i - 1].sample <= writes[i].sample, "writes come in stamp order");
            }
            if (!writes.empty()) {
                chip.keepUp(writes.front().sample);
                chip.push(writes);
            }
            const int64_t due = (tick + 1) * 49716 / 30 - rendered;
            chip.render(samples.data(), due);
            rendered += due;
            for (int64_t i = 0; i < due; ++i) {
                fuzz::check(std::isfinite(samples[size_t(i)]) && std::fabs(samples[size_t(i)]) <= 1.0f,
                            "samples lie in -1...1");
            }
        }
        fuzz::check(chip.clock() == rendered, "the chip's clock counts the samples rendered");
    });
    return 0;
}
