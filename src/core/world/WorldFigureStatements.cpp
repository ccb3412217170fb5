// World: the script statements on figures, items and the game's log. Creating and
// killing figures, a figure's physics switches, velocities, viewing cameras, decals and
// AI; creating, renaming, placing and removing items; log entries with their times;
// and callFigure, the statements that act on the calling process's current figure.
#include <algorithm>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;


// The low 32 bits of a value as a signed number.
int64_t low32(int64_t value) { return int64_t(int32_t(uint32_t(uint64_t(value)))); }

}  // namespace

// --- Figures ---

void World::scriptCreateFigure(const Args& args, ScriptProcess& process) {
    // Works on the words left after PLAYER is taken out, so playerIndex must be asked before the
    // erase. VOD BOB PLAYER gives type VOD, name BOB and asPlayer; VOD alone serves as both type
    // and name; PLAYER alone creates nothing.
    std::vector<std::string> words = stringArgs(args);
    const bool asPlayer = playerIndex(words).has_value();
    words.erase(std::remove(words.begin(), words.end(), "PLAYER"), words.end());
    if (words.empty()) return;
    const std::string type = words[0];
    const std::string name = words.size() > 1 ? words[1] : type;

    // A figure that already bears this name is not rebuilt: its state stays, and it just becomes
    // the current figure below.
    if (!figures.contains(name)) {
        if (const std::shared_ptr<WorldAssets> assets = asset(type)) {
            const int64_t speed = resources->figureProp(name, type, "MY_SPEED", 512);
            const int64_t elasticity = resources->figureProp(name, type, "ELASTICITY", 200);
            // The new figure has no position, so followedPos and target find none for it until
            // something places it.
            auto made = std::make_shared<Figure>(name, type, assets, std::nullopt, 0.0, speed, elasticity, std::nullopt,
                                                 std::nullopt, std::map<std::string, TextureAnim>{});
            made->setMotion("STAND", true, false, false, false);
            made->bouncy = resources->figureProp(name, type, "IS_BOUNCY", 0) != 0;
            made->aiType = name;
            figures.set(name, made);
            // Without this, figure() would go on returning null for a name that was killed
            // earlier, although the new figure is in the table.
            killedFigures.erase(name);
            if (const std::shared_ptr<ScriptVM> machine = vm.lock()) {
                // Slots 0 and 5 both start at the full hit points; killFigure later overwrites
                // slot 0. The new record replaces one left under the same key by an earlier
                // figure.
                const ScriptValue hp(resources->figureProp(name, type, "MAX HPS", 100));
                ScriptRecord record;
                record[0] = hp;
                record[5] = hp;
                const std::string key = objectKey(name);
                machine->objects[key] = machine->godGuarded(key, record);
            }
        } else {
            // The bracketed hint appears when the body description does not resolve. If it does
            // resolve, the type failed to load for another reason and the hint would mislead.
            warn("CREATEFIGURE " + type + ": no such figure type" +
                 (resources->game().resolve("BODY/" + type + ".BED") ? std::string() : " (no BODY/" + type + ".BED)"));
        }
    }
    // Looked up again because creation may have failed; in that case the process keeps its former
    // current figure.
    const auto* made = figures.find(name);
    if (!made) return;
    process.curFig = name;
    // This also applies to a figure that existed before the call. Clearing viewCams, as opposed to
    // emptying it, makes callStatement pass over the viewing camera statements for the player.
    if (asPlayer) {
        setPlayerName(name);
        (*made)->viewCams.reset();
    }
}

void World::scriptKill(const Args& args, ScriptProcess& process, const std::shared_ptr<Figure>& figure) {
    // A named target goes through figure(), which may first build it from the level data. So a
    // figure that has not been used yet can be killed too, and its name is then barred from being
    // created by lookup.
    const std::shared_ptr<Figure> target =
        args.empty() || word(args[0]) == "CURFIG" ? figure : this->figure(std::optional<ScriptValue>(args[0]));
    if (target) killFigure(target, &process);
}

