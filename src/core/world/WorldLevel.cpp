// World: loading a level's objects — finding the level file, building the level data
// from its records, parking the figures and items of the level being left and bringing
// back or creating those of the new one — and seeding the script machine with the
// record values of the level's objects.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/formats/FormatError.h"
#include "core/formats/IFF.h"
#include "core/formats/LevelObjects.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

constexpr int64_t maxViewCams = 30;

bool isNameByte(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The text of a zero-terminated field when it is not empty and made only of name
// bytes; none otherwise.
std::optional<std::string> nameField(ByteView record, int64_t from, int64_t to) {
    const ByteView field = sliceView(record, from, to);
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    const ByteView text = field.first(size_t(end - field.begin()));
    if (text.empty() || !std::all_of(text.begin(), text.end(), isNameByte)) return std::nullopt;
    return latin1String(text);
}

Vec3 point(const std::array<int32_t, 3>& p) { return {double(p[0]), double(p[1]), double(p[2])}; }

// The corner-wise minimum and maximum of a record's two points (its point twice when it
// has no second one).
std::pair<Vec3, Vec3> corners(const LevelObject& object) {
    const Vec3 a = point(object.pos);
    const Vec3 b = object.pos2 ? point(*object.pos2) : a;
    Vec3 lo{};
    Vec3 hi{};
    for (size_t i = 0; i < 3; ++i) {
        lo[i] = std::min(a[i], b[i]);
        hi[i] = std::max(a[i], b[i]);
    }
    return {lo, hi};
}

// Byte 21 of an IMAG or FIGR record. The level reader accepts records of 21 bytes, which
// lack it; such a record reads its flags as 0.
int64_t flagByte(const LevelObject& object) { return object.raw.size() > 21 ? object.raw[21] : 0; }

std::optional<ObjRec> objRec(const std::string& tag, const Bytes& raw) {
    try {
        return ObjRec(tag, raw);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

LevelData levelData(std::vector<LevelObject> objects) {
    LevelData d;
    d.objs = std::move(objects);
    for (const LevelObject& o : d.objs) {
        const std::string name = pyUpper(o.name);
        if (o.tag == "PHYS") {
            const auto [lo, hi] = corners(o);
            d.phys.push_back(Phys{name, lo, hi, o.raw.empty() ? 0 : int64_t(o.raw.back()), o.raw,
                                  "_" + pyLower(name) + "_space"});
        } else if (o.tag == "IMAG") {
            const auto [lo, hi] = corners(o);
            Trigger trigger;
            trigger.name = name;
            for (size_t i = 0; i < 3; ++i) {
                trigger.lo[i] = int64_t(std::trunc(lo[i]));
                trigger.hi[i] = int64_t(std::trunc(hi[i]));
            }
            trigger.once = (flagByte(o) & 1) != 0;
            trigger.camera = pyUpper(cString(o.raw, 45, 54));
            d.triggers.push_back(std::move(trigger));
        } else if (o.tag == "CAMR") {
            if (std::optional<Camera> camera = Camera::from(o)) {
                if (d.cameras.count(name) == 0) d.cameraOrder.push_back(name);
                d.cameras.insert_or_assign(name, std::move(*camera));
            }
        } else if (o.tag == "WAYP") {
            d.points.emplace(name, point(o.pos));
        } else if (o.tag == "FIGR") {
            const std::string key = pyUpper(cString(o.raw, 33, 42));
            if (d.figDefs.count(key) == 0) {
                d.figDefs.emplace(key, FigureDef{name, point(o.pos), World::figrViewCams(o.raw), flagByte(o),
                                                 World::figrAIName(o.raw), World::figrAIOff(o.raw)});
                d.figDefOrder.push_back(key);
            }
            if (d.figRecs.count(key) == 0) {
                if (std::optional<ObjRec> record = objRec("FIGR", o.raw)) d.figRecs.emplace(key, std::move(*record));
            }
            if (d.recordLocals.count(key) == 0 && o.raw.size() >= 146) {
                std::vector<ScriptValue> values;
                for (int64_t i = 0; i < 10; ++i) values.emplace_back(int64_t(s32(o.raw, 106 + 4 * i)));
                d.recordLocals.emplace(key, std::move(values));
            }
        }
    }
    // Every named record is a way point; a WAYP record wins over the others of its name.
    for (const LevelObject& o : d.objs) {
        if (o.tag == "WAYP") d.waypoints.emplace(pyUpper(o.name), point(o.pos));
    }
    for (const LevelObject& o : d.objs) {
        if (o.tag != "WAYP") d.waypoints.emplace(pyUpper(o.name), point(o.pos));
    }
    if (!d.figRecs.empty()) {
        for (const LevelObject& o : d.objs) {
            std::string name = o.name;
            if (ObjRec::tags().count(o.tag) != 0) {
                if (const std::optional<ObjRec> record = objRec(o.tag, o.raw)) {
                    if (const std::string inst = record->inst(); !inst.empty()) name = inst;
                }
            }
            d.objIds.push_back(ObjectId{o.tag, pyUpper(name)});
        }
    }
    return d;
}

}  // namespace

std::optional<std::filesystem::path> World::levelFile(const std::string& name) const {
    const std::string file = pyUpper(name) + ".IFF";
    if (stateDirectory) return GameFolder(*stateDirectory).resolve(file);
    return resources->game().resolve("INITGAME/" + file);
}

void World::loadObjects(const std::string& name, const std::vector<std::string>& travelling,
                        const std::set<std::string>& carryItems) {
    const std::string upper = pyUpper(name);
    const auto file = levelFile(name);
    if (!file) throw FormatError((stateDirectory ? std::string() : std::string("INITGAME/")) + upper + ".IFF not found");
    // Everything that can fail happens before the world changes. A failure names the
    // level file: the game folder's, or the restored game's own.
    const Bytes bytes = readWholeFile(*file);
    const std::string shown = stateDirectory ? file->string() : "INITGAME/" + file->filename().string();
    const std::string cut = IFF::cutShort(bytes);
    LevelData loaded = [&] {
        try {
            return levelData(LevelObjects::load(bytes));
        } catch (const FormatError& error) {
            throw FormatError(shown + ": " + error.what());
        }
    }();

    stashLevelItems(travelling, carryItems);
    stashLevelFigures(travelling);

    // The camera a restored game was made with belongs to the level it was saved in;
    // in another level it names no camera (no view, no listener for positional sound),
    // so the new level shows its first camera until one is chosen, as a new game does.
    if (!level.empty() && level != upper) defaultCamera.reset();
    level = upper;
    // A level cut short loads what it holds, and says so.
    if (!cut.empty()) warn(shown + ": " + cut);
    killedFigures.clear();
    deadFigures.clear();

    data = std::move(loaded);
    // Each part leaves what it kept of the old level behind, in one place.
    motion.enterLevel();
    combat.enterLevel();
    audio.enterLevel();

    forcedCamera.reset();
    OrderedMap<std::shared_ptr<Figure>> kept;
    if (playerName_) {
        if (const auto* found = figures.find(*playerName_)) {
            (*found)->area.reset();
            (*found)->inTrig.reset();
            kept.set(*playerName_, *found);
        }
    }
    figures = std::move(kept);

    camera.reset();
    disabled.clear();
    candidate.reset();
    selected = false;

    loadFloorItems();
    seedObjectLocals();

    const auto stash = levelFigures.find(level);
    if (stash != levelFigures.end()) {
        const OrderedMap<std::shared_ptr<Figure>> parked = std::move(stash->second);
        levelFigures.erase(stash);
        for (const std::string& key : parked.keys()) figures.set(key, *parked.find(key));
        // A figure of this level that was neither left here nor is present now was
        // killed: it is not made again.
        for (const std::string& key : data.figDefOrder) {
            if (!parked.find(key)) killedFigures.insert(key);
        }
    } else {
        for (const std::string& key : data.figDefOrder) figure(key);
    }
}

void World::stashLevelFigures(const std::vector<std::string>& travelling) {
    if (level.empty()) return;
    std::set<std::string> keep{playerName_.value_or(std::string()), "PLAYER"};
    for (const std::string& name : travelling) keep.insert(pyUpper(name));
    const std::shared_ptr<ScriptVM> machine = vm.lock();

    OrderedMap<std::shared_ptr<Figure>> stash;
    for (const std::string& key : figures.keys()) {
        const std::shared_ptr<Figure> f = *figures.find(key);
        if (keep.count(key) != 0 || keep.count(f->name) != 0) continue;
        f->aiProc.reset();
        f->go.reset();
        f->afterGo.reset();
        f->confront.reset();
        f->area.reset();
        f->taskName.reset();
        f->heldPose.reset();
        f->unwaited = false;
        f->idleRequest = false;

        const bool hasFrames = f->frames && !f->frames->empty();
        const auto finishMotion = [&] {
            f->loop = false;
            f->idx = int64_t(f->frames->size()) - 1;
            f->finished = true;
        };
        if (hasFrames && f->motion) {
            const Motion* m = f->assets ? f->assets->assets.motion(*f->motion) : nullptr;
            const bool cyclic = m && (m->loops ? *m->loops : isCycle(m->frames, (m->flags & 1) != 0));
            if (!cyclic) finishMotion();
        }
        if (f->motion == "DIE" && hasFrames && machine) {
            const auto record = machine->objects.find(objectKey(key));
            if (record != machine->objects.end()) {
                const ScriptValue& hp = record->second[0];
                if (!(hp.isInt() && hp.asInt() > 0)) {
                    finishMotion();
                    f->frozen = true;
                    f->noIdle = true;
                    f->stopped = true;
                }
            }
        }
        stash.set(key, f);
    }
    levelFigures[level] = std::move(stash);
}

void World::seedObjectLocals() {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return;
    for (const auto& [key, values] : data.recordLocals) {
        if (machine->objects.count(key) != 0) continue;
        ScriptRecord record;
        for (size_t i = 0; i < record.size() && i < values.size(); ++i) record[i] = values[i];
        machine->objects.emplace(key, std::move(record));
    }
}

void World::attach(const std::shared_ptr<ScriptVM>& machine) {
    RecordingEngine::attach(machine);
    seedObjectLocals();
}

std::optional<std::vector<std::string>> World::figrViewCams(ByteView record) {
    const auto size = int64_t(record.size());
    std::vector<std::vector<std::string>> candidates;
    for (int64_t n = 0; n <= maxViewCams; ++n) {
        const int64_t c = size - 79 - 9 * n;
        if (c < 2 || u16(record, c - 2) != n) continue;
        std::vector<std::string> names;
        for (int64_t i = 0; i < n; ++i) {
            const std::optional<std::string> camera = nameField(record, c + 9 * i, c + 9 * i + 9);
            if (!camera) break;
            names.push_back(pyUpper(*camera));
        }
        if (int64_t(names.size()) == n) candidates.push_back(std::move(names));
    }
    const auto withNames = std::count_if(candidates.begin(), candidates.end(), [](const auto& c) { return !c.empty(); });
    if (withNames == 1) {
        return *std::find_if(candidates.begin(), candidates.end(), [](const auto& c) { return !c.empty(); });
    }
    if (candidates.size() == 1) return candidates.front();
    return std::nullopt;
}

std::optional<std::string> World::figrAIName(ByteView record) {
    const std::optional<std::vector<std::string>> cameras = figrViewCams(record);
    if (!cameras) return std::nullopt;
    const int64_t end = int64_t(record.size()) - 85 - 9 * int64_t(cameras->size());
    if (end - 25 < 0) return std::nullopt;
    const std::optional<std::string> name = nameField(record, end - 25, end);
    if (!name) return std::nullopt;
    return pyUpper(*name);
}

int64_t World::figrAIOff(ByteView record) {
    const auto size = int64_t(record.size());
    return size < 79 ? 0 : s16(record, size - 79);
}

}  // namespace quorvane
