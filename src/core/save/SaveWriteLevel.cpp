// SaveWrite, level files: which object records a save's level file holds, their
// numbering, and the file's bytes with every record patched.
//
// The layout starts from the level file of the same name: killed figures go, the player
// record and figures that came into the level are added from templates, and the item
// records follow the world's item list. Where the level's own item records already
// stand in the list's order they keep their places and only new ones are appended, so
// that a level nothing moved in is written back with its own chunk order, pads and
// short last pad.
#include "core/save/SaveWrite.h"

#include <algorithm>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/save/ObjRec.h"
#include "core/save/SaveBytes.h"
#include "core/text/Text.h"

namespace quorvane::SaveWrite {

namespace {

bool isFigure(const std::string& id) { return id == "FIGR" || id == "PLAY"; }

// An ITEM chunk of another size does not count as an item here: withItems carries it over in place
// whatever the item list says, and encodeLevel does not patch it.
bool isItemRecord(const LevelRecord& record) {
    return record.id == "ITEM" && int64_t(record.data.size()) == ObjRec::headSize;
}

std::string upperText(ByteView data, int64_t from, int64_t to) { return pyUpper(cString(data, from, to)); }

// The walk order of a name map: the given order, else the keys in ascending order.
template <typename Map>
std::vector<std::string> walkOrder(const std::vector<std::string>& order, const Map& states) {
    // A given order decides alone: a name that has a state but is missing from the order is not
    // walked. It may also hold names without a state, so callers look each one up and skip the
    // strangers.
    if (!order.empty()) return order;
    std::vector<std::string> keys;
    for (const auto& entry : states) keys.push_back(entry.first);
    return keys;  // std::map keeps UTF-8 keys in code point order
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The object list with the item records made to follow the item list.
std::vector<LevelRecord> withItems(const std::vector<LevelRecord>& objects, const std::filesystem::path& levelDir,
                                   const std::optional<std::string>& player, const ItemStates& itemStates,
                                   const std::vector<std::string>& itemOrder, const ItemExtras& itemExtra,
                                   std::vector<std::string>& leftOut) {
    // A later record of the same name overwrites the earlier one, so a name yields at most one
    // entry to reuse.
    std::map<std::string, LevelRecord> own;  // the level's item records by name, the last of each name
    std::optional<std::string> firstName;
    std::vector<std::string> fileNames;  // in file order
    for (const auto& record : objects) {
        if (!isItemRecord(record)) continue;
        const std::string name = recName(record.id, record.data);
        own[name] = record;
        fileNames.push_back(name);
        if (!firstName) firstName = name;
    }
    // New items are modelled on the record stored under the name of the level's first item; a
    // level without items falls back to itemTemplate, which may find none.
    const std::optional<Bytes> itemTpl = firstName ? std::optional<Bytes>(own.at(*firstName).data)
                                                   : itemTemplate(levelDir);

    // Names that may own a new item. The player is also entered as PLAYER, since an owner can be
    // given by that name while the record carries another.
    std::vector<std::string> present;
    for (const auto& record : objects) {
        if (isFigure(record.id)) present.push_back(recName(record.id, record.data));
    }
    if (player) present.push_back("PLAYER");

    std::vector<LevelRecord> items;
    std::vector<std::string> itemNames;
    for (const auto& name : walkOrder(itemOrder, itemStates)) {
        const auto state = itemStates.find(name);
        if (state == itemStates.end()) continue;
        const std::string n = pyUpper(name);
        // An item the level file already holds is reused without looking at its owner or position.
        // Those checks apply just to items that need a new record.
        if (const auto found = own.find(n); found != own.end()) {
            items.push_back(found->second);
            itemNames.push_back(n);
            continue;
        }
        const auto extra = itemExtra.find(n);
        if (extra == itemExtra.end()) continue;
        // A new item needs a place: an owner whose record is in this level or, without an owner, a
        // position. Otherwise it is skipped without a report, while a placed item that lacks a
        // template is reported in leftOut.
        const auto& owner = state->second.owner;
        const bool placed = owner ? contains(present, pyUpper(*owner)) : state->second.pos.has_value();
        if (!placed) continue;
        if (!itemTpl) {
            leftOut.push_back("item " + n);
            continue;
        }
        items.push_back(LevelRecord{"ITEM", newItemRecord(*itemTpl, n, extra->second.type, extra->second.locals),
                                    std::nullopt});
        itemNames.push_back(n);
    }

    // The order the records would have if nothing moved: the file's surviving items in file order,
    // then the new ones in list order. With A B C in the file, the list A C D gives A C D and
    // matches, so B is dropped and D appended. The list C A D also gives A C D, does not match,
    // and has its items laid out anew after the other records. A name that occurs twice in the
    // file fails the match too, and comes out once.
    std::vector<std::string> expected;
    for (const auto& name : fileNames) {
        if (contains(itemNames, name)) expected.push_back(name);
    }
    const size_t kept = expected.size();
    for (const auto& name : itemNames) {
        if (!contains(fileNames, name)) expected.push_back(name);
    }

    std::vector<LevelRecord> out;
    if (expected == itemNames) {
        for (const auto& record : objects) {
            if (!isItemRecord(record) || contains(itemNames, recName(record.id, record.data))) out.push_back(record);
        }
        // On a match the first `kept` entries of items are the records just copied in place, so
        // only the new ones after them are appended.
        out.insert(out.end(), items.begin() + ptrdiff_t(kept), items.end());
    } else {
        for (const auto& record : objects) {
            if (!isItemRecord(record)) out.push_back(record);
        }
        out.insert(out.end(), items.begin(), items.end());
    }
    return out;
}

// Compares ids and data in order but not pads; it tells levelLayout whether the item step altered
// the object list.
bool sameRecords(const std::vector<LevelRecord>& a, const std::vector<LevelRecord>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].data != b[i].data) return false;
    }
    return true;
}

