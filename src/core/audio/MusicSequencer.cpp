// The music sequencer's story in one call: `request`, `setVolume` or `advance` first
// runs `process` up to the call's time. `process` interleaves the two clocks, always
// taking the earliest thing due: a poll (at equal times first), the current song's
// player, then the transition player. A player's step plays one item (a message, a
// note whose note-off it queues, a loop or bar marker, the end) or turns off the notes
// that are due. A poll decides what the players cannot: it carries out a song change
// waiting for a bar, starts a looping song again, and ends a transition piece to begin
// the next song. Then `accept` takes the request: a new song either changes at once or
// waits for the current song's next bar when the music table joins the two songs.
#include "core/audio/MusicSequencer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvane {

namespace {

constexpr int restartMarker = 126;

// Jumps back that loops whose body takes no time may make at one instant: enough for
// two nested loops of the largest count (127 x 127 passes), few enough that deeper
// nesting, which would make millions of passes at once, ends soon.
constexpr int64_t instantRepeats = 16384;

// A channel volume scaled by the music volume in percent (clamped to 0-127), at most 127.
int scaledVolume(int value, int64_t volume) {
    return int(std::min<int64_t>(value * std::clamp<int64_t>(volume, 0, 127) / 100, 127));
}

// The bar reference of a transition piece: its first bar number (at least 1, the floor
// the transition check puts on bar numbers), or 1 when it has no bar marker. The piece
// then plays through its first bar, and to its end when it has no later bar.
int64_t transitionReference(const Sequence& piece) {
    for (const auto& item : piece.items) {
        if (item.kind == Sequence::Kind::bar) return std::max<int64_t>(item.value, 1);
    }
    return 1;
}

// Whether a loop whose body takes no time may jump back once more at `step`: an endless
// one never, a counted one while the player's jumps at that step stay within the limit.
bool repeatsAtOnce(Player& player, const Player::Loop& loop, int64_t step) {
    if (loop.count == 0) return false;
    if (player.instantStep != step) {
        player.instantStep = step;
        player.instantRepeats = 0;
    }
    return ++player.instantRepeats <= instantRepeats;
}

// Times before the last call are ignored, and so are times that are no number or
// infinite: the clocks could never reach them.
bool ignored(double at, double lastTime) { return !std::isfinite(at) || at < lastTime; }

// Clears a flag when the scope ends, however it ends.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

}  // namespace

MusicSequencer::MusicSequencer(std::shared_ptr<MusicLibrary> library_, std::optional<int64_t> volume_)
    : library(std::move(library_)), volume(volume_) {}

void MusicSequencer::request(int64_t value, double at) {
    if (ignored(at, lastTime)) return;
    try {
        process(at, false);
        lastTime = at;
        accept(value, at);
    } catch (const std::exception& e) {
        stopAll();
        warn(std::string("music stopped: ") + e.what());
    }
}

void MusicSequencer::setVolume(int64_t value, double at) {
    if (ignored(at, lastTime)) return;
    try {
        process(at, false);
        lastTime = at;
        if (value < 1) {
            if (!volume || *volume > 0) {
                const auto kept = lastSong;
                accept(stopAllRequest, at);
                lastSong = kept;
            }
            volume = value;
            return;
        }
        volume = value;
        if (!songID) accept(lastSong.value_or(4), at);
        for (const auto& [channel, level] : cc7) {
            emit(at, Bytes{uint8_t(0xB0 + channel), 7, uint8_t(scaledVolume(level, value))});
        }
    } catch (const std::exception& e) {
        stopAll();
        warn(std::string("music stopped: ") + e.what());
    }
}

std::vector<MusicMIDIEvent> MusicSequencer::advance(double to) {
    if (ignored(to, lastTime)) return {};
    try {
        process(to, true);
        lastTime = to;
    } catch (const std::exception& e) {
        stopAll();
        warn(std::string("music stopped: ") + e.what());
    }
    return std::exchange(output, {});
}

std::vector<MusicSequencer::ServingChange> MusicSequencer::takeServingChanges() {
    return std::exchange(servingChanges, {});
}

void MusicSequencer::process(double until, bool inclusive) {
    while (true) {
        const double pollTime = double(tick) / 30;
        double best = pollTime;
        Player* winner = nullptr;
        if (!pausedAt) {
            for (Player* player : {main.get(), transition.get()}) {
                if (!player || player->status != 1) continue;
                const double next = player->nextTime();
                if (next < best) {
                    best = next;
                    winner = player;
                }
            }
        }
        if (inclusive ? best > until : best >= until) return;
        if (winner) {
            step(*winner);
        } else {
            ++tick;
            poll(pollTime);
        }
    }
}

