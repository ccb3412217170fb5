// Motion events: what a figure does when its motion reaches a frame.
//
// A figure type's motion files carry, per motion, a byte list of frame marks with
// event codes between them. The lists of a type are read once, on the first figure of
// the type that needs them. Every tick, after a figure's frames have advanced, the walk
// goes on from where it stopped for this motion instance up to the mark of the frame
// after the current one, carrying out each event on its way: so frames skipped in one
// tick still fire their events, in order, and an end byte holds the walk for the rest
// of the motion. A looping motion that starts over restarts the walk.
#include <algorithm>
#include <cmath>

#include "core/combat/ItemRules.h"
#include "core/formats/Bed.h"
#include "core/formats/FormatError.h"
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// The names of the motion files of a type: its BED's LIST, else its MOTN; none when the
// description cannot be read.
std::vector<std::string> motionFiles(const GameFolder& game, const std::string& type) {
    Bed bed;
    try {
        bed = Bed(ByteView(game.read("BODY/" + type + ".BED")));
    } catch (const std::exception&) {
        return {};
    }
    for (const char* key : {"LIST", "MOTN"}) {
        if (const auto found = bed.entries.find(key); found != bed.entries.end()) return found->second;
    }
    return {};
}

// The first item the figure holds in the slot, in registry order.
std::shared_ptr<Item> heldIn(const OrderedMap<std::shared_ptr<Item>>& items, const Figure& figure,
                             const std::string& slot) {
    for (const std::shared_ptr<Item>& item : items.values()) {
        if (item->owner == figure.name && item->slot == slot) return item;
    }
    return nullptr;
}

}  // namespace

const std::map<std::string, std::vector<MotionEventCode>>& CombatPart::figureEvents(const std::string& type) {
    if (const auto known = world.itemState.events.find(type); known != world.itemState.events.end())
        return known->second;
    std::map<std::string, std::vector<MotionEventCode>> events;
    std::map<std::string, Bytes> lists;
    const GameFolder& game = world.resources->game();
    for (const std::string& name : motionFiles(game, type)) {
        std::vector<MotionEventList> read;
        try {
            read = MotionEvents::read(game.read("BODY/" + name));
        } catch (const std::exception&) {
            continue;  // missing, unreadable or not IFF: the file adds nothing
        }
        for (MotionEventList& list : read) {
            if (lists.contains(list.name)) continue;
            events[list.name] = MotionEvents::decode(list.bytes);
            lists[list.name] = std::move(list.bytes);
        }
    }
    world.itemState.eventLists[type] = std::move(lists);
    return world.itemState.events[type] = std::move(events);
}

const Bytes& CombatPart::eventList(const std::string& type, const std::optional<std::string>& motion) {
    static const Bytes none;
    figureEvents(type);
    const std::map<std::string, Bytes>& lists = world.itemState.eventLists[type];
    const auto found = lists.find(pyUpper(motion.value_or("")));
    return found == lists.end() ? none : found->second;
}

void CombatPart::motionEvents(Figure& figure) {
    if (!figure.frames || figure.frames->empty()) return;
    eventWalk(figure);
    const auto& itemMotions = ItemRules::itemMotions;
    if (figure.finished && figure.motion &&
        std::find(itemMotions.begin(), itemMotions.end(), *figure.motion) != itemMotions.end() &&
        world.player().get() == &figure && !figure.go) {
        figure.setMotion("STAND", true, false, false, false);
    }
}

