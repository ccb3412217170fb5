// Sequence and Player: a decoded song or transition piece, and the cursor that walks it
// in real time. A sequence is the XMIDI stream reduced to what playback needs: MIDI
// messages, notes with their duration, the loop, bar and branch markers, and a closing
// end item. A player keeps the position in one sequence, the loops it is inside, the
// notes it must still turn off and the channel state it has sent, so that a paused song
// can be sent again. Both are used by the music sequencer on the main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

// A time on the game clock in seconds to the players' steps of 1/120 s, rounded half up.
int64_t stepOf(double seconds);

struct Sequence {
    enum class Kind {
        message,  // a MIDI message to send
        note,     // a note-on; value = its duration in ticks
        forLoop,  // start of a loop; value = repeat count, 0 = endless
        next,     // end of a loop body
        bar,      // bar marker; value = bar number
        branch,   // branch marker; value = marker number
        end,      // end of the sequence
    };

    struct Item {
        int64_t tick = 0;
        Kind kind = Kind::message;
        int64_t value = 0;
        Bytes bytes;

        bool operator==(const Item&) const = default;
    };

    std::vector<Item> items;           // in playing order; the last is always `end`
    std::map<int64_t, size_t> markers;  // branch value -> index of its first branch item

    // Decodes an "EVNT" stream (XMIDI::decode's FormatError is passed on). Channel
    // messages and notes become items; the XMIDI control controllers 110-120 become
    // markers or are dropped; system-exclusive and meta events are dropped. The end
    // item sits at the largest tick of any event, note-offs included.
    explicit Sequence(ByteView evnt);
};

class Player {
public:
    // The controllers whose last values a player keeps: volume, modulation, pan,
    // expression, sustain, patch bank select.
    static constexpr std::array<int, 6> cached{7, 1, 10, 11, 64, 114};

    struct Sounding {
        uint8_t channel = 0;
        uint8_t key = 0;
        int64_t end = 0;  // step at which the note is turned off

        bool operator==(const Sounding&) const = default;
    };
    struct Loop {
        size_t index = 0;   // first item of the body
        int64_t count = 0;  // repeats left; 0 = endless
    };

    std::shared_ptr<const Sequence> sequence;
    size_t index = 0;  // the next item to play
    // The item with tick baseTick plays at step baseStep.
    int64_t baseStep = 0;
    int64_t baseTick = 0;
    int64_t measure = -1;  // bar number of the last bar item played
    std::vector<Loop> stack;
    std::array<std::optional<Sounding>, 32> queue;
    std::map<int, int> controllers;              // controller * 16 + channel -> value
    std::map<int, int> programs;                 // channel -> program
    std::map<int, std::array<uint8_t, 2>> bends;  // channel -> LSB, MSB
    int status = 1;  // 1 playing, 0 stopped, 2 ended
    // Jumps back made by loops whose body takes no time, all at step `instantStep`.
    std::optional<int64_t> instantStep;
    int64_t instantRepeats = 0;

    // Positioned on item `index` (which must be an item of the sequence), playing it at
    // the step of `time`.
    Player(std::shared_ptr<const Sequence> sequence, double time, size_t index);

    // The earliest step at which a sounding note is due off; none when none sounds.
    std::optional<int64_t> dueStep() const;
    // The step of the item at `index`.
    int64_t itemStep() const { return baseStep + sequence->items[index].tick - baseTick; }
    // Seconds of the next thing to do: the next item or a due note-off, whichever is
    // earlier. Only asked while `index` is inside the item list.
    double nextTime() const;
};

}  // namespace quorvane