void MusicSequencer::step(Player& player) {
    const double t = player.nextTime();
    const auto& items = player.sequence->items;
    if (const auto due = player.dueStep(); due && player.itemStep() >= *due) {
        for (auto& entry : player.queue) {
            if (entry && entry->end <= *due) {
                emit(t, Bytes{uint8_t(0x80 + entry->channel), entry->key, 0});
                entry.reset();
            }
        }
        return;
    }
    const size_t at = player.index++;
    const Sequence::Item& item = items[at];
    switch (item.kind) {
    case Sequence::Kind::note: {
        auto slot = std::find_if(player.queue.begin(), player.queue.end(), [](const auto& e) { return !e; });
        if (slot == player.queue.end()) slot = player.queue.begin();  // the oldest slot's note loses its note-off
        *slot = Player::Sounding{uint8_t(item.bytes[0] & 0x0F), item.bytes[1], stepOf(t) + std::max<int64_t>(item.value, 1)};
        put(item.bytes, nullptr, t);
        break;
    }
    case Sequence::Kind::message:
        put(item.bytes, &player, t);
        break;
    case Sequence::Kind::forLoop:
        player.stack.push_back(Player::Loop{player.index, item.value});
        break;
    case Sequence::Kind::next: {
        if (player.stack.empty()) break;
        Player::Loop& loop = player.stack.back();
        if (loop.count == 1 || loop.count < 0) {
            player.stack.pop_back();
            break;
        }
        // A body that takes no time repeats at one instant. A counted one plays its
        // count there; an endless one would repeat for ever, so it plays once, and so
        // does any once the player's jumps at this instant run past the limit.
        if (items[loop.index].tick >= item.tick && !repeatsAtOnce(player, loop, stepOf(t))) {
            warn("music loop that takes no time ended");
            player.stack.pop_back();
            break;
        }
        if (loop.count != 0) --loop.count;
        player.index = loop.index;
        player.baseStep = stepOf(t);
        player.baseTick = items[loop.index].tick;
        break;
    }
    case Sequence::Kind::bar:
        player.measure = item.value;
        break;
    case Sequence::Kind::branch:
        break;
    case Sequence::Kind::end:
        // Only a zero-length note on the last tick can still sound here; it is due one
        // step after the end and would otherwise never be turned off.
        flush(player, t);
        release(player, t);
        player.status = 2;
        break;
    }
}

void MusicSequencer::put(const Bytes& bytes, Player* player, double at) {
    const uint8_t kind = bytes[0] & 0xF0;
    const int channel = bytes[0] & 0x0F;
    if (player) {
        if (kind == 0xC0 && bytes.size() >= 2) player->programs[channel] = bytes[1];
        if (kind == 0xE0 && bytes.size() >= 3) player->bends[channel] = {bytes[1], bytes[2]};
        if (kind == 0xB0 && bytes.size() >= 3 &&
            std::find(Player::cached.begin(), Player::cached.end(), bytes[1]) != Player::cached.end()) {
            player->controllers[bytes[1] * 16 + channel] = bytes[2];
        }
    }
    if (kind == 0xB0 && bytes.size() >= 3 && bytes[1] == 7) {
        cc7[channel] = bytes[2];
        const int level = volume ? scaledVolume(bytes[2], *volume) : bytes[2];
        emit(at, Bytes{bytes[0], 7, uint8_t(level)});
        return;
    }
    emit(at, bytes);
}

void MusicSequencer::flush(Player& player, double at) {
    for (auto& entry : player.queue) {
        if (!entry) continue;
        emit(at, Bytes{uint8_t(0x80 + entry->channel), entry->key, 0});
        entry.reset();
    }
}

void MusicSequencer::release(Player& player, double at) {
    for (int channel = 0; channel < 16; ++channel) {
        const auto sustain = player.controllers.find(64 * 16 + channel);
        if (sustain != player.controllers.end() && sustain->second >= 64) {
            emit(at, Bytes{uint8_t(0xB0 + channel), 64, 0});
        }
    }
}

void MusicSequencer::resume(Player& player, double at) {
    for (int controller : Player::cached) {
        for (int channel = 0; channel < 16; ++channel) {
            const auto value = player.controllers.find(controller * 16 + channel);
            if (value == player.controllers.end()) continue;
            put(Bytes{uint8_t(0xB0 + channel), uint8_t(controller), uint8_t(value->second)}, nullptr, at);
        }
    }
    for (int channel = 0; channel < 16; ++channel) {
        if (const auto bend = player.bends.find(channel); bend != player.bends.end()) {
            emit(at, Bytes{uint8_t(0xE0 + channel), bend->second[0], bend->second[1]});
        }
        if (const auto program = player.programs.find(channel); program != player.programs.end()) {
            emit(at, Bytes{uint8_t(0xC0 + channel), uint8_t(program->second)});
        }
    }
}

void MusicSequencer::silence(Player& player, double at) {
    if (player.status != 1) return;
    flush(player, at);
    release(player, at);
    player.status = 0;
}

