// Saving at any moment: the complete game saved at every tick of its playthrough (a
// walk on the title level, a monitor and a lift on the dock, a fight with its blows,
// wounds and death in the arena), a script that waits in a caption's pause, counts a
// LOOP, walks and plays a motion, and a scene of screen effects over music and sounds
// (a palette change, a caption pause, a fade down and up, a shake), each save loaded
// and played on with the rest of the inputs. The loaded game must end as the game that
// never saved, with the same happenings; its state, less what the save format does not
// carry, must agree with the uninterrupted game's tick by tick, and over the first
// ticks after the load a player must see and hear the same: the screen as shown, the
// sound effects as the device plays them and the music on both devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "core/formats/GameFolder.h"
#include "core/picture/Framebuffer.h"
#include "core/save/Im1.h"
#include "core/save/SaveExtras.h"
#include "core/world/GameSession.h"
#include "host/AudioScheduler.h"
#include "support/CarriedState.h"
#include "support/CompleteGame.h"
#include "support/CompleteGameArt.h"
#include "support/LevelWriter.h"
#include "support/MusicWriter.h"
#include "support/PausedWalk.h"
#include "support/SampleArchiveWriter.h"
#include "support/Senses.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::CompleteGame;
using test::RecordingSynth;
using test::Senses;
using test::SynthState;

// The rest of the game is played for this many ticks past each save (past the end of
// the playthrough the game stands, with nothing more to press).
constexpr int64_t horizon = 300;
// What the player sees and hears is compared over this many ticks past each load.
constexpr int64_t sensed = 100;

// The lead of each output, in its own samples: what the scheduler places ahead of the
// playhead when a session starts (effects at 22,050 Hz, AdLib chip at 49,716 Hz,
// General MIDI at 44,100 Hz).
constexpr int64_t effectsLead = AudioScheduler::pad;
constexpr int64_t chipLead = AudioScheduler::oplPad;
constexpr int64_t midiLead = 4096;
constexpr int64_t midiPerTick = 44100 / 30;

struct Played {
    std::vector<std::string> states;  // carried state after each tick, from tick 1
    std::vector<std::string> events;
    // What the game that never saved showed and played, from tick 1, as far as a save's
    // senses are compared.
    std::vector<Framebuffer> pictures;
    std::vector<int16_t> effects;
    std::vector<float> adlib;
    std::vector<size_t> effectsAfter;  // samples of `effects` pulled by the end of each tick
    std::vector<size_t> adlibAfter;    // samples of `adlib` pulled by the end of each tick
    std::vector<std::string> chipNotes;  // what the AdLib chip is set to sound after each tick
    std::vector<RecordingSynth::Message> midi;
};

// A loaded save saved again gives the same file: its members (the DOS files and the
// engine's own) and its thumbnail, byte for byte.
void expectSameSave(const Bytes& first, const Bytes& again) {
    const Im1::Unpacked a = Im1::unpack(first), b = Im1::unpack(again);
    EXPECT_EQ(b.thumbnail, a.thumbnail);
    ASSERT_EQ(b.names, a.names);
    for (const auto& [name, bytes] : a.files) {
        const Bytes& other = b.files.at(name);
        if (name == SaveExtras::member) {
            EXPECT_EQ(std::string(other.begin(), other.end()), std::string(bytes.begin(), bytes.end()))
                << name << " differs when the loaded save is saved again";
        } else {
            EXPECT_TRUE(other == bytes) << name << " differs when the loaded save is saved again";
        }
    }
}

// A game to save at every tick: how to start it, the inputs of its play, the tick it
// ends at, and what it logs as having happened (none: only states are compared).
struct Scenario {
    std::function<std::shared_ptr<GameSession>()> newGame;
    GameFolder folder;
    std::vector<test::PlayStep> steps;
    int64_t end = 0;
    std::function<std::vector<std::string>(const World&)> events;
};

// ---- Telling a person what differs ----