// Takes a figure out of play: marks its script record, ends its AI process and sounds, clears what
// it was doing, then moves it from figures to deadFigures. The record and sound steps need a live
// machine; the rest happens without one.
void World::killFigure(const std::shared_ptr<Figure>& figure, ScriptProcess* caller) {
    const std::shared_ptr<Figure> keep = figure;  // the figure may be held only by `figures`
    if (const std::shared_ptr<ScriptVM> machine = vm.lock()) {
        const std::string key = objectKey(figure->name);
        // The record is read first so that its other slots survive; slot 0 becomes -666 and the
        // result is stored through godGuarded, as at creation.
        ScriptRecord record = machine->objectRecord(key);
        record[0] = ScriptValue(int64_t(-666));
        machine->objects[key] = machine->godGuarded(key, record);
        // The calling process is spared, so a figure's own AI script can kill its figure and still
        // run the statements that follow.
        if (figure->aiProc && figure->aiProc.get() != caller && !figure->aiProc->done) {
            machine->finish(*figure->aiProc);
        }
        // The handles are collected first, because erasing from soundPos while looping over it
        // would invalidate the iteration.
        std::vector<int64_t> sounds;
        for (const auto& [handle, place] : audio.soundPos) {
            if (place.key == figure->name) sounds.push_back(handle);
        }
        for (const int64_t handle : sounds) {
            audio.stopSound(handle);
            audio.soundPos.erase(handle);
        }
    }
    // Drops the links to running movement and AI, so the object kept in deadFigures does not hold
    // on to them.
    figure->aiProc.reset();
    figure->go.reset();
    figure->afterGo.reset();
    figure->inTrig.reset();
    figure->avoid.clear();
    // The name must stand in killedFigures as well as leave figures; otherwise the next figure()
    // call would rebuild the figure from its level definition.
    figures.remove(figure->name);
    deadFigures[figure->name] = figure;
    killedFigures.insert(figure->name);
}

void World::scriptGravity(const Args& args, ScriptProcess& process, const std::shared_ptr<Figure>& figure) {
    if (args.size() < 2) return;
    const std::string w1 = word(args[0]);
    // A second word other than ON counts as off, here and in the other switches below.
    const bool on = word(args[1]) == "ON";
    if (w1 == "CURFIG" && figure) {
        figure->gravity = on;
    } else if (w1 == "CURITEM") {
        // The item's physics are loaded before the switch is set, so that the script's value is
        // the last one written.
        if (const std::shared_ptr<Item> item = currentItem(process)) {
            combat.loadItemPhysics(*item);
            item->gravity = on;
        }
    }
}

void World::scriptCollisions(const Args& args, const std::shared_ptr<Figure>& figure) {
    if (word(args[0]) != "CURFIG" || !figure) return;
    // The field is the reverse of the statement: ON gives noCollide false, while OFF or a missing
    // second word gives true.
    figure->noCollide = !(args.size() >= 2 && word(args[1]) == "ON");
}

void World::scriptBounciness(const Args& args, const std::shared_ptr<Figure>& figure) {
    // Unlike COLLISIONS, this accepts another figure's name, and the lookup may create that
    // figure. An unknown name is ignored without a warning.
    const std::string w1 = word(args[0]);
    const std::shared_ptr<Figure> target = w1 == "CURFIG" ? figure : this->figure(std::optional<std::string>(w1));
    if (target) target->bouncy = word(args[1]) == "ON";
}

void World::scriptVelocity(const std::string& name, const Args& args, ScriptProcess& process,
                           const std::shared_ptr<Figure>& figure) {
    // The first argument picks the object to move, which need not be the current figure; when
    // motion finds none, the statement does nothing.
    const std::shared_ptr<VelocityObject> object = motion.velocityFigure(args[0], figure, process);
    if (!object) return;
    if (name == "STOPVELOCITY") {
        object->setVelocityX(0);
        object->setVelocityY(0);
        object->setVelocityZ(0);
        object->setVelocityStep({0, 0, 0});
    } else if (name == "SETVELOCITY") {
        // Values wrap to 32 bits instead of being clamped: 4294967295 becomes -1 and 2147483648
        // becomes -2147483648.
        object->setVelocityX(low32(args[1].asInt()));
        object->setVelocityY(low32(args[2].asInt()));
        object->setVelocityZ(low32(args[3].asInt()));
    } else {
        // Reached for LEAP, whose row has made sure of three arguments with integers in the last
        // two. With four or more, the second argument is the target: for CURFIG BOB 40 20 it is
        // BOB, with 40 and 20 as the numbers. With three there is no target.
        const size_t n = args.size();
        const std::optional<ScriptValue> target = n >= 4 ? std::optional<ScriptValue>(args[1]) : std::nullopt;
        motion.leap(*object, args[n - 2].asInt(), args[n - 1].asInt(), target);
    }
}

