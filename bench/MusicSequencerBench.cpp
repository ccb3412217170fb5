// Events per second of the music sequencer advancing a busy song tick by tick, as the
// host's audio scheduler drives it, and of decoding that song's XMIDI.
#include <benchmark/benchmark.h>

#include "core/audio/MusicSequencer.h"
#include "core/audio/XMIDI.h"
#include "support/MusicWriter.h"

namespace {

using namespace quorvane;
using test::XMIDIWriter;

// An endless loop of 16 steps of a sixteenth note each: on every step four channels play
// a note, two change a controller and one bends; every fourth step a bar and a program.
Bytes busySong() {
    XMIDIWriter w;
    for (int c = 0; c < 8; ++c) w.program(c, c * 8).controller(c, 7, 100).controller(c, 64, 0);
    w.forLoop(0, 0);
    for (int step = 0; step < 16; ++step) {
        if (step % 4 == 0) w.bar(0, step / 4 + 1).program(step % 8, step);
        for (int c = 0; c < 4; ++c) w.note(c, 40 + (step * 5 + c * 7) % 40, 90, 30 + c * 10);
        w.controller(4, 7, 60 + step).controller(5, 10, 64 - step).bend(6, 0, 64 + step);
        w.delay(15);
    }
    w.next(0).endOfTrack();
    return w.bytes();
}

std::shared_ptr<MusicLibrary> library() {
    test::MusicFlexWriter writer;
    writer.song(0, busySong());
    return std::make_shared<MusicLibrary>(writer.build(), MusicArrangement::generalMIDI);
}

// One minute of game time, advanced in ticks of 1/30 s.
void advanceBusySong(benchmark::State& state) {
    const auto songs = library();
    int64_t events = 0;
    for (auto _ : state) {
        MusicSequencer sequencer(songs, 80);
        sequencer.request(0, 0);
        for (int tick = 1; tick <= 30 * 60; ++tick) events += int64_t(sequencer.advance(tick / 30.0).size());
    }
    state.SetItemsProcessed(events);
}
BENCHMARK(advanceBusySong)->Unit(benchmark::kMillisecond);

void decodeBusySong(benchmark::State& state) {
    const Bytes evnt = busySong();
    for (auto _ : state) benchmark::DoNotOptimize(Sequence(evnt).items.size());
    state.SetItemsProcessed(state.iterations() * int64_t(XMIDI::decode(evnt).size()));
}
BENCHMARK(decodeBusySong);

}  // namespace