// Ticks as ranges: "3-7, 9, 12-40".
std::string ranges(const std::vector<int64_t>& ticks) {
    std::string out;
    for (size_t i = 0; i < ticks.size();) {
        size_t j = i;
        while (j + 1 < ticks.size() && ticks[j + 1] == ticks[j] + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(ticks[i]) + (j > i ? "-" + std::to_string(ticks[j]) : "");
        i = j + 1;
    }
    return out;
}

std::string rgb(const Framebuffer& frame, size_t colour) {
    return "(" + std::to_string(frame.palette[3 * colour]) + " " + std::to_string(frame.palette[3 * colour + 1]) + " " +
           std::to_string(frame.palette[3 * colour + 2]) + ")";
}

// Which pixels and palette entries of a shown screen differ; empty when none does.
std::string pictureDifference(const Framebuffer& expected, const Framebuffer& actual) {
    if (expected.pixels == actual.pixels && expected.palette == actual.palette) return {};
    std::string out;
    int64_t count = 0, left = Framebuffer::width, top = Framebuffer::height, right = -1, bottom = -1;
    std::string first;
    for (int64_t y = 0; y < Framebuffer::height; ++y) {
        for (int64_t x = 0; x < Framebuffer::width; ++x) {
            const size_t i = size_t(x + Framebuffer::width * y);
            if (expected.pixels[i] == actual.pixels[i]) continue;
            if (count++ == 0) {
                first = " first (" + std::to_string(x) + ", " + std::to_string(y) + ") colour " +
                        std::to_string(expected.pixels[i]) + " / " + std::to_string(actual.pixels[i]);
            }
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (count) {
        out += std::to_string(count) + " pixels in (" + std::to_string(left) + ", " + std::to_string(top) + ")-(" +
               std::to_string(right) + ", " + std::to_string(bottom) + ")," + first;
    }
    int64_t colours = 0;
    for (size_t c = 0; c < 256; ++c) {
        if (std::equal(expected.palette.begin() + long(3 * c), expected.palette.begin() + long(3 * c + 3),
                       actual.palette.begin() + long(3 * c))) {
            continue;
        }
        if (colours++ == 0) {
            out += std::string(out.empty() ? "" : "; ") + "palette, first colour " + std::to_string(c) + " " +
                   rgb(expected, c) + " / " + rgb(actual, c);
        }
    }
    if (colours) out += " (" + std::to_string(colours) + " colours)";
    return out;
}

std::string bytesText(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (const uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += (out.empty() ? "" : " ") + std::string(hex);
    }
    return out;
}

// How one sense of a loaded game first left the game that never saved: the tick of
// play (counted as the game that never saved counts) and what differed.
struct Departure {
    int64_t tick = 0;
    std::string what;
};

// The senses compared, each with the loads whose first ticks it differed in.
using Departures = std::map<std::string, std::map<int64_t, Departure>>;

// ---- Comparing the sound of a loaded game with the game that never saved ----

// The effects. Both games' mixers place game tick t at origin + 735 t, the origin being
// `pad` samples after the playhead when the session's scheduler started (and moved only
// when a tick would otherwise be late). The game that never saved started at play tick 0
// with its playhead at 0; when it was saved after tick `at`, its device had pulled
// 735 samples a tick of play (none while the options dialog held the game), and it had
// placed the sounds up to tick `at` up to `pad` samples beyond that. The loaded game's
// scheduler starts at the load with its own playhead at 0, and the device then pulls
// 735 samples a tick for both: the loaded game's sample g is heard when the other
// game's sample g + (what it had pulled by the save) is. Its first `pad` samples are the
// lead: the sounds before the save that the game that never saved had placed there
// belong to no tick of the loaded game's play. From sample `pad` on (the loaded game's
// first tick of play) the two must be equal sample for sample.
std::optional<Departure> effectsDeparture(const Played& whole, const Senses& loaded, int64_t at) {
    const std::vector<int16_t>& heard = loaded.effects();
    const size_t offset = whole.effectsAfter.at(size_t(at - 1));
    for (size_t g = size_t(effectsLead); g < heard.size() && g + offset < whole.effects.size(); ++g) {
        if (heard[g] == whole.effects[g + offset]) continue;
        size_t differing = 0;
        for (size_t h = g; h < heard.size() && h + offset < whole.effects.size(); ++h) {
            differing += heard[h] != whole.effects[h + offset];
        }
        const int64_t pulled = at + 1 + int64_t(g) / Senses::effectsPerTick;
        return Departure{pulled, "sample " + std::to_string(g) + " after the load (for tick " +
                                     std::to_string(at + (int64_t(g) - effectsLead) / Senses::effectsPerTick) +
                                     "): " + std::to_string(whole.effects[g + offset]) + " / " +
                                     std::to_string(heard[g]) + ", " + std::to_string(differing) + " of " +
                                     std::to_string(heard.size() - size_t(effectsLead)) + " samples differ"};
    }
    return std::nullopt;
}

// The AdLib chip: what it is set to sound after each tick of play, from the first
// tick whose chip samples lie past the lead (the writes of the load's tick land `oplPad`
// chip samples after the loaded game's chip starts; `pulled`: the chip samples the
// loaded game's device had pulled by the end of each tick, none while the options dialog
// holds the game). The loaded game strikes again the notes it takes up, so the chip's
// samples differ in their envelopes' phases; the notes it sounds, their frequencies and
// timbres must not.
std::optional<Departure> chipDeparture(const Played& whole, const Senses& loaded, const std::vector<size_t>& pulled,
                                       int64_t at) {
    const std::vector<std::string>& notes = loaded.chipNotes();
    size_t firstTick = 0;
    while (firstTick < pulled.size() && (firstTick == 0 ? 0 : pulled[firstTick - 1]) < size_t(chipLead)) ++firstTick;
    for (size_t k = firstTick; k < notes.size() && size_t(at) + k < whole.chipNotes.size(); ++k) {
        if (notes[k] == whole.chipNotes[size_t(at) + k]) continue;
        return Departure{at + int64_t(k) + 1, "chip sounds {" + whole.chipNotes[size_t(at) + k] + "} / {" + notes[k] + "}"};
    }
    return std::nullopt;
}

// The messages of a synthesizer due in (from, to] and sent by a sync no later than
// `sentBy`, in the order it plays them.
std::vector<RecordingSynth::Message> dueIn(const std::vector<RecordingSynth::Message>& messages, int64_t from, int64_t to,
                                           int64_t sentBy) {
    std::vector<RecordingSynth::Message> out;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(out), [&](const RecordingSynth::Message& m) {
        return m.due > from && m.due <= to && m.sent <= sentBy;
    });
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.due < b.due; });
    return out;
}