void World::scriptViewingCams(const std::string& name, const Args& args, Figure& figure) {
    // The caller has checked that the list exists.
    std::vector<std::string>& cams = *figure.viewCams;
    // DEFINEVIEWINGCAMS starts a new list, even an empty one if no argument is text;
    // ADDVIEWINGCAMS extends the present one.
    if (name == "DEFINEVIEWINGCAMS") cams.clear();
    for (const ScriptValue& arg : args) {
        if (!arg.isStr()) continue;
        const std::string camera = pyUpper(arg.asStr());
        // The list holds at most 30 different names in the order given; repeats and names beyond
        // the limit are dropped silently.
        if (cams.size() < 30 && std::find(cams.begin(), cams.end(), camera) == cams.end()) cams.push_back(camera);
    }
}

void World::scriptApply(const Args& args, const std::shared_ptr<Figure>& figure) {
    // The target may be null here and is passed on as it is, together with the full argument list.
    const std::shared_ptr<Figure> target =
        word(args[0]) == "CURFIG" ? figure : this->figure(std::optional<std::string>(pyStr(args[0])));
    motion.applyDecal(target, args);
}

void World::scriptAI(const Args& args, ScriptProcess& process, const std::shared_ptr<Figure>& figure) {
    // The first word is the switch and the second may be a figure or NO_STOP_MOTION. OFF alone
    // stops the current figure's AI and motion; OFF NO_STOP_MOTION leaves its motion; OFF BOB
    // NO_STOP_MOTION does the same for BOB.
    const std::vector<std::string> words = upperArgTexts(args);
    const bool current = words.size() == 1 || words[1] == "NO_STOP_MOTION";
    const std::shared_ptr<Figure> target = current ? figure : this->figure(std::optional<std::string>(words[1]));
    if (!target) {
        // A bare ON or OFF with no current figure is passed over quietly; the longer forms warn,
        // even when NO_STOP_MOTION is the second word.
        if (words.size() == 1) return;
        std::string joined;
        for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
        warn("AI " + joined + ": no such figure");
        return;
    }
    // The search starts after the switch word, so NO_STOP_MOTION counts in whatever later place it
    // stands.
    const bool stop = std::find(words.begin() + 1, words.end(), "NO_STOP_MOTION") == words.end();
    motion.cmdAI(*target, words[0] == "ON", stop, &process);
}

// --- Items ---

std::shared_ptr<Item> World::currentItem(const ScriptProcess& process) const {
    // The process stores a key and not the item, so the result is null both when no item was
    // chosen and when the chosen one has since been removed.
    if (!process.curItem) return nullptr;
    const auto* found = items.find(*process.curItem);
    return found ? *found : nullptr;
}

void World::scriptCreateItem(const Args& args, ScriptProcess& process, const std::shared_ptr<Figure>& figure) {
    const std::string w1 = word(args[0]);
    // The item starts with its type as its name, owned by the current figure or by nobody. The key
    // is read from the item addItem returns, not assumed to equal the word given.
    std::shared_ptr<Item> item = addItem(std::make_shared<Item>(
        w1, w1, figure ? std::optional<std::string>(figure->name) : std::optional<std::string>()));
    process.curItem = item->key;
    // A script record left under this key by an earlier item must not pass to the new one.
    if (const std::shared_ptr<ScriptVM> machine = vm.lock()) machine->removeObject(item->key);
}

