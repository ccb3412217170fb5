// Save-file fixtures laid out by hand.
#include "support/SaveWriter.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "support/ByteWriter.h"

namespace quorvane::test {

namespace {

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state through the write, so this one test
    // reports it too.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// Sums the low 16 bits of each 4-byte group in the 128-byte header and stores the sum modulo 65536
// at offset 100. That group is left out of the sum, so the function can be run again after a test
// has edited the header. The upper two bytes of a group never count: of bytes 80 to 83 only 0x1A00
// is added. The file must hold at least 128 bytes.
void fixSaveFlexChecksum(Bytes& file) {
    uint32_t sum = 0;
    for (size_t at = 0; at < 128; at += 4) {
        if (at != 100) sum += uint32_t(file[at] | file[at + 1] << 8);
    }
    putLE16(file, 100, int(sum & 0xFFFF));
}

// Lays out the header, then `count` table entries of `esz` bytes, then the data. `esz` must be at
// least 8, the room for an entry's offset and size; the tail is cut or zero-padded to fill the
// rest.
Bytes SaveFlexPlan::build() const {
    const size_t count = data.size();
    Bytes out(128, 0);
    std::copy_n(comment.begin(), std::min<size_t>(comment.size(), 80), out.begin());
    out[80] = 0x00;
    out[81] = 0x1A;
    out[82] = 0xA1;
    out[83] = 0xA1;
    putLE32(out, 84, uint32_t(count));
    putLE16(out, 88, 6);
    putLE32(out, 96, esz);
    // Comes after the count and `esz` are in place, since both are part of the sum.
    fixSaveFlexChecksum(out);

    // `order` sets where the data lies, not the order of the table. Its indices must be valid for
    // `data`. An item that it leaves out keeps offset 0 but its full size in the table, and one
    // named twice is stored twice, with the later offset kept.
    std::vector<int> layout = order;
    if (layout.empty()) {
        for (size_t i = 0; i < count; ++i) {
            if (!data[i].empty()) layout.push_back(int(i));
        }
    }
    std::vector<uint32_t> offsets(count, 0);
    // The data starts right behind the table: two entries of 21 bytes put it at 128 + 42 = 170.
    uint32_t position = uint32_t(128 + count * esz);
    Bytes area;
    for (int index : layout) {
        offsets[size_t(index)] = position;
        area.insert(area.end(), data[size_t(index)].begin(), data[size_t(index)].end());
        position += uint32_t(data[size_t(index)].size());
    }
    for (size_t i = 0; i < count; ++i) {
        appendLE32(out, offsets[i]);
        appendLE32(out, uint32_t(data[i].size()));
        Bytes tail = i < tails.size() ? tails[i] : Bytes{};
        tail.resize(esz - 8, 0);
        out.insert(out.end(), tail.begin(), tail.end());
    }
    out.insert(out.end(), area.begin(), area.end());
    return out;
}

Bytes im1File(const std::vector<Im1Member>& members, const Bytes& thumbnail) {
    size_t longest = 0;
    for (const auto& member : members) longest = std::max(longest, member.name.size());
    SaveFlexPlan plan;
    // An entry takes 8 bytes for offset and size, 4 for the original size, 1 for the flag, then
    // the name; the 14th byte leaves a NUL behind even the longest name. A longest name of 8 gives
    // entries of 22 bytes.
    plan.esz = uint32_t(longest + 14);
    plan.comment = thumbnail.empty() ? "(C) 1994 Lanthe Studios Inc."
                                     : "Quorvane ver f1.01 savegame (C) 1994, 1995 Lanthe Studios Inc.";
    // The thumbnail takes entry 0 even when it is empty, so the members start at entry 1.
    plan.data.push_back(thumbnail);
    plan.tails.push_back({});
    for (const auto& member : members) {
        Bytes tail;
        // A negative `originalSize` stands for the size of the data as given.
        appendLE32(tail, uint32_t(member.originalSize < 0 ? int64_t(member.data.size()) : member.originalSize));
        tail.push_back(member.flag);
        tail.insert(tail.end(), member.name.begin(), member.name.end());
        plan.data.push_back(member.data);
        plan.tails.push_back(tail);
    }
    return plan.build();
}

// The fields fill the 449 bytes without gaps: texts of 13, 13 and 9 bytes end at 35, the 100
// serials run from 45 to 444, and two 16-bit values close the record. A text as long as its field
// or longer is cut to the width and has no NUL.
Bytes MiscPlan::build() const {
    Bytes out(449, 0);
    auto text = [&](size_t at, size_t width, const std::string& value) {
        std::copy_n(value.begin(), std::min(value.size(), width), out.begin() + int64_t(at));
        // Leftovers of a longer earlier text behind the NUL.
        if (junkAfterTexts) {
            // Starts one past the NUL, so the text still ends where it should: "HALL" in 13 bytes
            // is followed by 0 and then "fghijklm".
            for (size_t i = value.size() + 1; i < width; ++i) out[at + i] = uint8_t('a' + i);
        }
    };
    text(0, 13, saveName);
    text(13, 13, level);
    text(26, 9, camera);
    out[35] = flag50bd;
    out[36] = autoCamera;
    putLE16(out, 37, zero1);
    putLE16(out, 39, zero2);
    putLE32(out, 41, nextSerial);
    // Slots without a given serial get 1000 + k, so each has a distinct filler; serials past the
    // hundredth are dropped.
    for (size_t k = 0; k < 100; ++k) putLE32(out, 45 + 4 * k, k < serials.size() ? serials[k] : uint32_t(1000 + k));
    putLE16(out, 445, objA);
    putLE16(out, 447, objB);
    return out;
}

Bytes defFile(const std::string& kind, const std::vector<std::pair<std::string, int64_t>>& items,
              const std::string& head) {
    std::string text = head + "{ " + kind + "\r\n";
    for (const auto& [name, value] : items) text += "\t" + name + " = " + std::to_string(value) + "\r\n";
    text += "}\r\n";
    return textBytes(text);
}

Bytes listsFile(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int64_t>>>>& lists) {
    SaveFlexPlan plan;
    plan.comment = "(C) 1994 Lanthe Studios Inc.";
    // 8 bytes for offset and size leave 13 for the list's name; a longer name is cut.
    plan.esz = 21;
    for (const auto& [name, items] : lists) {
        std::string text;
        for (const auto& [key, stamp] : items) text += key + "," + std::to_string(stamp) + " ";
        plan.data.push_back(textBytes(text));
        plan.tails.push_back(textBytes(name));
    }
    return plan.build();
}

Bytes scriptDatFile(int entries, uint32_t esz) {
    SaveFlexPlan plan;
    plan.esz = esz;
    plan.data.resize(size_t(entries));
    // The explicit length of 17 keeps the closing NUL, at which the string constructor would stop
    // otherwise.
    if (entries > 0) plan.data[0] = textBytes(std::string("Defines=1F Id=QV\0", 17));
    if (entries > 1) plan.data[1] = Bytes(70, 0x11);
    if (entries > 3) {
        Bytes sizes(200, 0);
        putLE16(sizes, 0, 4);  // slot 0 has a 4-byte part a
        plan.data[3] = sizes;
    }
    // Entries 6 and 7 are filled as a pair: with exactly 7 entries, entry 6 stays empty. Entries
    // 10 and 11 below work the same way.
    if (entries > 7) {
        plan.data[6] = Bytes(64, 0);
        putLE16(plan.data[6], 0, 1);  // one object of class number 0
        plan.data[7] = Bytes(400, 0);
        putLE16(plan.data[7], 0, 0x1234);  // slot 0's name pointer
        putLE16(plan.data[7], 2, 0x0010);
    }
    if (entries > 11) {
        plan.data[10] = {1, 2, 3, 4};
        plan.data[11] = {9, 9};
    }
    return plan.build();
}

Bytes saveLevelFile(const std::vector<SaveLevelChunk>& chunks, const std::string& formType) {
    Bytes body = textBytes(formType);
    for (const auto& chunk : chunks) {
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        appendBE32(body, uint32_t(chunk.data.size()));
        body.insert(body.end(), chunk.data.begin(), chunk.data.end());
        // The pad byte keeps the next chunk at an even offset. The chunk's own size leaves it out,
        // but the FORM size includes it: 13 bytes of data are recorded as 13 and take 8 + 13 + 1 =
        // 22 bytes of the body.
        if (chunk.data.size() % 2) body.push_back(0);
    }
    Bytes out = textBytes("FORM");
    appendBE32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// VERS appears twice, with different data, so a reader that keys chunks by id alone would lose
// one.
std::vector<SaveLevelChunk> sampleLevelChunks() {
    Bytes door = textBytes("DOOR");
    door.resize(13, 0);  // odd: a pad byte follows
    Bytes cam = textBytes("NINECHARS");  // no NUL inside its first nine bytes
    cam.push_back(7);
    return {{"VERS", {0, 1}}, {"ITEM", door}, {"CAMR", cam}, {"VERS", {2}}};
}

// Writes a complete sample save and returns the bytes under the names used on disk. In `renames` a
// name maps to its new name, or to an empty string to leave that file out. Files already in the
// folder under other names stay there.
std::map<std::string, Bytes> writeSaveFolder(const std::filesystem::path& folder,
                                             const std::map<std::string, std::string>& renames) {
    std::map<std::string, Bytes> files;
    files["MISC.DAT"] = MiscPlan{}.build();
    files["SCRIPT.DAT"] = scriptDatFile();
    // The key "B,C" holds a comma itself, giving "B,C,-7 ", so only the last comma separates key
    // and number.
    files["LISTS.FLX"] = listsFile({{"DOORS", {{"HALL", 5}, {"B,C", -7}}}, {"EMPTY", {}}});
    files["VARS.DEF"] = defFile("VARS", {{"_GOLD", 12}, {"_KEY", -1}}, "saved\r\n");
    files["SOUNDS.DEF"] = defFile("SOUNDS", {});
    files["HALL.IFF"] = saveLevelFile(sampleLevelChunks());
    files["CELLAR.IFF"] = saveLevelFile({{"ITEM", textBytes("ROPE")}});
    // Must come before the writes, since opening a file for output does not create its folder.
    std::filesystem::create_directories(folder);
    std::map<std::string, Bytes> written;
    for (const auto& [name, bytes] : files) {
        const auto renamed = renames.find(name);
        const std::string onDisk = renamed == renames.end() ? name : renamed->second;
        if (onDisk.empty()) continue;  // left out
        writeBytes(folder / onDisk, bytes);
        written[onDisk] = bytes;
    }
    return written;
}

}  // namespace quorvane::test