// The tick of play whose sync sends a message due at `due` without delay past the lead.
int64_t tickOfDue(int64_t due) { return (due - midiLead + midiPerTick - 1) / midiPerTick; }

// The General MIDI music, on the synthesizer's clock (each message due at the time of
// play of its sync plus the delay it was sent with). A message due after the load tick's
// lead was sent by a sync after the load: those must be the same messages at the same
// moments. And what the synthesizer holds at each tick of play after the load (programs,
// controllers, bends, keys sounding) must be what the other game's synthesizer holds at
// that moment: the loaded game's synthesizer starts afresh, so what the loaded game sets
// up at the load (due by the load tick's lead, before its first tick of play) counts here
// and not among the messages above. Only the messages sent by the syncs of the ticks
// compared count, in both games: the next sync may still send a message due within them
// (a music request is stamped with the tick the scripts ran in, one before the sync's
// time), which the loaded game, played no further, never sends.
std::vector<std::pair<std::string, Departure>> midiDepartures(const Played& whole, const Senses& loaded, int64_t at) {
    std::vector<std::pair<std::string, Departure>> out;
    const int64_t from = at * midiPerTick + midiLead, to = (at + sensed) * midiPerTick + midiLead;
    const int64_t sentBy = (at + sensed) * midiPerTick;
    const std::vector<RecordingSynth::Message> expected = dueIn(whole.midi, from, to, sentBy);
    const std::vector<RecordingSynth::Message> actual = dueIn(loaded.midi().messages, from, to, sentBy);
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        if (i < expected.size() && i < actual.size() && expected[i].due == actual[i].due &&
            expected[i].bytes == actual[i].bytes) {
            continue;
        }
        const auto text = [](const std::vector<RecordingSynth::Message>& list, size_t k) {
            return k < list.size() ? bytesText(list[k].bytes) + " due " + std::to_string(list[k].due) : std::string("none");
        };
        const int64_t due = std::min(i < expected.size() ? expected[i].due : to, i < actual.size() ? actual[i].due : to);
        out.push_back({"General MIDI messages",
                       Departure{tickOfDue(due), "message " + std::to_string(i) + " after the load: " + text(expected, i) +
                                                     " / " + text(actual, i) + " (" + std::to_string(expected.size()) +
                                                     " / " + std::to_string(actual.size()) + " messages)"}});
        break;
    }
    // Both synthesizers followed through time: each message applied once its moment
    // has come, the states compared at the moment of each tick of play.
    constexpr int64_t start = std::numeric_limits<int64_t>::min();
    const std::vector<RecordingSynth::Message> unbroken = dueIn(whole.midi, start, to, sentBy);
    const std::vector<RecordingSynth::Message> resumed = dueIn(loaded.midi().messages, start, to, sentBy);
    SynthState expectedState, actualState;
    size_t e = 0, a = 0;
    for (int64_t k = 1; k <= sensed; ++k) {
        const int64_t due = (at + k) * midiPerTick + midiLead;
        for (; e < unbroken.size() && unbroken[e].due <= due; ++e) expectedState.apply(unbroken[e].bytes);
        for (; a < resumed.size() && resumed[a].due <= due; ++a) actualState.apply(resumed[a].bytes);
        const std::string difference = expectedState.difference(actualState);
        if (difference.empty()) continue;
        out.push_back({"General MIDI synthesizer", Departure{at + k, difference}});
        break;
    }
    return out;
}