void World::scriptIndividualizeItem(const Args& args, ScriptProcess& process) {
    const std::shared_ptr<Item> item = currentItem(process);
    if (!item) return;
    // The process refers to its item by key, so the key is read again after renaming; the old one
    // would no longer find the item.
    combat.renameItem(*item, word(args[1]));
    process.curItem = item->key;
}

void World::scriptPlaceItem(const Args& args, ScriptProcess& process, const std::shared_ptr<Figure>& figure) {
    const std::shared_ptr<Item> item = currentItem(process);
    if (!item) return;
    // The first argument goes on as text and the rest unchanged. The caller guarantees at least
    // one argument, without which begin() + 1 would be out of range. The figure may be null.
    combat.placeItem(figure, item, pyStr(args[0]), Args(args.begin() + 1, args.end()));
}

void World::scriptKillCurItem(ScriptProcess& process) {
    // Holding the item here keeps it alive after its removal from items, since killItemReferents
    // still needs it. The process's key is cleared last.
    const std::shared_ptr<Item> removed = currentItem(process);
    if (process.curItem) items.remove(*process.curItem);
    motion.killItemReferents(removed, &process);
    process.curItem.reset();
}

// --- The game's log ---

void World::scriptAddLogEntry(const Args& args) {
    // The first argument names both the log and the figure. BOB with Met Ann adds MET ANN to log
    // BOB and, if that figure exists and the entry is new, starts block BOB_LOG_ADDED.
    const std::shared_ptr<Figure> figure = this->figure(std::optional<ScriptValue>(args[0]));
    if (addLogEntry(pyStr(args[0]), pyStr(args[1])) && figure) spawnFor(*figure, word(args[0]) + "_LOG_ADDED");
}

// Returns false and changes nothing when the log already holds the entry, so the caller can tell a
// new entry from a repeat. Upper-casing both parts makes the comparison ignore case.
bool World::addLogEntry(const std::string& log, const std::string& entry) {
    const std::string key = pyUpper(log);
    const std::string text = pyUpper(entry);
    if (const auto* entries = logEntries.find(key)) {
        if (std::find(entries->begin(), entries->end(), text) != entries->end()) return false;
    }
    std::vector<std::string> entries = logEntries.find(key) ? *logEntries.find(key) : std::vector<std::string>();
    entries.push_back(text);
    logEntries.set(key, std::move(entries));
    // The time is appended in the same call as its text; removeLogEntry pairs the two lists by
    // index and relies on this.
    logEntryTimes[key].push_back(logTime());
    return true;
}

void World::removeLogEntry(const std::string& log, const std::string& entry) {
    const std::string key = pyUpper(log);
    const std::string text = pyUpper(entry);
    // Works on copies and stores the result at the end. A log that did not exist comes out as an
    // existing, empty one.
    const std::vector<std::string> entries = logEntries.find(key) ? *logEntries.find(key) : std::vector<std::string>();
    const std::vector<int64_t> times = logEntryTimes.count(key) != 0 ? logEntryTimes[key] : std::vector<int64_t>();
    std::vector<std::string> keptEntries;
    std::vector<int64_t> keptTimes;
    // Entry i goes with time i; the two lists always have one length.
    for (size_t i = 0; i < entries.size() && i < times.size(); ++i) {
        if (entries[i] == text) continue;
        keptEntries.push_back(entries[i]);
        keptTimes.push_back(times[i]);
    }
    logEntries.set(key, std::move(keptEntries));
    logEntryTimes[key] = std::move(keptTimes);
}

// Time on the log's clock, which stands still during a freeze. With 30 frozen ticks counted so
// far, tick 100 gives 70; if a freeze began at tick 90, the result stays 60 until frozenSince is
// cleared.
int64_t World::logTime() const {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    const int64_t now = picture.show.frozenSince.value_or(machine ? machine->tick : 0);
    return now - picture.show.frozenTicks;
}

// ANYWHERE matches whatever slot the item is in, and a missing type matches every type. A null
// figure carries nothing.
bool World::isCarrying(const Figure* figure, const std::string& slot, const std::optional<std::string>& type) const {
    if (!figure) return false;
    for (const std::shared_ptr<Item>& item : items.values()) {
        if (item->owner != figure->name) continue;
        if (slot != "ANYWHERE" && item->slot != slot) continue;
        if (type && item->type != *type) continue;
        return true;
    }
    return false;
}

