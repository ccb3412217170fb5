// AudioPart's piece of a save: what the world's sound and music hold that the DOS files
// of a save do not keep.
//   - The sounds still playing (their handles' TIMED processes are in the DOS files):
//     the voice slot each holds, the world's model of it, the figure or item it follows,
//     and what the mixer was told of it (how it began, the level it last had, its rate
//     changes and its release), so that the loaded game hands it to the mixer again at
//     the load's tick, as old as it is, and it goes on from where it was.
//   - The ambient loops' handles.
//   - The music: every request made (the sequencer's state is the sum of them; the host
//     catches a new sequencer up on them when a loaded game starts), the song playing
//     and the song the options dialog restarts.
//   - The subtitle and caption lines still showing, which of them are captions (drawn
//     whatever the subtitle setting), the newest line and its speech.
// Ticks are the script machine's, which a loaded game carries on from. The music volume
// is the player's setting, not the game's, and is not kept.
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/audio/AudioPart.h"
#include "core/formats/JsonOptional.h"
#include "core/script/ScriptVM.h"
#include "core/world/GameResources.h"
#include "core/world/World.h"

namespace quorvane {

using json = nlohmann::json;

namespace {

// A sound still playing, as the piece keeps it.
struct Playing {
    int64_t handle = 0;
    int64_t slot = -1;  // its voice slot, -1 for none
    int64_t priority = 0;
    VoiceState voice;
    std::string name;
    int64_t volume = 0;  // the level the mixer last had for it
    int64_t pitch = 0;
    // The tick it began; none in a member older than the piece, which did not keep how
    // a sound began: a loop then starts again and a single sound stays silent.
    std::optional<int64_t> began;
    std::vector<std::pair<int64_t, int64_t>> rates;  // (tick, rate)
    std::optional<int64_t> released;
    bool loops = false;
    std::optional<SoundPlace> place;
};

// A tick of the piece is taken when it lies at or before the load's and not so far
// before it that counting ticks back to it overflows.
bool pastTick(int64_t tick, int64_t now) { return tick <= now && tick >= now - (int64_t(1) << 48); }

Playing playingOf(const json& s, int64_t now) {
    Playing p;
    p.handle = s.at("handle").get<int64_t>();
    p.slot = s.at("slot").get<int64_t>();
    p.priority = s.at("priority").get<int64_t>();
    p.voice = VoiceState{s.at("index").get<int64_t>(), s.at("level").get<int64_t>(), s.at("rate").get<int64_t>(),
                         optionalAt<int64_t>(s, "length"),  s.at("t0").get<int64_t>(),    s.at("pos30").get<int64_t>()};
    p.volume = s.at("volume").get<int64_t>();
    p.pitch = s.at("pitch").get<int64_t>();
    p.loops = s.at("loops").get<bool>();
    if (const std::optional<std::string> key = optionalAt<std::string>(s, "key")) {
        p.place = SoundPlace{*key, s.at("keyVolume").get<int64_t>()};
    }
    p.name = s.at("name").get<std::string>();
    p.began = optionalAt<int64_t>(s, "began");
    for (const json& change : s.at("rates")) p.rates.emplace_back(change.at(0).get<int64_t>(), change.at(1).get<int64_t>());
    p.released = optionalAt<int64_t>(s, "released");
    // What the mixer is told again lies in the past of the load.
    bool past = !p.began || pastTick(*p.began, now);
    for (const auto& [tick, rate] : p.rates) past = past && pastTick(tick, now);
    if (p.released) past = past && pastTick(*p.released, now);
    if (!past) throw std::out_of_range("sound " + std::to_string(p.handle) + " has a tick after the game's");
    return p;
}

}  // namespace

json AudioPart::savePiece() const {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    json sounds = json::array();
    if (machine) {
        // What the mixer was told of each live sound, from the logs in one pass each.
        std::map<int64_t, const SoundEvent*> began;
        for (const SoundEvent& event : soundLog) began[event.handle] = &event;
        std::map<int64_t, int64_t> heard;
        for (const HandleValue& change : soundVolumes_) heard[change.handle] = change.value;
        std::map<int64_t, json> rates;
        for (const HandleValue& change : soundRates_) {
            if (voiceState.count(change.handle) != 0) rates[change.handle].push_back(json::array({change.tick, change.value}));
        }
        std::map<int64_t, int64_t> released;
        for (const HandleAt& release : soundReleases_) released[release.handle] = release.tick;

        for (const auto& [handle, voice] : voiceState) {
            if (!machine->process(handle)) continue;
            int64_t slot = -1;
            int64_t priority = 0;
            for (size_t i = 0; i < voices.size(); ++i) {
                if (voices[i] && voices[i]->handle == handle) {
                    slot = int64_t(i);
                    priority = voices[i]->priority;
                }
            }
            const auto event = began.find(handle);
            const SoundEvent* e = event == began.end() ? nullptr : event->second;
            const auto level = heard.find(handle);
            const auto place = soundPos.find(handle);
            const auto rated = rates.find(handle);
            const auto let = released.find(handle);
            sounds.push_back(json{
                {"handle", handle},
                {"slot", slot},
                {"priority", priority},
                {"index", voice.index},
                {"level", voice.level},
                {"rate", voice.rate},
                {"length", orNull(voice.length)},
                {"t0", voice.t0},
                {"pos30", voice.pos30},
                {"loops", soundLoops.count(handle) != 0},
                {"key", place == soundPos.end() ? json(nullptr) : json(place->second.key)},
                {"keyVolume", place == soundPos.end() ? 0 : place->second.volume},
                {"name", e ? e->name : std::string()},
                {"volume", level != heard.end() ? level->second : e ? e->volume : voice.level},
                {"pitch", e ? e->pitch : 0},
                {"began", e ? json(e->tick - e->age) : json(nullptr)},
                {"rates", rated == rates.end() ? json::array() : rated->second},
                {"released", let == released.end() ? json(nullptr) : json(let->second)},
            });
        }
    }

    json requests = json::array();
    for (const MusicRequest& request : musicLog) {
        // The sequencer takes song numbers only; other values change nothing.
        if (request.value.isInt()) requests.push_back(json::array({request.tick, request.value.asInt()}));
    }
    const bool songPlaying = currentMusic && currentMusic->isInt();

    // The lines still showing (or to show) and which of them are captions.
    const int64_t now = world.machineTick();
    json lines = json::array();
    json captions = json::array();
    std::optional<int64_t> currentLine;
    for (size_t i = 0; i < subtitleLog.size(); ++i) {
        const SubtitleEvent& line = subtitleLog[i];
        if (line.end <= now) continue;
        if (curSubtitle_ && curSubtitle_->index == int64_t(i)) currentLine = int64_t(lines.size());
        lines.push_back(json{{"tick", line.tick},
                             {"handle", line.handle},
                             {"colour", line.colour},
                             {"text", line.text},
                             {"end", line.end}});
        if (captionHandles.count(line.handle) != 0) captions.push_back(line.handle);
    }

    return json{{"sounds", sounds},
                {"roomAmbient", roomAmbient},
                {"cameraAmbient", cameraAmbient},
                {"music",
                 {{"requests", requests},
                  {"current", songPlaying ? json(currentMusic->asInt()) : json(nullptr)},
                  {"dialogSong", dialogSong}}},
                {"subtitles",
                 {{"lines", lines},
                  {"captions", captions},
                  {"current", curSubtitle_ ? json{{"handle", curSubtitle_->handle}, {"line", orNull(currentLine)}}
                                           : json(nullptr)},
                  {"voice", orNull(subtitleVoice_)}}}};
}

void AudioPart::restorePiece(const json& piece) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    const int64_t now = world.machineTick();