// Saves the game at every tick before its end at which a player can save; each save is
// loaded, saved again to the same bytes and played on for `horizon` ticks in step with
// the game that never saved, its state compared after every tick, and over its first
// `sensed` ticks what a player sees and hears of it: the screen as shown, the sound
// effects as the device plays them, the General MIDI music as the synthesizer plays it
// and the AdLib chip's sound. The saves are taken from one game played straight
// through, which must itself stay in step with the game that never saved (its state
// and its screen): saving changes nothing. Returns how many ticks were saved at.
int everySaveLoadsIntoTheSameGame(const Scenario& game) {
    Played whole;
    {
        const std::shared_ptr<GameSession> session = game.newGame();
        Senses senses(game.folder);
        senses.start(*session->world, 0);
        test::play(*session, game.steps, game.end + horizon, [&](World& world) {
            whole.states.push_back(test::withoutTheClock(world));
            if (int64_t(whole.pictures.size()) >= game.end + sensed) return;
            senses.afterTick(world);
            whole.pictures.push_back(senses.shown());
            whole.effectsAfter.push_back(senses.effects().size());
            whole.adlibAfter.push_back(senses.adlib().size());
        });
        whole.effects = senses.effects();
        whole.adlib = senses.adlib();
        whole.chipNotes = senses.chipNotes();
        whole.midi = senses.midi().messages;
        if (game.events) whole.events = game.events(*session->world);
    }

    const test::TempDir saves;
    int failures = 0;
    int saved = 0;
    Departures departures;
    std::map<std::string, std::vector<int64_t>> unsaved;  // why no save is offered -> ticks
    const std::shared_ptr<GameSession> saving = game.newGame();
    saving->world->saving.savesDir = saves.path();
    Senses watching(game.folder, false);
    watching.start(*saving->world, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t at = 1; at < game.end && failures < 5; ++at) {
        SCOPED_TRACE("saved at tick " + std::to_string(at));
        test::play(*saving, game.steps, at, [&](World& world) { watching.afterTick(world); });
        if (test::withoutTheClock(*saving->world) != whole.states.at(size_t(at - 1))) {
            ADD_FAILURE() << "the game that saved left the game that never saved at tick " << at << ":\n"
                          << test::differences(whole.states[size_t(at - 1)], test::withoutTheClock(*saving->world));
            break;
        }
        if (const std::string shown = pictureDifference(whole.pictures.at(size_t(at - 1)), watching.shown()); !shown.empty()) {
            ADD_FAILURE() << "the game that saved showed another screen than the game that never saved at tick " << at
                          << ": " << shown;
            break;
        }
        // Where the player can save: not while the options dialog holds the game (a save
        // taken from it loads into the game without the dialog, which runs on at once),
        // a monitor screen or a movie takes the keys, or the game refuses a save.
        const World& world = *saving->world;
        if (world.paused() || world.monitor() || world.flicOpen() || !world.saveSafe()) {
            unsaved[world.paused()    ? "paused"
                    : world.monitor() ? "monitor screen"
                    : world.flicOpen() ? "movie"
                                       : "refused by the game"]
                .push_back(at);
            continue;
        }
        ++saved;
        if (!saving->world->saving.saveNative(1)) {
            const auto& error = saving->world->saving.fileError;
            ADD_FAILURE() << "no save: " << (error ? error->reason : "");
            ++failures;
            continue;
        }
        const Bytes file = readWholeFile(saves.path() / "GAME1.IM1");
        // What happened before the save, before the load below adds to nothing of it.
        const std::vector<std::string> before = game.events ? game.events(*saving->world) : std::vector<std::string>{};
        const std::shared_ptr<GameSession> loaded = saving->world->saving.loadNative(1);
        if (!loaded) {
            ADD_FAILURE() << "no load";
            ++failures;
            continue;
        }
        // The host would take the load and end the game that saved; here that game plays on.
        saving->world->pendingLoad.reset();
        // What the save carried into the loaded world's logs (the music's history and the
        // lines still showing) did not happen again after the load.
        std::multiset<std::string> carried;
        if (game.events) {
            for (const std::string& event : game.events(*loaded->world)) {
                if (event.rfind("music ", 0) == 0 || event.rfind("subtitle ", 0) == 0) carried.insert(event);
            }
        }
        loaded->world->saving.savesDir = saves.path();
        EXPECT_TRUE(loaded->world->saving.saveNative(1));
        expectSameSave(file, readWholeFile(saves.path() / "GAME1.IM1"));

        // The loaded session starts its sound afresh, as the host starts it at a load,
        // and is drawn after each of its ticks as the game that never saved is (a shake
        // walks a step per picture drawn, so both games draw the same pictures).
        Senses senses(game.folder);
        senses.start(*loaded->world, at);
        std::optional<Departure> picture;
        std::vector<size_t> chipPulled;  // chip samples pulled by the end of each tick
        int64_t agreed = 0;
        std::string first;
        test::playFrom(*loaded, game.steps, at, at + horizon, [&](World& w) {
            const size_t index = size_t(at + w.frames - 1);
            if (w.frames <= sensed) {
                senses.afterTick(w);
                chipPulled.push_back(senses.adlib().size());
                if (!picture) {
                    if (std::string shown = pictureDifference(whole.pictures.at(index), senses.shown()); !shown.empty()) {
                        picture = Departure{at + w.frames, std::move(shown)};
                    }
                }
            }
            if (!first.empty()) return;
            const std::string state = test::withoutTheClock(w);
            if (state == whole.states.at(index)) {
                ++agreed;
            } else {
                first = "tick " + std::to_string(at + w.frames) + ":\n" + test::differences(whole.states[index], state);
            }
        });
        if (!first.empty()) {
            ADD_FAILURE() << "agreed for " << agreed << " ticks, then at " << first;
            ++failures;
        }
        if (picture) departures["screen"][at] = *picture;
        if (const auto effects = effectsDeparture(whole, senses, at)) departures["sound effects"][at] = *effects;
        if (const auto chip = chipDeparture(whole, senses, chipPulled, at)) departures["AdLib chip"][at] = *chip;
        for (const auto& [sense, departure] : midiDepartures(whole, senses, at)) departures[sense][at] = departure;
        if (!game.events) continue;
        // What happened before the save and what happened after the load, together, is
        // what happened in the game that never saved (sounds aside: a loaded game hands
        // the sounds playing to the mixer again; their handles are in the states compared
        // above).
        // The diary is carried by the save, so the loaded game's is the whole diary.
        std::multiset<std::string> happened, expected;
        for (const auto& [events, diaryToo] : {std::pair{before, false}, std::pair{game.events(*loaded->world), true}}) {
            for (const std::string& event : events) {
                const bool diary = event.rfind("log ", 0) == 0;
                if (diaryToo) {
                    if (const auto again = carried.find(event); again != carried.end()) {
                        carried.erase(again);
                        continue;
                    }
                }
                if (event.rfind("sound ", 0) != 0 && (!diary || diaryToo)) happened.insert(event);
            }
        }
        for (const std::string& event : whole.events) {
            if (event.rfind("sound ", 0) != 0) expected.insert(event);
        }
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), happened.begin(), happened.end(),
                            std::back_inserter(missing));
        std::set_difference(happened.begin(), happened.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        EXPECT_TRUE(missing.empty() && extra.empty()) << "missing " << ::testing::PrintToString(missing) << ", extra "
                                                      << ::testing::PrintToString(extra);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The moments no save is offered at, for the reader of the run.
    std::string noSave;
    for (const auto& [why, ticks] : unsaved) noSave += "\n  " + why + ": " + ranges(ticks);
    std::printf("saved at %d ticks of %lld in %.1f s; no save offered at:%s\n", saved, static_cast<long long>(game.end - 1),
                seconds, noSave.empty() ? " none" : noSave.c_str());

    // Each sense: at which saves it differed in the first ticks after the load, the
    // first tick of each, and a few in full.
    for (const auto& [sense, bySave] : departures) {
        std::vector<int64_t> ticks;
        std::map<int64_t, std::vector<int64_t>> byLag;  // ticks from the save to the first difference
        for (const auto& [at, departure] : bySave) {
            ticks.push_back(at);
            byLag[departure.tick - at].push_back(at);
        }
        std::string lags;
        std::vector<int64_t> later;  // the saves past the first few delays, together
        int listed = 0;
        for (const auto& [lag, at] : byLag) {
            if (listed++ < 6) {
                lags += "\n    " + std::to_string(lag) + " tick(s) after the load: saves at " + ranges(at);
            } else {
                later.insert(later.end(), at.begin(), at.end());
            }
        }
        std::sort(later.begin(), later.end());
        if (!later.empty()) lags += "\n    later: saves at " + ranges(later);
        std::string full;
        int shown = 0;
        for (const auto& [at, departure] : bySave) {
            if (shown++ == 3) break;
            full += "\n    saved at " + std::to_string(at) + ", first at tick " + std::to_string(departure.tick) + ": " +
                    departure.what;
        }
        ADD_FAILURE() << sense << " differs after " << bySave.size() << " of " << saved << " loads, saved at ticks "
                      << ranges(ticks) << "\n  first difference" << lags << "\n  in full:" << full;
    }
    return saved;
}