// A level's file in the level folder in any letter case (level files copied from a DOS
// disk are often lower case); of several, the first in sorted order.
std::filesystem::path levelFile(const std::filesystem::path& levelDir, const std::string& level) {
    const std::string wanted = pyUpper(level + ".IFF");
    if (const auto names = listDirectory(levelDir)) {
        std::vector<std::string> sorted = *names;
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& name : sorted)
            if (pyUpper(name) == wanted) return levelDir / name;
    }
    return levelDir / (level + ".IFF");
}

}  // namespace

// The name a record goes by in every lookup here, upper-cased. Figures, the player and items use
// the instance name in bytes 33 to 57; a record too short for it, or with that field empty, goes
// by the name at its start.
std::string recName(const std::string& tag, ByteView data) {
    if ((tag == "FIGR" || tag == "PLAY" || tag == "ITEM") && data.size() > 57) {
        std::string inst = upperText(data, 33, 58);
        if (!inst.empty()) return inst;
    }
    return upperText(data, 0, 9);
}

LevelLayout levelLayout(const std::filesystem::path& levelDir, const std::string& level,
                        const std::set<std::string>& killed, const std::optional<std::string>& player,
                        const FigureStates& figureStates, const std::vector<std::string>& figureOrder,
                        const std::optional<Bytes>& playerTemplate, const std::optional<ItemStates>& itemStates,
                        const std::vector<std::string>& itemOrder, const ItemExtras& itemExtra, bool dropItems) {
    return levelLayout(LevelIff::parse(readWholeFile(levelFile(levelDir, level))), levelDir, killed, player,
                       figureStates, figureOrder, playerTemplate, itemStates, itemOrder, itemExtra, dropItems);
}

