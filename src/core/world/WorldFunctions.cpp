// World: the value of every script function the machine does not answer itself.
// Position, distance and geometry queries, the figure state queries, items and
// carrying, sound and music, shows, monitors, keys, cameras, levels, random numbers and
// bit counts; each name has exactly one row, and a row whose condition fails, like a
// name without a row, answers none (0 to the script).
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;


ScriptValue number(int64_t value) { return ScriptValue(value); }

// The first `count` characters of a text.
std::string prefix(const std::string& text, size_t count) {
    // The cut counts code points, not bytes, so a character that takes several bytes in the text
    // is never split. A text shorter than the count comes back whole.
    const std::u32string cps = codePoints(text);
    return fromCodePoints(std::u32string_view(cps).substr(0, std::min(count, cps.size())));
}

}  // namespace

// The rows are tried from top to bottom and the first one that matches returns. The name is
// compared exactly as it is given, with no change of case. The figure may be null: a row either
// tests it first or hands the raw pointer on. Returning number(0) is an answer, while nullopt says
// the call could not be answered, so keep the two apart when adding a row.
std::optional<ScriptValue> World::callFunction(const std::string& name, const Args& args, ScriptProcess& process,
                                               const std::shared_ptr<Figure>& figure) {
    const size_t n = args.size();
    // The world holds the machine only weakly. Locking it once keeps it alive for the whole call,
    // and it is null when no machine is attached, so the rows that need handles or processes test
    // it.
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    // The bounds test is part of the check, so an absent optional argument and one of the wrong
    // type both read as false and a row can fall back to its default.
    const auto isInt = [&](size_t i) { return i < n && args[i].isInt(); };

    // Position, distance and geometry queries.
    if (name == "ANGLEFROMENEMY" || name == "DISTFROMENEMY" || name == "ATTACKRADIUS") {
        return number(motion.combatQuery(figure.get(), name));
    }
    if (waypointFuncs().count(name) != 0) {
        if (n < 2) return std::nullopt;
        return number(motion.waypointQuery(process, name, args[0], args[1]));
    }
    if (name == "AMINTRIGGER") {
        if (n < 2) return std::nullopt;
        return number(motion.amInTrigger(process, args[0], args[1]));
    }
    if (name == "AMINEXTENT") {
        if (n < 2) return std::nullopt;
        return number(motion.amInExtent(process, args[0], args[1]));
    }
    if (name == "DISTFROMEXTENT" || name == "DISTFROMTRIGGER") {
        if (n < 2) return std::nullopt;
        return number(motion.boxDistance(process, name, args[0], args[1]));
    }
    if (name == "DISTFROMITEM" || name == "2DDISTFROMITEM") return number(motion.itemDistance(process, name));
    if (name == "2DDISTFROMCOORDS") {
        if (n < 3 || !isInt(1) || !isInt(2)) return std::nullopt;
        return number(motion.distanceFromCoords(process, args[0], args[1].asInt(), args[2].asInt()));
    }
    if (name == "COMPASS") return number(motion.compass(figure.get()));
    // Without an argument the heading asked for is that of CURFIG.
    if (name == "HEADING") return number(motion.motionHeading(process, n >= 1 ? args[0] : ScriptValue("CURFIG"), true));
    if (name == "COORDX" || name == "COORDY" || name == "COORDZ") {
        if (n < 1) return std::nullopt;
        const Referent object = combat.scriptObject(process, args[0]);
        std::optional<Vec3> pos;
        if (object.figure) {
            pos = object.figure->pos;
        } else if (object.item) {
            pos = combat.itemEnginePos(*object.item);
        }
        // An object that was not found and one that has no position both answer 0, which a script
        // cannot tell from a real coordinate of 0.
        if (!pos) return number(0);
        // The shift drops the lowest 8 bits, a division by 256 that rounds down and not toward
        // zero: 1000 gives 3 and -300 gives -2.
        if (name == "COORDX") return number(truncated((*pos)[0]) >> 8);
        if (name == "COORDY") return number(truncated((*pos)[1]) >> 8);
        const int64_t root = object.figure ? modelRootZ(*object.figure) : 0;
        // The root height is added before the shift, so the fractions of both count: 200 + 100
        // gives 1, where shifting each first would give 0. The sum is made unsigned because signed
        // overflow is undefined, then made signed again so that the shift keeps the sign.
        return number(int64_t(uint64_t(truncated((*pos)[2])) + uint64_t(root)) >> 8);
    }
    if (name == "VELOCITYX" || name == "VELOCITYY" || name == "VELOCITYZ") {
        if (n < 1) return std::nullopt;
        const std::shared_ptr<VelocityObject> object = motion.velocityFigure(args[0], figure, process);
        if (!object) return number(0);
        const int64_t v = name == "VELOCITYX"   ? object->velocityX()
                          : name == "VELOCITYY" ? object->velocityY()
                                                : object->velocityZ();
        // Only the low 16 bits count, read as a signed number: 40000 comes out as -25536 and 65541
        // as 5.
        return number(int16_t(uint16_t(uint64_t(v))));
    }

    // Figure state queries.
    if (name == "ISHIDDEN") return number(figure && figure->hidden ? 1 : 0);
    if (name == "ISINVULNERABLE") return number(figure && figure->invulnerable ? 1 : 0);
    // A figure in combat answers 64 and not 1, so the result is to be tested against zero.
    if (name == "ISINCOMBATMODE") return number(figure && figure->combat ? 64 : 0);
    if (name == "ISAION") {
        if (!figure) {
            warn("ISAION: no current figure");
            return number(0);
        }
        // Any value of hold other than 0, a negative one included, answers 0.
        return number(figure->hold == 0 ? 1 : 0);
    }
    if (name == "ISMYFORM") {
        if (!figure) return number(0);
        if (n >= 1 && !pyStr(args[0]).empty()) return number(pyUpper(figure->type) == word(args[0]) ? 1 : 0);
        warn("ISMYFORM: no form name");
        return number(0);
    }
    if (name == "ISGRAVITYON") {
        if (n < 1) return std::nullopt;
        const std::string w = word(args[0]);
        // CURFIG stands for the current figure of the process, which may be unset; figure() then
        // finds nothing and the call goes on to the check for known objects.
        const std::optional<std::string> figureName = w == "CURFIG" ? process.curFig : std::optional<std::string>(w);
        if (const std::shared_ptr<Figure> f = this->figure(figureName)) return number(f->gravity ? 1 : 0);
        // An item, or a figure that is still registered but killed, is a known object and answers
        // 0 quietly. The warning is kept for names that match nothing at all.
        const bool known =
            figures.contains(w) || combat.itemByType(w) != nullptr || (w == "CURITEM" && currentItem(process));
        if (!known) warn("ISGRAVITYON " + pyStr(args[0]) + ": no such object");
        return number(0);
    }
    if (name == "ISMYMOTION" || name == "ISPLAYERSMOTION") {
        if (n < 1) return std::nullopt;
        const std::shared_ptr<Figure> f = name == "ISMYMOTION" ? figure : player();
        if (!f) return number(0);
        // A motion that has played to its end no longer counts, even though its name is still set
        // on the figure.
        return number(f->motion == word(args[0]) && !f->finished ? 1 : 0);
    }
    if (name == "MOTIONEXISTS") {
        if (n < 1) return std::nullopt;
        return number(figure && figure->assets && figure->assets->assets.motion(word(args[0])) ? 1 : 0);
    }
    if (name == "SETCURRENTFIGURE") {
        std::string w = n >= 1 ? word(args[0]) : std::string();
        if (w == "PLAYER" && playerName_) w = *playerName_;
        // A killed name is refused here even when the level defines it, and is then still tried as
        // a type. A name accepted here answers 1 without touching process.curFig.
        if (killedFigures.count(w) == 0 && (figures.contains(w) || data.figDefs.count(w) != 0)) return number(1);
        if (const std::shared_ptr<Figure> f = motion.figureByType(w)) {
            // The word given was a type, so the name of the figure found is stored; figure() looks
            // figures up by name and would not find the type.
            process.curFig = f->name;
            return number(1);
        }
        return number(0);
    }
    if (name == "FINDNEXTFIGURE") return number(motion.findFigure(process, false));

    // Items and carrying.
    if (name == "SETCURRENTITEM") {
        if (n < 1) return std::nullopt;
        return number(combat.setCurrentItem(process, figure, pyStr(args[0])));
    }
    if (name == "ISCARRYING") {
        if (n < 1) return std::nullopt;
        const std::optional<std::string> type = n >= 2 ? std::optional<std::string>(pyStr(args[1])) : std::nullopt;
        return number(combat.isCarryingItem(figure.get(), pyStr(args[0]), type) ? 1 : 0);
    }
    if (name == "ISCARRYINGANYTHING") {
        if (n < 1) return std::nullopt;
        return number(isCarrying(figure.get(), word(args[0]), std::nullopt) ? 1 : 0);
    }

    // Sound and music. A sound name that names no sample plays nothing; the list or the
    // archive that should have held it is named.
    const auto unknownSound = [&]() {
        // Only a non-empty text that names no sample gets past this line; numbers, empty texts and
        // known sounds give no warning.
        if (n < 1 || !args[0].isStr() || args[0].asStr().empty() || audio.soundIndex(args[0])) return;
        warn(name + " " + args[0].asStr() + ": " + resources->soundBank(settings->language).whyMissing(args[0].asStr()));
    };
    if (name == "SOUND" || name == "AMBIENT") {
        if (n < 1) return std::nullopt;
        const std::optional<int64_t> index = audio.soundIndex(args[0]);
        if (!index) {
            unknownSound();
            // The script still gets a handle from the machine, made the same way as the fallback
            // of GETSOUNDHANDLE, so code that goes on to use the handle has one. Without a machine
            // the answer is 0.
            return number(machine ? machine->timedHandle(90, "level") : 0);
        }
        // A process that names a current figure which cannot be found gets -1 and no sound. A
        // process with no current figure passes and plays the sound without a source.
        if (process.curFig && !process.curFig->empty() && !figure) {
            warn(name + " " + pyStr(args[0]) + ": current figure " + *process.curFig + " not found");
            return number(-1);
        }
        // Volume falls back to 255 and pitch to 0 when the argument is missing or is not an
        // integer.
        const int64_t volume = isInt(1) ? args[1].asInt() : 255;
        const int64_t pitch = isInt(2) ? args[2].asInt() : 0;
        const std::shared_ptr<Figure> at = figure && figure->pos ? figure : nullptr;
        return number(audio.playSound(*index, volume, pitch, name == "AMBIENT", 1, at, nullptr));
    }
    if (name == "GETSOUNDHANDLE") {
        if (!machine) return std::nullopt;
        const std::optional<int64_t> index = n >= 1 ? audio.soundIndex(args[0]) : std::nullopt;
        // The search runs from the newest handle to the oldest, so the latest playing of the sound
        // wins, and handles whose process has ended are passed over. An unknown sound has no
        // index, which stops the loop before its first step.
        for (auto it = audio.soundHandles.rbegin(); index && it != audio.soundHandles.rend(); ++it) {
            if (it->index == *index && machine->process(it->handle)) return number(it->handle);
        }
        return number(machine->timedHandle(90, "level"));
    }
    if (name == "ISSOUNDPLAYING") {
        if (n < 1 || !machine) return std::nullopt;
        return number(audio.soundPlaying(audio.soundIndex(args[0])) ? 1 : 0);
    }
    if (name == "ISHANDLEPLAYING") {
        if (!isInt(0) || !machine) return std::nullopt;
        return number(machine->process(args[0].asInt()) ? 1 : 0);
    }
    if (name == "SUBTITLE" || name == "MINORSUBTITLE") {
        if (!machine) return std::nullopt;
        // The warning does not end the call: the subtitle is still asked for when its sound is
        // unknown.
        unknownSound();
        return number(audio.subtitle(args, name == "MINORSUBTITLE", std::nullopt));
    }
    // Zero is the stored form of no ambient sound, and the script sees it as -1.
    if (name == "GETROOMAMBIENT") return number(audio.roomAmbient == 0 ? -1 : audio.roomAmbient);
    if (name == "GETCAMERAAMBIENT") return number(audio.cameraAmbient == 0 ? -1 : audio.cameraAmbient);
    if (name == "MODIFYVOLUMEOVERTIME" || name == "MODIFYPITCHOVERTIME") return number(audio.cmdOvertime(name, args));

    // Shows, monitors, keys and the rest.
    if (name == "FADE") return number(picture.cmdFade(process, args));
    if (name == "RUNFLIC" || name == "PLAYFLIC" || name == "WASALTPRESSED" || name == "CREDITSSTATE" ||
        name == "GETOPTDATA") {
        return number(picture.cmdShowFunc(name, args, process));
    }
    if (name == "FIRE") return number(combat.cmdFire(process, args));
    if (name == "MAKEMISSILE") return number(combat.cmdMakeMissile(process, args));
    if (name == "ISMONITORRUNNING") {
        if (monitor_) return number(1);
        return number(options_ && !options_->closed ? 1 : 0);
    }
    if (name == "MON_LISTGETINDEX") return number(monitors.monitorListIndex(args));
    if (name == "MON_INVITEMFRAME") {
        if (n < 1) return std::nullopt;
        return number(monitors.monitorItemFrame(args));
    }
    if (name == "ISKEYPRESSED") {
        if (!isInt(0)) return std::nullopt;
        // Only the low byte of the argument is compared, so 286 asks for the same key as 30. A key
        // counts as pressed when either list holds it.
        const int64_t scan = args[0].asInt() & 0xFF;
        const auto held = [scan](const std::vector<int64_t>& keys) {
            return std::find(keys.begin(), keys.end(), scan) != keys.end();
        };
        return number(held(motion.keysHeld) || held(keysCaptured) ? 1 : 0);
    }
    if (name == "ISKEYBOARDCAPTURED") return number(keyboardCaptured_ ? 1 : 0);
    if (name == "ISCURRENTCAMERA") {
        if (n < 1) return std::nullopt;
        // A camera being switched to goes before the one in use, and the default counts only when
        // neither is set, so a script sees the new camera as soon as the switch is asked for.
        const std::optional<std::string> current = switchingTo ? switchingTo : camera ? camera : defaultCamera;
        if (!current) return number(0);
        const std::string w = word(args[0]);
        // The first three characters are enough: a camera HALL2 answers to HALL2 and to HAL, but
        // not to HALL.
        return number(w == *current || w == prefix(*current, 3) ? 1 : 0);
    }
    if (name == "ISLEVEL") {
        if (n < 1) return std::nullopt;
        return number(word(args[0]) == level ? 1 : 0);
    }
    if (name == "RANDOM") {
        if (n < 2 || !isInt(0) || !isInt(1)) return std::nullopt;
        // The bounds may come in either order, so 9 and 3 give the same range as 3 and 9, and
        // randint gets the lower one first.
        const int64_t lo = std::min(args[0].asInt(), args[1].asInt());
        const int64_t hi = std::max(args[0].asInt(), args[1].asInt());
        return number(rng.randint(lo, hi));
    }
    if (name == "COUNTBITS") {
        if (n < 3 || !isInt(0) || !isInt(1) || !isInt(2)) return std::nullopt;
        return number(bitCount(args[0].asInt(), args[1].asInt(), args[2].asInt()));
    }
    return std::nullopt;
}

}  // namespace quorvane