// The ticks a new game of a script that ends by setting _done takes to get there.
int64_t ticksToDone(const std::shared_ptr<GameResources>& resources) {
    const std::shared_ptr<GameSession> check = GameSession::newGame(resources);
    int64_t done = 0;
    for (; done < 400 && check->vm->globals.at("_done").intOrZero() == 0; ++done) check->tick();
    EXPECT_EQ(check->vm->globals.at("_done").intOrZero(), 1) << ::testing::PrintToString(check->world->warnings);
    return done;
}

// A music archive of one song in both arrangements: two notes on channel 1, the second
// struck while the first still sounds, with program, channel volume and a bend.
test::MusicFlexWriter oneSong() {
    const auto tune = [](int key) {
        return test::XMIDIWriter()
            .program(1, 1)
            .controller(1, 7, 100)
            .note(1, key, 100, 50)
            .delay(20)
            .bend(1, 0, 72)
            .note(1, key + 4, 90, 40)
            .delay(40)
            .endOfTrack()
            .bytes();
    };
    test::MusicFlexWriter flex;
    flex.rows[1] = "scene.xmi GM 1 1";
    flex.song(1, tune(61));
    flex.adlibSongs[1] = test::xmidiFileUsing({{1, 0}}, tune(49));
    flex.timbres = test::timbreLibrary({{1, 0, test::AdLibTimbreWriter().bytes()}});
    return flex;
}