// Builds the object list in a fixed sequence: killed figures out, player in, missing figures in,
// items arranged, and numbering last. The numbers are positions in the finished list, so any step
// that adds, drops or moves a record must come before the numbering. Records that cannot be built
// for want of a template are named in leftOut instead of failing the save.
LevelLayout levelLayout(LevelIff file, const std::filesystem::path& levelDir, const std::set<std::string>& killed,
                        const std::optional<std::string>& player, const FigureStates& figureStates,
                        const std::vector<std::string>& figureOrder, const std::optional<Bytes>& playerTemplate,
                        const std::optional<ItemStates>& itemStates, const std::vector<std::string>& itemOrder,
                        const ItemExtras& itemExtra, bool dropItems) {
    (void)dropItems;  // the only way the save builder writes items
    LevelLayout layout;
    layout.iff = std::move(file);

    std::set<std::string> killedNames;
    for (const auto& name : killed) killedNames.insert(pyUpper(name));
    std::vector<LevelIff::Chunk> kept;
    for (auto& chunk : layout.iff.chunks) {
        // Only FIGR chunks can be killed; a PLAY chunk stays even if its name is in the set.
        if (chunk.id == "FIGR" && killedNames.count(recName(chunk.id, chunk.data))) {
            layout.changed = true;
            continue;
        }
        kept.push_back(std::move(chunk));
    }
    layout.iff.chunks = std::move(kept);

    for (const auto& chunk : layout.iff.chunks) {
        // VERS takes no object number, so it stays out of the list and encodeLevel puts it back in
        // front. The IMAG count sets the size of the player and figure records made below.
        if (chunk.id == "VERS") continue;
        layout.objects.push_back(LevelRecord{chunk.id, chunk.data, chunk.pad});
        if (chunk.id == "IMAG") ++layout.triggers;
    }

    const std::string playerName = player ? pyUpper(*player) : std::string();
    if (player) {
        const auto state = figureStates.find(playerName);
        const bool hasPlay = std::any_of(layout.objects.begin(), layout.objects.end(),
                                         [](const LevelRecord& r) { return r.id == "PLAY"; });
        // A PLAY record already in the file is kept and patched later by encodeLevel. One is made
        // only when the player has a state and the file has no such record.
        if (state != figureStates.end() && !hasPlay && !playerTemplate) layout.leftOut.push_back("player " + playerName);
        if (state != figureStates.end() && !hasPlay && playerTemplate) {
            const Bytes record = fixed(state->second.type, playerRecord(*playerTemplate, layout.triggers), *player);
            layout.objects.push_back(LevelRecord{"PLAY", record, std::nullopt});
            layout.changed = true;
        }
    }

    if (!figureStates.empty()) {
        std::vector<std::string> present;
        for (const auto& record : layout.objects) {
            if (isFigure(record.id)) present.push_back(recName(record.id, record.data));
        }
        // Adds a record for each figure that has a state but none in the file. The player is
        // skipped, as the step above deals with him.
        for (const auto& name : walkOrder(figureOrder, figureStates)) {
            const auto state = figureStates.find(name);
            if (state == figureStates.end()) continue;
            const std::string upper = pyUpper(name);
            if (contains(present, upper) || (player && upper == playerName)) continue;
            const auto tpl = figureTemplate(levelDir, state->second.type);
            if (!tpl) {
                layout.leftOut.push_back("figure " + upper);
                continue;
            }
            const Bytes record = fixed(state->second.type, resizeInTrig(*tpl, "FIGR", layout.triggers), name);
            layout.objects.push_back(LevelRecord{"FIGR", record, std::nullopt});
            layout.changed = true;
        }
    }

    // No item states at all leaves the file's item records as they are, whereas an empty set of
    // states removes every one of head size.
    if (itemStates) {
        std::vector<LevelRecord> objects =
            withItems(layout.objects, levelDir, player, *itemStates, itemOrder, itemExtra, layout.leftOut);
        if (!sameRecords(objects, layout.objects)) layout.changed = true;
        layout.objects = std::move(objects);
    }

    // Object numbers count from 1 in list order: for a file of VERS, IMAG, PLAY, ITEM they are 1,
    // 2 and 3, as VERS is not counted. emplace lets the first of several equal names keep its
    // number. The player can be found by either of his record's two names.
    for (size_t i = 0; i < layout.objects.size(); ++i) {
        const auto& record = layout.objects[i];
        const auto id = int64_t(i + 1);
        layout.oids.emplace(recName(record.id, record.data), id);
        if (record.id == "PLAY") layout.oids.emplace(upperText(record.data, 0, 9), id);
    }
    if (player) {
        const auto found = layout.oids.find(playerName);
        // Assigned rather than emplaced, so that PLAYER refers to the current player even if a
        // record bears that name. 0 stands for a player without a record, as real numbers begin at
        // 1.
        layout.oids["PLAYER"] = found == layout.oids.end() ? 0 : found->second;
    }
    return layout;
}