// --- Statements on the current figure ---

void World::callFigure(const std::string& name, const Args& args, ScriptProcess& process,
                       const std::shared_ptr<Figure>& figure) {
    const size_t n = args.size();
    // The figure is never null here, since callStatement tests it. A known name with too few
    // arguments matches no branch and is ignored.
    Figure& f = *figure;
    if (name == "FLOATATHEIGHT" && n >= 1) {
        motion.cmdFloatAtHeight(f, args);
    } else if (name == "SETAI") {
        // Without an argument the AI type is removed, not left as it was.
        f.aiType = n >= 1 ? std::optional<std::string>(word(args[0])) : std::nullopt;
    } else if (name == "INDIVIDUALIZE" && n >= 2 && word(args[0]) == "CURFIG") {
        motion.renameFigure(f, word(args[1]), process);
    } else if (name == "ADDAVOIDANCEPOINT" && n >= 2) {
        motion.addAvoidance(f, pyStr(args[0]), args[1]);
    } else if (name == "REMOVEAVOIDANCEPOINT" && n >= 1) {
        motion.removeAvoidance(f, pyStr(args[0]));
    } else if (name == "DEFINEENEMY" && n >= 1) {
        f.enemy = word(args[0]);
    } else if (name == "INVULNERABLE" && n >= 1) {
        f.invulnerable = word(args[0]) == "ON";
    } else if (name == "COMBATMODE" && n >= 1) {
        f.combat = word(args[0]) == "ON";
    } else if (name == "SPARWITHPLAYER") {
        // The figure is marked as sparring even without a player. The two become each other's
        // enemies only if they are different figures: this one stores the alias PLAYER, the player
        // stores the real name.
        f.spar = true;
        const std::shared_ptr<Figure> p = player();
        if (p && p != figure) {
            f.enemy = "PLAYER";
            p->enemy = f.name;
        }
    } else if (name == "CONFRONTENEMY") {
        motion.startConfront(figure, process);
    } else if (name == "TURNTOENEMY") {
        // An argument's presence alone selects the value 10.0; its content is not read.
        motion.turnToEnemy(f, n > 0 ? std::optional<double>(10.0) : std::nullopt);
    } else if (name == "DAMAGE" && n >= 1) {
        // The amount is the first integer wherever it stands, or 0 if there is none, and ENERGY
        // may come before or after it. ENERGY 25 and 25 energy both give amount 25 and kind 1.
        int64_t amount = 0;
        for (const ScriptValue& arg : args) {
            if (arg.isInt()) {
                amount = arg.asInt();
                break;
            }
        }
        const bool energy = std::any_of(args.begin(), args.end(), [](const ScriptValue& arg) {
            return arg.isStr() && caseInsensitiveEqual(arg.asStr(), "ENERGY");
        });
        if (!vm.expired()) combat.damage(f, nullptr, amount, energy ? 1 : 0, 6, false);
    } else if (name == "GO" && n >= 1) {
        motion.cmdGo(figure, args, process);
    } else if (name == "FACE" && n >= 1) {
        motion.cmdFace(f, args[0]);
    } else if (name == "TURN" && n >= 1 && args[0].isInt()) {
        // The amount is subtracted and the result is not wrapped: TURN 90 takes a heading of 30 to
        // -60.
        f.heading -= double(args[0].asInt());
    } else if (name == "MOTION" && n >= 1) {
        std::vector<std::string> words;
        for (size_t i = 1; i < n; ++i) words.push_back(word(args[i]));
        motion.cmdMotion(figure, pyStr(args[0]), words, process);
    } else if (name == "SNAPTOPOSE" && n >= 1) {
        motion.cmdSnapToPose(f, args);
    } else if (name == "STOPMOTION") {
        // The confrontation is cleared along with the motion, so that it does not outlive the
        // stop.
        f.confront.reset();
        f.stopMotion();
    }
}

}  // namespace quorvane
