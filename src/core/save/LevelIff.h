// LevelIff: a level file of a save, an IFF FORM of the level's data and object
// records, read chunk by chunk without interpreting the chunks and written back in
// the same form: pad bytes as they were, bytes after the FORM, and the form of a file
// whose last pad byte is missing (the FORM size counts it, the file lacks it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/save/ObjRec.h"

namespace quorvane {

struct LevelIff {
    struct Chunk {
        std::string id;  // 4 Latin-1 characters
        Bytes data;
        Bytes pad;  // the byte after odd-length data, or nothing

        bool operator==(const Chunk&) const = default;
    };

    struct Object {
        std::string tag;   // the chunk id
        std::string name;  // the first 9 data bytes up to the first NUL
        Bytes raw;         // the chunk's data

        bool operator==(const Object&) const = default;
    };

    struct Record {
        Object object;
        std::optional<ObjRec> rec;  // for FIGR, ITEM and PLAY
    };

    Bytes formType;  // the 4 bytes at 8 (fewer only in a file shorter than 12 bytes)
    std::vector<Chunk> chunks;
    Bytes trailer;          // bytes after the FORM
    bool shortPad = false;  // the file is one byte shorter than the FORM size says

    bool operator==(const LevelIff&) const = default;

    // Throws FormatError "not an IFF FORM", "malformed IFF chunk sizes" or the byte
    // reader's bounds message.
    static LevelIff parse(ByteView bytes);
    // The file's bytes; a chunk whose odd data had no pad byte (its file was cut short)
    // gets a zero pad byte, so every file written reads back.
    Bytes encode() const;
    // The chunks other than "VERS", in file order.
    std::vector<Object> objects() const;
    // Each object with its record view when its tag is a record tag; throws the
    // FormatError of the first record that does not fit its layout.
    std::vector<Record> records() const;
};

}  // namespace quorvane