// Writes the layout's objects in their order, each patched in a copy, so the layout itself is
// unchanged. References between objects go through layout.oids, so the states passed here should
// be those the layout was built from.
Bytes encodeLevel(const LevelLayout& layout, const std::map<std::string, std::array<double, 3>>& positions,
                  const FigureStates& figureStates, const std::optional<ItemStates>& itemStates,
                  const ItemExtras& itemExtra, const std::map<std::string, MissileExtra>& missiles) {
    std::vector<LevelIff::Chunk> chunks;
    for (const auto& chunk : layout.iff.chunks) {
        if (chunk.id == "VERS") {
            chunks.push_back(chunk);
            break;
        }
    }

    bool changed = layout.changed;
    for (const auto& record : layout.objects) {
        Bytes data = record.data;
        // Taken from the unpatched record, so the state lookups below do not depend on what the
        // patches write.
        const std::string name = recName(record.id, record.data);
        if (isFigure(record.id) && data.size() > 20) {
            // Positions are keyed by a shorter name than recName gives: the first nine bytes of
            // the instance field for a figure, the name at the record's start for the player.
            const std::string key = record.id == "FIGR" ? upperText(data, 33, 42) : upperText(data, 0, 9);
            if (const auto found = positions.find(key); found != positions.end()) {
                // Three 32-bit values at bytes 9, 13 and 17 end at byte 20, hence the size check
                // above. This runs before patchFigure, which receives the record with the new
                // position in it.
                for (int k = 0; k < 3; ++k) putLE(data, size_t(9 + 4 * k), roundHalfEven(found->second[size_t(k)]), 4);
            }
        }
        if (isFigure(record.id) && !figureStates.empty()) {
            if (const auto state = figureStates.find(name); state != figureStates.end()) {
                try {
                    data = patchFigure(record.id, data, state->second, layout.oids);
                } catch (const FormatError& error) {
                    throw FormatError(name + ": " + error.what());
                }
            }
        }
        if (record.id == "ITEM" && int64_t(data.size()) == ObjRec::headSize && itemStates && !itemStates->empty()) {
            if (const auto state = itemStates->find(name); state != itemStates->end()) {
                data = patchItem(data, state->second, layout.oids);
                if (const auto extra = itemExtra.find(name); extra != itemExtra.end()) {
                    // All ten locals, bytes 106 to 145, are written, with 0 for those the item
                    // lacks, so no value of the file's record or the template survives.
                    for (int64_t k = 0; k < 10; ++k) {
                        const auto& locals = extra->second.locals;
                        putLE(data, size_t(106 + 4 * k), size_t(k) < locals.size() ? locals[size_t(k)] : 0, 4);
                    }
                }
                if (const auto missile = missiles.find(name); missile != missiles.end()) {
                    data[21] = uint8_t(missile->second.flags);
                    // Three velocity values fit the field; more would run into the locals' place.
                    for (size_t k = 0; k < 3 && k < missile->second.vel.size(); ++k) {
                        putLE(data, 58 + 4 * k, missile->second.vel[k], 4);
                    }
                }
            }
        }
        // A pad depends on whether the length is odd. A record patched from 101 to 104 bytes makes
        // the stored pads wrong and forces the rebuild below; 101 to 103 does not.
        if (data.size() % 2 != record.data.size() % 2) changed = true;
        Bytes pad = record.pad ? *record.pad : (data.size() % 2 ? Bytes{0} : Bytes{});
        chunks.push_back(LevelIff::Chunk{record.id, std::move(data), std::move(pad)});
    }

    LevelIff out;
    out.formType = layout.iff.formType;
    out.trailer = layout.iff.trailer;
    out.shortPad = layout.iff.shortPad;
    // An altered level gets fresh pads: one zero byte after each chunk of odd length, except the
    // last, whose missing pad shortPad records. Lengths 10, 7 and 5 give no pad, one byte, and
    // none with shortPad set. An unaltered level keeps the pads and shortPad it was read with.
    if (changed) {
        for (auto& chunk : chunks) chunk.pad = chunk.data.size() % 2 ? Bytes{0} : Bytes{};
        out.shortPad = !chunks.empty() && chunks.back().data.size() % 2 == 1;
        if (out.shortPad) chunks.back().pad.clear();
    }
    out.chunks = std::move(chunks);
    return out.encode();
}

}  // namespace quorvane::SaveWrite
