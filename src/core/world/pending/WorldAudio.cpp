// Waiting for the world's sound code: subtitles without their speech. A subtitle is
// shown and logged with its colour, text and duration, and lives as a timed process of
// the script machine; the speech sample a subtitle may name is not played (that comes
// with the sound statements), so its length adds nothing to the duration.
#include <algorithm>
#include <limits>

#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// The part of a subtitle text in the language: after "/<letter>", else after "/E",
// else the whole text (less a leading "/" and the character after it); up to the next
// "/".
std::string inLanguage(const std::string& text, const std::string& language) {
    std::string chosen;
    if (const size_t at = text.find("/" + language); !language.empty() && at != std::string::npos) {
        chosen = text.substr(at + 1 + language.size());
    } else if (const size_t english = text.find("/E"); english != std::string::npos) {
        chosen = text.substr(english + 2);
    } else if (!text.empty() && text.front() == '/') {
        const std::u32string cps = codePoints(text);
        chosen = fromCodePoints(std::u32string_view(cps).substr(std::min<size_t>(2, cps.size())));
    } else {
        chosen = text;
    }
    return chosen.substr(0, chosen.find('/'));
}

}  // namespace

int64_t World::subtitle(const std::vector<ScriptValue>& args, bool minor, std::optional<int64_t> ticks) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return 0;
    const bool previousLive = curSubtitle && machine->process(curSubtitle->handle) != nullptr;
    if (previousLive && minor) return 0;

    // The longest text among the arguments after the sound; the first of equal length.
    std::string text;
    std::optional<size_t> longest;
    for (const ScriptValue& arg : args) {
        if (!arg.isStr() || arg == args.front()) continue;
        const size_t length = codePointLength(arg.asStr());
        if (!longest || length > *longest) {
            text = arg.asStr();
            longest = length;
        }
    }
    text = inLanguage(text, settings->language);
    const int64_t colour = args.size() > 1 && args[1].isInt() && args[1].asInt() != 0 ? args[1].asInt() : 117;

    const int64_t now = machine->tick;
    if (previousLive) {
        if (const ScriptProcessPtr previous = machine->process(curSubtitle->handle)) machine->finish(*previous);
        if (curSubtitle->index >= 0 && curSubtitle->index < int64_t(subtitleLog.size())) {
            subtitleLog[size_t(curSubtitle->index)].end = now;
        }
    }
    subtitleVoice.reset();
    const int64_t duration = ticks ? *ticks : int64_t(codePointLength(text));
    const int64_t handle = machine->timedHandle(duration, "level");
    curSubtitle = SoundHandle{handle, int64_t(subtitleLog.size())};
    const int64_t shown = std::max<int64_t>(duration, 1);
    const int64_t end = shown > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max() : now + shown;
    subtitleLog.push_back(SubtitleEvent{now, handle, colour, text, end});
    return handle;
}

}  // namespace quorvane
