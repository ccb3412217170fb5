// Sequence building from decoded XMIDI events, and the player's timing.
#include "core/audio/Sequence.h"

#include <algorithm>
#include <cmath>

#include "core/audio/XMIDI.h"

namespace quorvane {

namespace {

// XMIDI's own control controllers: markers for the player, or instructions to the
// original driver that no synthesizer may see.
constexpr int firstControl = 110;
constexpr int lastControl = 120;

// The marker kind of an XMIDI control controller, or none for one that is dropped.
std::optional<Sequence::Kind> controlKind(int controller) {
    switch (controller) {
    case 116: return Sequence::Kind::forLoop;
    case 117: return Sequence::Kind::next;
    case 119: return Sequence::Kind::bar;
    case 120: return Sequence::Kind::branch;
    default: return std::nullopt;
    }
}

}  // namespace

int64_t stepOf(double seconds) { return int64_t(std::floor(seconds * 120 + 0.5)); }

Sequence::Sequence(ByteView evnt) {
    const std::vector<XMIDI::Event> events = XMIDI::decode(evnt);
    int64_t lastTick = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const XMIDI::Event& event = events[i];
        lastTick = std::max(lastTick, event.tick);
        if ((event.order != 1 && event.order != 2) || event.bytes.empty() || event.bytes[0] >= 0xF0) continue;
        const uint8_t status = event.bytes[0];
        if ((status & 0xF0) == 0x90) {
            // The decoder puts every note-on's note-off right after it.
            const int64_t off = i + 1 < events.size() ? events[i + 1].tick : event.tick;
            items.push_back(Item{event.tick, Kind::note, off - event.tick, event.bytes});
        } else if ((status & 0xF0) == 0xB0 && event.bytes.size() >= 3) {
            const int controller = event.bytes[1];
            if (controller >= firstControl && controller <= lastControl) {
                if (const auto kind = controlKind(controller)) items.push_back(Item{event.tick, *kind, event.bytes[2], {}});
            } else {
                items.push_back(Item{event.tick, Kind::message, 0, event.bytes});
            }
        } else {
            items.push_back(Item{event.tick, Kind::message, 0, event.bytes});
        }
    }
    items.push_back(Item{lastTick, Kind::end, 0, {}});
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == Kind::branch) markers.try_emplace(items[i].value, i);
    }
}

Player::Player(std::shared_ptr<const Sequence> sequence_, double time, size_t index_)
    : sequence(std::move(sequence_)), index(index_), baseStep(stepOf(time)), baseTick(sequence->items[index].tick) {}

std::optional<int64_t> Player::dueStep() const {
    std::optional<int64_t> due;
    for (const auto& entry : queue) {
        if (entry && (!due || entry->end < *due)) due = entry->end;
    }
    return due;
}

double Player::nextTime() const {
    int64_t step = itemStep();
    if (const auto due = dueStep()) step = std::min(step, *due);
    return double(step) / 120;
}

}  // namespace quorvane
