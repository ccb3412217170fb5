// ObjRec: a typed view over one object record of a level file — a figure (FIGR), the
// player figure (PLAY) or an item (ITEM). The record's length is checked against its
// layout once, when the view is made; the offsets of the variable-length figure tail
// are worked out then and kept in `t`. Fields are read and written in place,
// little-endian; every byte no accessor interprets is carried unchanged, so a record
// read from a level file and written back differs only in the fields that were set.
//
// Layout: a common head of 191 bytes (an ITEM record is exactly that); FIGR and PLAY
// records go on with a figure tail whose later offsets depend on two counts inside the
// record (the in-trigger list length L at 242 and the number of view cameras N at
// L + 275), framed by four section markers F9 75; a PLAY record ends with eight bytes
// more than a FIGR record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

class ObjRec {
public:
    // Flag bits of byte 21.
    static constexpr int64_t flagGravity = 1;
    static constexpr int64_t flagCollisions = 2;
    static constexpr int64_t flagHidden = 4;
    static constexpr int64_t flagInvulnerable = 8;
    static constexpr int64_t flagBouncy = 16;
    static constexpr int64_t flagCombat = 64;
    static constexpr int64_t flag80 = 128;

    // Length of the common head, and of an ITEM record.
    static constexpr int64_t headSize = 191;
    // The value of the four section markers of the figure tail.
    static constexpr uint16_t marker = 0x75F9;

    struct Avoid {
        int64_t waypoint = 0;  // object id
        int64_t radius = 0;

        bool operator==(const Avoid&) const = default;
    };

    // The record tags it understands: FIGR, ITEM, PLAY.
    static const std::set<std::string>& tags();

    // Throws FormatError "<tag> record of <length> bytes does not match the decoded
    // layout" when the bytes do not fit the tag's layout. Every tag but ITEM is laid out
    // as a figure; only PLAY carries the eight extra bytes.
    ObjRec(std::string tag, Bytes raw);

    std::string tag;
    Bytes buf;
    // Named offsets of the figure tail; empty for ITEM.
    std::map<std::string, int64_t> t;

    const Bytes& encode() const { return buf; }

    // Head, for every record. A value that would lie past the end of `buf` reads as 0
    // (or empty text).
    std::string name() const;  // bytes 0 to 8: type name
    std::string hand() const;  // bytes 24 to 32: the holder's slot
    std::string inst() const;  // bytes 33 to 57: instance name
    std::array<int64_t, 3> pos() const;
    void setPos(const std::vector<int64_t>& values);  // the first three (or fewer) given
    int64_t flags() const;
    void setFlags(int64_t value);
    int64_t holder() const;
    void setHolder(int64_t value);  // low 16 bits
    std::array<int64_t, 3> velocity() const;
    void setVelocity(const std::vector<int64_t>& values);
    std::array<int64_t, 10> locals() const;
    void setLocals(const std::vector<int64_t>& values);  // the given ones, then zeros: ten
    int64_t hp() const;  // the first local
    // Orientation matrix, row by row, 256 = 1.0.
    std::array<std::array<int64_t, 3>, 3> matrix() const;
    // Facing in degrees, from the matrix's second row.
    double heading() const;
    // Writes the rotation about z by `degrees` into the matrix, each entry rounded to
    // the nearest integer with halves to even. A heading that is not a finite number is
    // taken as 0.
    void setHeading(double degrees);

    // Figure tail, for FIGR and PLAY records; 0 (or empty) for an ITEM record.
    int64_t enemy() const;
    void setEnemy(int64_t value);
    int64_t motionTask() const;
    void setMotionTask(int64_t value);
    int64_t aiTask() const;
    void setAITask(int64_t value);
    int64_t aiOff() const;  // signed 16-bit
    void setAIOff(int64_t value);
    int64_t zCap() const;  // signed 32-bit
    void setZCap(int64_t value);
    int64_t foot() const;  // signed 32-bit
    void setFoot(int64_t value);
    bool teeter() const;
    void setTeeter(bool value);
    std::string motion() const;
    // The text's first 24 characters and a zero byte over the field's start; the bytes
    // behind that zero keep their values.
    void setMotion(const std::string& text);
    // Upper-cased when made only of ASCII letters, digits and underscores; else empty.
    std::string aiName() const;
    void setAIName(const std::string& text);
    Bytes inTrig() const;
    // Replaces the in-trigger bytes only when the list has exactly L bytes.
    void setInTrig(const Bytes& values);
    std::vector<std::string> viewCams() const;
    std::vector<Avoid> avoid() const;
    // Keeps the first eight pairs, stores their count and rewrites all eight slots.
    void setAvoid(const std::vector<Avoid>& pairs);

    // PLAY records only.
    int64_t hookTask() const;
    void setHookTask(int64_t value);
    int64_t playerClock() const;
    int64_t playerTarget() const;

    bool operator==(const ObjRec&) const = default;

private:
    // The layout walk: the tail's named offsets, or none when the bytes do not fit.
    static std::optional<std::map<std::string, int64_t>> parseTail(const std::string& tag, ByteView bytes);
    // The u16 at the named tail offset plus twice `index`; 0 when it cannot be read.
    int64_t u16(const std::string& key, int64_t index = 0) const;

    // Little-endian field reads and writes; a read past the end gives 0 and a write
    // past the end changes nothing.
    int64_t field(int64_t offset, int width, bool isSigned) const;
    void putField(int64_t offset, int width, int64_t value);
    std::optional<int64_t> offset(const std::string& key) const;
    void putText(int64_t offset, const std::string& text);
};

}  // namespace quorvane