TEST(SaveAnyTick, EverySaveOfThePlaythroughLoadsIntoTheSameGame) {
    const CompleteGame complete;
    Scenario game;
    game.newGame = [&] { return GameSession::newGame(complete.game.resources()); };
    game.folder = complete.game.folder();
    game.steps = CompleteGame::playthrough();
    game.end = CompleteGame::endTick();
    game.events = CompleteGame::observedEvents;
    // Most ticks of the playthrough are ticks a player can save at: the walk, the lift,
    // the fight and the bolt.
    EXPECT_GT(everySaveLoadsIntoTheSameGame(game), game.end / 2);
}

// A script that waits in a caption's pause, counts a LOOP, walks the player to a point
// and plays a motion, saved at every tick of it.
TEST(SaveAnyTick, EverySaveOfAPauseACountedLoopAWalkAndAMotionLoadsIntoTheSameGame) {
    test::SyntheticGame synthetic;
    test::writePausedWalk(synthetic);
    const std::shared_ptr<GameResources> resources = synthetic.resources();

    Scenario game;
    game.newGame = [&] { return GameSession::newGame(resources); };
    game.folder = synthetic.folder();
    game.end = ticksToDone(resources) + 5;
    EXPECT_GT(everySaveLoadsIntoTheSameGame(game), game.end / 2);
}