void CombatPart::eventWalk(Figure& figure) {
    // The list of the figure's type and motion, found once per type and motion. The
    // lists are never changed nor dropped once read, so the reference stays good while
    // the events run scripts (which may change the figure's type or motion).
    FigureLookups::Events& known = figure.lookups.events;
    if (known.world != world.serial() || known.list == nullptr || known.type != figure.type ||
        known.motion != figure.motion) {
        known.list = &eventList(figure.type, figure.motion);
        known.type = figure.type;
        known.motion = figure.motion;
        known.world = world.serial();
    }
    const Bytes& bytes = *known.list;
    const int64_t idx = figure.idx;
    int64_t pos = 0;
    int64_t last = -1;
    // The figure's mark, looked up once for the figure and kept with it: marks are never
    // dropped, so the entry stays where it is.
    FigureLookups::Cue& cue = figure.lookups.cue;
    bool added = false;
    if (cue.world != world.serial() || cue.mark == nullptr || cue.name != figure.name) {
        const auto found = world.itemState.cueSeen.try_emplace(figure.name);
        added = found.second;
        cue.mark = &found.first->second;
        cue.name = figure.name;
        cue.world = world.serial();
    }
    CueMark& seen = *cue.mark;
    if (!added && seen.id == figure.motId) {
        if (idx < seen.last) {
            last = 0;  // the motion started over
        } else {
            pos = seen.pos;
            last = seen.last;
        }
    }
    const int64_t id = figure.motId;
    if (last < idx) {
        while (pos < int64_t(bytes.size())) {
            const uint8_t b = bytes[size_t(pos)];
            if (b == idx + 1 || b == MotionEvents::end) break;
            ++pos;
            switch (b) {
                case MotionEvents::drop: {
                    std::vector<std::string> hands;
                    if (const std::optional<std::string> own = myHand(figure)) hands.push_back(*own);
                    hands.insert(hands.end(), {"LTHAND", "RTHAND"});
                    for (const std::string& hand : hands) {
                        if (const std::shared_ptr<Item> item = heldIn(world.items, figure, hand)) {
                            dropItem(figure, *item);
                            spawnItemBlock(figure, *item, "DROP");
                            break;
                        }
                    }
                    break;
                }
                case MotionEvents::dropRight:
                case MotionEvents::dropLeft:
                    if (const std::shared_ptr<Item> item =
                            heldIn(world.items, figure, b == MotionEvents::dropRight ? "RTHAND" : "LTHAND")) {
                        dropItem(figure, *item);
                        spawnItemBlock(figure, *item, "DROP");
                    }
                    break;
                case MotionEvents::take: grabEvent(figure); break;
                case MotionEvents::fire: fireEventItem(figure); break;
                default:
                    if (const int cue = MotionEvents::cue(b)) world.audio.motionCue(figure, cue);
                    break;
            }
        }
        last = idx;
    }
    seen = CueMark{id, pos, last};
}

void CombatPart::grabEvent(Figure& figure) {
    if (!figure.pos) return;
    std::shared_ptr<Item> item;
    if (const auto target = world.itemState.pickTargets.find(figure.name);
        target != world.itemState.pickTargets.end()) {
        const std::string key = target->second;
        world.itemState.pickTargets.erase(target);
        if (const auto* recorded = world.items.find(key)) {
            if ((*recorded)->owner || !(*recorded)->pos) return;
            item = *recorded;
        }
    }
    if (!item) item = pickupCandidate(figure, 2304, 60);
    if (!item) return;
    const double dx = (*item->pos)[0] - (*figure.pos)[0];
    const double dy = (*item->pos)[1] - (*figure.pos)[1];
    if (int64_t(std::sqrt(dx * dx + dy * dy)) > 4096) {
        if (world.player().get() == &figure) return;
        item = pickupCandidate(figure, 2816, 180);
        if (!item) return;
    }
    if (attachItem(figure, *item)) spawnItemBlock(figure, *item, "TAKE");
}

bool CombatPart::attachItem(Figure& figure, Item& item) {
    const std::string hand = attachHand(figure, item);
    if (heldIn(world.items, figure, hand)) return false;
    item.owner = figure.name;
    item.slot = hand;
    item.pos.reset();
    return true;
}

void CombatPart::fireEventItem(Figure& figure) {
    std::shared_ptr<Item> weapon = heldIn(world.items, figure, "RTHAND");
    if (weapon) {
        const std::optional<std::vector<std::string>> flag = itemProp(weapon->type, "IS_WEAPON");
        if (!flag || flag->empty() || flag->front().empty() || flag->front() == "0") weapon.reset();
    }
    const std::string block = (weapon ? weapon->name : figure.name) + "_FIRE";
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || !world.spawnFor(figure, block, weapon.get())) return;
    world.keyLog.push_back(KeyLogLine{machine->tick, "item", LogValue(block)});
}

void CombatPart::spawnItemBlock(Figure& figure, Item& item, const std::string& suffix) {
    const std::string block = figure.name + "_" + item.name + "_" + suffix;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || !world.spawnFor(figure, block, &item)) return;
    world.keyLog.push_back(KeyLogLine{machine->tick, "item", LogValue(block)});
}

}  // namespace quorvane
