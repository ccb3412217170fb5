// AdLib sequencer: service steps of 1/60 s, each sending the events of its two ticks to
// the driver and stamping the resulting writes with the step's chip sample.
#include "core/audio/AdLibSequencer.h"

#include <cmath>
#include <utility>

namespace quorvane {

AdLibSequencer::AdLibSequencer(AdLibBank bank, int64_t first) : driver(std::move(bank)), nextServe(first) {
    flush(first);
}

int64_t AdLibSequencer::tick(double seconds) { return int64_t(std::floor(seconds * 120 + 0.5)); }

std::vector<AdLibSequencer::Write> AdLibSequencer::advance(std::vector<MusicMIDIEvent> events,
                                                           std::vector<MusicSequencer::ServingChange> changes,
                                                           double time) {
    pending.insert(pending.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    pendingServing.insert(pendingServing.end(), changes.begin(), changes.end());
    const int64_t t = tick(time);
    size_t sent = 0;
    size_t applied = 0;
    while (2 * nextServe < t) {
        const int64_t s = nextServe;
        const int64_t last = 2 * s + 1;
        // Events come in time order: one late event holds back those behind it.
        for (; sent < pending.size() && tick(pending[sent].time) <= last; ++sent) driver.send(pending[sent].bytes);
        for (; applied < pendingServing.size() && tick(pendingServing[applied].time) <= last; ++applied) {
            serving = pendingServing[applied].on;
        }
        if (serving) driver.serve();
        flush(s);
        nextServe += 1;
    }
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(sent));
    pendingServing.erase(pendingServing.begin(), pendingServing.begin() + std::ptrdiff_t(applied));
    return std::exchange(output, {});
}

void AdLibSequencer::flush(int64_t serve) {
    const int64_t sample = sampleOf(serve);
    for (const AdLibDriver::RegisterWrite& w : driver.writes) {
        output.push_back(Write{sample, uint8_t(w.reg), uint8_t(w.value)});
    }
    driver.writes.clear();
}

}  // namespace quorvane