    // Every value first.
    std::vector<Playing> playing;
    for (const json& s : piece.at("sounds")) playing.push_back(playingOf(s, now));
    const auto room = piece.at("roomAmbient").get<int64_t>();
    const auto camera = piece.at("cameraAmbient").get<int64_t>();
    const json& music = piece.at("music");
    std::vector<MusicRequest> requests;
    for (const json& request : music.at("requests")) {
        requests.push_back(MusicRequest{request.at(0).get<int64_t>(), ScriptValue(request.at(1).get<int64_t>())});
    }
    const std::optional<int64_t> song = optionalAt<int64_t>(music, "current");
    const auto restartSong = music.at("dialogSong").get<int64_t>();
    const json& subtitles = piece.at("subtitles");
    std::vector<SubtitleEvent> lines;
    for (const json& line : subtitles.at("lines")) {
        lines.push_back(SubtitleEvent{line.at("tick").get<int64_t>(), line.at("handle").get<int64_t>(),
                                      line.at("colour").get<int64_t>(), line.at("text").get<std::string>(),
                                      line.at("end").get<int64_t>()});
    }
    const auto captions = subtitles.at("captions").get<std::vector<int64_t>>();
    std::optional<SoundHandle> current;
    if (const json& newest = subtitles.at("current"); !newest.is_null()) {
        const std::optional<int64_t> line = optionalAt<int64_t>(newest, "line");
        const bool shown = line && *line >= 0 && *line < int64_t(lines.size());
        current = SoundHandle{newest.at("handle").get<int64_t>(),
                              shown ? int64_t(subtitleLog.size()) + *line : int64_t(-1)};
    }
    const std::optional<int64_t> speech = optionalAt<int64_t>(subtitles, "voice");

    // A sample the bank lacks (another language's bank) is not taken up again.
    size_t samples = 0;
    if (world.resources && world.settings) samples = world.resources->soundBank(world.settings->language).samples.size();

    for (const Playing& p : playing) {
        if (!machine || !machine->process(p.handle)) continue;
        if (p.voice.index < 0 || size_t(p.voice.index) >= samples) continue;
        if (p.slot >= 0 && size_t(p.slot) < voices.size()) voices[size_t(p.slot)] = Voice{p.handle, p.priority};
        voiceState[p.handle] = p.voice;
        soundHandles.push_back(SoundHandle{p.handle, p.voice.index});
        if (p.loops) soundLoops.insert(p.handle);
        if (p.place) soundPos[p.handle] = *p.place;
        // The mixer takes the sound up at the load's tick as old as it is, then its rate
        // changes and its release at the ticks they had, so that it goes on sample for
        // sample as in the game that was saved.
        if (p.began) {
            soundLog.push_back(SoundEvent{now, p.voice.index, p.name, p.volume, p.pitch, p.handle, now - *p.began});
            for (const auto& [tick, rate] : p.rates) soundRates_.push_back(HandleValue{tick, p.handle, rate});
            if (p.released) soundReleases_.push_back(HandleAt{*p.released, p.handle});
        } else if (p.loops) {
            soundLog.push_back(SoundEvent{now, p.voice.index, p.name, p.voice.level, p.pitch, p.handle});
        }
    }
    // Kept as they were, live or not: the world asks whether a handle still plays.
    roomAmbient = room;
    cameraAmbient = camera;

    musicLog.insert(musicLog.begin(), requests.begin(), requests.end());
    if (song) currentMusic = ScriptValue(*song);
    dialogSong = restartSong;

    subtitleLog.insert(subtitleLog.end(), lines.begin(), lines.end());
    captionHandles.insert(captions.begin(), captions.end());
    if (current) curSubtitle_ = current;
    subtitleVoice_ = speech;
}

}  // namespace quorvane
