// Waiting for missiles and effects: the statements and services of that
// code that the script dispatch reaches, each in its least form.
//
// Built as the code will have them: finding the object a script names.
//
// In their least form:
//   - MAKEFLATOBJECT makes or deletes the sprite object of a room sequence, with no place
//     in the level or on the screen;
//   - EXPLODE hides the figure and marks it exploded, without fragments;
//   - FIRE and MAKEMISSILE give their warnings and launch nothing (answer 0).
#include <algorithm>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

std::string word(const ScriptValue& value) { return pyUpper(pyStr(value)); }

std::string joined(const Args& args) {
    std::string out;
    for (const ScriptValue& arg : args) out += (out.empty() ? "" : " ") + pyStr(arg);
    return out;
}

}  // namespace

void World::cmdMakeFlatObject(ScriptProcess& process, const Args& args) {
    (void)process;
    std::vector<std::string> words;
    for (const ScriptValue& arg : args) {
        if (arg.isStr()) words.push_back(pyUpper(arg.asStr()));
    }
    if (words.size() < 2) {
        warn("MAKEFLATOBJECT: needs a CAM and a sequence");
        return;
    }
    const std::string& cam = words[0];
    if (std::find(words.begin() + 2, words.end(), "DELETE") != words.end()) {
        flatObjects.erase(std::remove_if(flatObjects.begin(), flatObjects.end(),
                                         [&](const std::shared_ptr<FlatObject>& f) { return f->cam == cam; }),
                          flatObjects.end());
        return;
    }
    std::vector<CAMFrame> frames;
    try {
        const CAMFile file(resources->game().read("ROOMS/" + cam + ".CAM"));
        for (const FlexEntry& entry : file.images) {
            if (caseInsensitiveEqual(entry.name, words[1])) {
                frames = file.frames(entry);
                break;
            }
        }
    } catch (const std::exception&) {
        frames.clear();
    }
    if (frames.empty()) {
        warn("MAKEFLATOBJECT " + words[1] + ": no such sequence");
        return;
    }
    flatObjects.push_back(std::make_shared<FlatObject>(cam, std::move(frames), std::nullopt, std::nullopt));
}

void World::cmdExplode(ScriptProcess& process, const Args& args) {
    std::shared_ptr<Figure> target = figure(process.curFig);
    size_t options = 0;
    if (!args.empty() && (word(args[0]) == "CURFIG" || word(args[0]) == "PLAYER")) {
        if (word(args[0]) == "PLAYER") target = player();
        options = 1;
    }
    for (size_t i = options; i < args.size(); ++i) {
        if (word(args[i]) != "CONTINUE") {
            warn("EXPLODE " + joined(args) + ": unknown option (error 0x66)");
            return;
        }
    }
    if (!target) {
        warn("EXPLODE " + joined(args) + ": not the current figure (error 0x4c)");
        return;
    }
    target->exploded = true;
    target->hidden = true;
}

int64_t World::cmdFire(ScriptProcess& process, const Args& args) {
    if (args.size() < 3) {
        warn("FIRE: needs a type, a start and a destination");
        return 0;
    }
    const Referent start = scriptObject(process, args[1]);
    const Referent destination = scriptObject(process, args[2]);
    if ((!start.figure && !start.item) || ((!destination.figure && !destination.item) && !target(pyStr(args[2])))) {
        warn("FIRE " + joined(args) + ": no such object");
    }
    return 0;
}

int64_t World::cmdMakeMissile(ScriptProcess& process, const Args& args) {
    (void)process;
    if (args.empty() || pyStr(args[0]).empty()) warn("MAKEMISSILE: needs a missile type");
    return 0;
}

World::Referent World::scriptObject(ScriptProcess& process, const ScriptValue& value) {
    const std::string w = word(value);
    if (w == "CURFIG") return Referent{figure(process.curFig), nullptr};
    if (w == "CURITEM") return Referent{nullptr, currentItem(process)};
    if (const std::shared_ptr<Figure> f = figure(std::optional<std::string>(w))) return Referent{f, nullptr};
    if (const auto* keyed = items.find(w)) return Referent{nullptr, *keyed};
    return Referent{nullptr, itemByType(w)};
}

}  // namespace quorvane
