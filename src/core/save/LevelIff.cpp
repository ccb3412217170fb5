// LevelIff: reading and writing the level files of a save.
#include "core/save/LevelIff.h"

#include "core/formats/FormatError.h"
#include "core/save/SaveBytes.h"
#include "core/text/Text.h"

namespace quorvane {

// Splits an IFF FORM into chunks and joins chunks back into one. parse walks the chunk headers by
// their sizes, while encode works out new sizes from the data now held and relies on shortPad, the
// pad bytes and the trailer for what sizes alone cannot tell. objects and records hand out copies,
// so a changed record reaches the file only after its bytes are put back into the matching chunk.
LevelIff LevelIff::parse(ByteView bytes) {
    if (bytes.size() < 4 || latin1String(bytes.first(4)) != "FORM") throw FormatError("not an IFF FORM");
    const int64_t length = int64_t(bytes.size());
    const int64_t formEnd = 8 + int64_t(u32be(bytes, 4));
    LevelIff level;
    level.shortPad = length == formEnd - 1;
    const int64_t usableEnd = level.shortPad ? formEnd - 1 : formEnd;
    int64_t at = 12;
    // A rest too short for an 8-byte chunk header ends the walk and then fails the formEnd check.
    while (at + 8 <= usableEnd) {
        Chunk chunk;
        const int64_t size = u32be(bytes, at + 4);
        chunk.id = latin1String(sliceView(bytes, at, at + 4));
        const int64_t dataAt = at + 8;
        chunk.data = slice(bytes, dataAt, dataAt + size);
        chunk.pad = slice(bytes, dataAt + size, dataAt + size + (size & 1));
        level.chunks.push_back(std::move(chunk));
        // The pad byte is counted even where the file lacks it, so the short form still ends on
        // formEnd. With a single 5-byte chunk the FORM size is 18, formEnd is 26 and the file has
        // 25 bytes; at moves from 12 to 20 + 5 + 1 = 26.
        at = dataAt + size + (size & 1);
    }
    if (at != formEnd) throw FormatError("malformed IFF chunk sizes");
    level.formType = slice(bytes, 8, 12);
    level.trailer = slice(bytes, usableEnd, length);
    return level;
}

Bytes LevelIff::encode() const {
    Bytes payload = formType;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& chunk = chunks[i];
        const Bytes id = latin1Bytes(chunk.id);
        const Bytes size = be32(int64_t(chunk.data.size()));
        payload.insert(payload.end(), id.begin(), id.end());
        payload.insert(payload.end(), size.begin(), size.end());
        payload.insert(payload.end(), chunk.data.begin(), chunk.data.end());
        // Every chunk is written whole: odd data gets its pad byte even where the file it
        // was read from was cut short and had none, except the last chunk of the DOS
        // game's own short form, whose FORM size counts the missing byte.
        const bool lastOfShortForm = shortPad && i + 1 == chunks.size();
        if (chunk.data.size() % 2 == 1 && chunk.pad.empty() && !lastOfShortForm) {
            payload.push_back(0);
        } else {
            payload.insert(payload.end(), chunk.pad.begin(), chunk.pad.end());
        }
    }
    Bytes out = {'F', 'O', 'R', 'M'};
    const Bytes size = be32(int64_t(payload.size()) + (shortPad ? 1 : 0));
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

std::vector<LevelIff::Object> LevelIff::objects() const {
    std::vector<Object> out;
    for (const auto& chunk : chunks) {
        // Skipping VERS means an index into this result need not match the index in chunks.
        if (chunk.id == "VERS") continue;
        out.push_back({chunk.id, cString(chunk.data, 0, 9), chunk.data});
    }
    return out;
}

std::vector<LevelIff::Record> LevelIff::records() const {
    std::vector<Record> out;
    for (auto& object : objects()) {
        std::optional<ObjRec> rec;
        // The view copies object.raw, so it must be built before the object is moved away on the
        // next line.
        if (ObjRec::tags().count(object.tag)) rec.emplace(object.tag, object.raw);
        out.push_back({std::move(object), std::move(rec)});
    }
    return out;
}

}  // namespace quorvane