// A scene of screen effects over a song and two sounds, saved at every tick of it: the
// palette turned redder and less blue for a while, a caption the script pauses on, a
// fade down and up again, and a shake, while a song plays, a door sounds and a loop
// hums until the script stops it.
TEST(SaveAnyTick, EverySaveOfAScreenEffectsSceneLoadsIntoTheSameGame) {
    test::SyntheticGame synthetic;
    synthetic.scripts.variable("_done", "0");
    synthetic.writeLists();
    synthetic.startingSaves();
    synthetic.walkingPlayer(
        "  MUSIC 1\n"
        "  ~1 = SOUND(\"_door\")\n"
        "  ~2 = AMBIENT(\"_step\")\n"
        "  CHANGEPALETTE 12 0 65530 20\n"
        "  WAIT 25\n"
        "  CAPTION \"Hold on\" PAUSE\n"
        "  ~3 = FADE(\"down\", 10)\n"
        "  WAIT 15\n"
        "  ~3 = FADE(\"up\", 10)\n"
        "  WAIT 15\n"
        "  RUMBLE 5\n"
        "  WAIT 25\n"
        "  RUMBLE\n"
        "  STOPAMBIENT ~2\n"
        "  WAIT 5\n"
        "  _done = 1\n");
    synthetic.level("TITLE", test::hallWithAlex());
    // Sounds whose every sample can be told from its neighbours: the door a saw of 4,000
    // samples, the loop a shorter saw of another slope, looping whole.
    test::SampleArchiveWriter samples;
    Bytes door(4000), hum(2205);
    for (size_t i = 0; i < door.size(); ++i) door[i] = uint8_t(int8_t(int(i * 7 % 200) - 100));
    for (size_t i = 0; i < hum.size(); ++i) hum[i] = uint8_t(int8_t(int(i % 49) * 4 - 96));
    samples.add(door, 11025).add(hum, 11025, 0, uint32_t(hum.size()));
    samples.names = {"DOOR", "STEP"};
    synthetic.sounds(samples);
    synthetic.music(oneSong());
    // A caption a person can read, in the font the captions are drawn in.
    synthetic.builder.file("DATA/1.FNT", test::CompleteGameArt::font());
    const std::shared_ptr<GameResources> resources = synthetic.resources();

    Scenario game;
    game.newGame = [&] { return GameSession::newGame(resources); };
    game.folder = synthetic.folder();
    game.end = ticksToDone(resources) + 5;
    EXPECT_GT(everySaveLoadsIntoTheSameGame(game), game.end / 2);
}

}  // namespace
}  // namespace quorvane