void MusicSequencer::kill(double at) {
    if (main) silence(*main, at);
    if (transition) silence(*transition, at);
    main.reset();
    transition.reset();
}

void MusicSequencer::accept(int64_t value, double at) {
    if (volume && *volume <= 0) return;
    if (value >= 0) {
        lastSong = value;
        if (pausedAt) {
            held = value;
        } else if (wait || transition) {
            pending = value;
        } else if (value == songID) {
            return;
        } else {
            const auto row = songID ? library->table.find(TransitionKey{*songID, value}) : library->table.end();
            if (main && main->status != 2 && row != library->table.end()) {
                wait = Wait{value, row->second.empty() ? 0 : row->second.front()};
                ref = std::max<int64_t>(main->measure, 0);
                poll(at);
            } else {
                kill(at);
                start(value, at, false);
                poll(at);
            }
        }
        return;
    }
    switch (value) {
    case stopRequest:
    case stopAllRequest:
        lastSong.reset();
        kill(at);
        forgetRequests();
        serving = false;
        servingChanges.push_back(ServingChange{at, false});
        break;
    case pauseRequest:
        if (pausedAt || (!main && !transition)) break;
        pausedAt = at;
        serving = false;
        servingChanges.push_back(ServingChange{at, false});
        if (main) silence(*main, at);
        if (transition) silence(*transition, at);
        break;
    case resumeRequest: {
        if (!pausedAt) break;
        const int64_t shift = stepOf(at) - stepOf(*pausedAt);
        for (Player* player : {main.get(), transition.get()}) {
            if (!player) continue;
            player->baseStep += shift;
            if (player->status == 0) {
                resume(*player, at);
                player->status = 1;
            }
        }
        pausedAt.reset();
        serving = true;
        servingChanges.push_back(ServingChange{at, true});
        if (held) accept(*std::exchange(held, std::nullopt), at);
        break;
    }
    default:
        break;
    }
}

void MusicSequencer::start(int64_t song, double at, bool restart) {
    auto sequence = library->song(song);
    const auto& markers = sequence->markers;
    size_t index = 0;
    if (restart) {
        if (const auto marker = markers.find(restartMarker); marker != markers.end()) index = marker->second;
    } else {
        const auto entry = entries.find(song);
        int64_t nextEntry = 0;
        if (entry != entries.end() && !markers.empty()) {
            if (const auto marker = markers.find(entry->second); marker != markers.end()) {
                index = marker->second;
                nextEntry = entry->second + 1;
            } else if (const auto first = markers.find(0); first != markers.end()) {
                index = first->second;
                nextEntry = 1;
            }
        }
        entries[song] = nextEntry;
    }
    main = std::make_unique<Player>(std::move(sequence), at, index);
    songID = song;
    serving = true;
    servingChanges.push_back(ServingChange{at, true});
}

void MusicSequencer::begin(int64_t song, double at) {
    wait.reset();
    after.reset();
    transition.reset();
    start(song, at, false);
    if (pending) accept(*std::exchange(pending, std::nullopt), at);
}

void MusicSequencer::poll(double at) {
    if (polling || pausedAt) return;
    const FlagGuard guard(polling);
    if (main && main->status == 2) {
        if (wait) return carryOut(*std::exchange(wait, std::nullopt), at);
        if (!transition && songID && library->songs[size_t(*songID)].loopMeasure > 0) {
            return start(*songID, at, true);
        }
    } else if (main) {
        if (wait && (main->status == 0 || std::max<int64_t>(main->measure, 1) != ref)) {
            return carryOut(*std::exchange(wait, std::nullopt), at);
        }
    } else if (wait) {
        return carryOut(*std::exchange(wait, std::nullopt), at);
    }
    if (transition && after && (transition->status != 1 || std::max<int64_t>(transition->measure, 1) != ref)) {
        kill(at);
        begin(*after, at);
    }
}

void MusicSequencer::carryOut(Wait change, double at) {
    if (change.transition == 0) {
        kill(at);
        begin(change.song, at);
        return;
    }
    if (change.transition > 0 && main) {
        silence(*main, at);
        main.reset();
    }
    // Transition values are never the most negative integer (the table refuses it).
    auto piece = library->transition(change.transition > 0 ? change.transition : -change.transition);
    ref = transitionReference(*piece);
    transition = std::make_unique<Player>(std::move(piece), at, 0);
    after = change.song;
}

void MusicSequencer::stopAll() {
    main.reset();
    transition.reset();
    forgetRequests();
    if (serving) {
        serving = false;
        servingChanges.push_back(ServingChange{lastTime, false});
    }
}

void MusicSequencer::forgetRequests() {
    songID.reset();
    wait.reset();
    after.reset();
    pending.reset();
    pausedAt.reset();
    held.reset();
}

void MusicSequencer::warn(const std::string& text) {
    if (warned_.insert(text).second) warnings.push_back(text);
}

}  // namespace quorvane
