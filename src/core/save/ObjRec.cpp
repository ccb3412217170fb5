// ObjRec: the layout check and the field accessors of level object records.
#include "core/save/ObjRec.h"

#include <algorithm>
#include <cmath>

#include "core/formats/FormatError.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// Checks an object record against its layout once, then reads and writes its fields in place. The
// constructor runs parseTail for records with a figure tail and stores the resulting offsets in t;
// the tail accessors look their offset up there, while head accessors use the fixed positions
// below. Both kinds go through field, putField and the text helpers on buf. No method changes the
// length of buf, the two layout counts or t after construction, and code that alters buf directly
// must keep to that too, or the offsets no longer match the bytes.
constexpr int64_t posAt = 9;
constexpr int64_t flagsAt = 21;
constexpr int64_t holderAt = 22;
constexpr int64_t handAt = 24;
constexpr int64_t instAt = 33;
constexpr int64_t velocityAt = 58;
constexpr int64_t localsAt = 106;
constexpr int64_t matrixAt = 147;
constexpr int64_t nameWidth = 25;  // motion and AI name fields

// Plain range tests keep the answer independent of the C locale and turn away Latin-1 letters such
// as accented ones.
bool isNameCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

// Built on first use, so it is ready even for callers that run during static initialisation.
const std::set<std::string>& ObjRec::tags() {
    static const std::set<std::string> all{"FIGR", "ITEM", "PLAY"};
    return all;
}

// The parameter tag hides the member and has been moved from by the time the body runs, so the
// body must say this->tag.
ObjRec::ObjRec(std::string tag, Bytes raw) : tag(std::move(tag)), buf(std::move(raw)) {
    const auto size = int64_t(buf.size());
    bool fits = size >= headSize;
    if (fits && this->tag == "ITEM") {
        fits = size == headSize;
    } else if (fits) {
        std::optional<std::map<std::string, int64_t>> tail = parseTail(this->tag, buf);
        fits = tail.has_value();
        if (tail) t = std::move(*tail);
    }
    if (!fits) {
        throw FormatError(this->tag + " record of " + std::to_string(size) + " bytes does not match the decoded layout");
    }
}

// Walks the tail front to back, since each count decides where the next part lies. With L = 10 and
// N = 2 the third marker is at 254, the camera count at 285, the camera names at 287, y at 287 +
// 18 = 305 and the last marker at 361; a FIGR record must then be 384 bytes long and a PLAY record
// 392.
std::optional<std::map<std::string, int64_t>> ObjRec::parseTail(const std::string& tag, ByteView b) {
    const auto size = int64_t(b.size());
    // Each read is checked first; the counts are 16-bit, so no offset can overflow.
    const auto readable = [&](int64_t at) { return at >= 0 && at + 2 <= size; };
    // The member function u16 hides the free one of the same name, hence the qualified call.
    const auto markerAt = [&](int64_t at) { return readable(at) && quorvane::u16(b, at) == marker; };
    std::map<std::string, int64_t> table;
    if (!markerAt(191)) return std::nullopt;
    table["type2"] = 193;
    table["enemy"] = 202;
    table["motion_task"] = 204;
    table["ai_task"] = 206;
    table["task3"] = 208;
    if (!markerAt(210)) return std::nullopt;
    table["b141"] = 212;
    table["b146"] = 213;
    table["motion"] = 217;
    table["L"] = 242;
    if (!readable(242)) return std::nullopt;
    const int64_t l = quorvane::u16(b, 242);
    table["intrig"] = 244;
    if (!markerAt(l + 244)) return std::nullopt;
    table["name2"] = l + 246;
    table["b14e"] = l + 271;
    table["ncams"] = l + 275;
    if (!readable(l + 275)) return std::nullopt;
    const int64_t n = quorvane::u16(b, l + 275);
    const int64_t y = l + 277 + 9 * n;
    table["cams"] = l + 277;
    table["u229"] = y;
    table["navoid"] = y + 2;
    if (!readable(y + 2)) return std::nullopt;
    const int64_t avoidCount = quorvane::u16(b, y + 2);
    table["avoid"] = y + 4;
    table["s88"] = y + 36;
    if (!markerAt(y + 56)) return std::nullopt;
    table["t21"] = y + 58;
    int64_t end = y + 79;
    if (tag == "PLAY") {
        table["play"] = y + 79;
        end = y + 87;
    }
    // The avoid block has eight slots of 4 bytes, from y + 4 up to s88 at y + 36, so a count of
    // nine or more cannot be right. The length must match exactly; extra bytes are refused as
    // well.
    if (avoidCount >= 9 || end != size) return std::nullopt;
    return table;
}

// The sign choice applies to widths 2 and 4 only; a single byte is read unsigned.
int64_t ObjRec::field(int64_t at, int width, bool isSigned) const {
    if (at < 0 || at + width > int64_t(buf.size())) return 0;
    switch (width) {
        case 1: return u8(buf, at);
        case 2: return isSigned ? int64_t(s16(buf, at)) : int64_t(quorvane::u16(buf, at));
        default: return isSigned ? int64_t(s32(buf, at)) : int64_t(u32(buf, at));
    }
}

// Stores the low bytes of the two's complement value, lowest first: -2 in two bytes becomes FE FF,
// and 300 in one byte becomes 44. A field that would only partly fit is not written at all.
void ObjRec::putField(int64_t at, int width, int64_t value) {
    if (at < 0 || at + width > int64_t(buf.size())) return;
    const auto bits = uint64_t(value);
    for (int i = 0; i < width; ++i) buf[size_t(at + i)] = uint8_t(bits >> (8 * i));
}

// Having no offset is a normal answer: an ITEM record has none, and a FIGR record lacks "play".
// The getters turn it into 0 or empty and the setters into no change.
std::optional<int64_t> ObjRec::offset(const std::string& key) const {
    const auto found = t.find(key);
    if (found == t.end()) return std::nullopt;
    return found->second;
}

int64_t ObjRec::u16(const std::string& key, int64_t index) const {
    const std::optional<int64_t> at = offset(key);
    return at ? field(*at + 2 * index, 2, false) : 0;
}

void ObjRec::putText(int64_t at, const std::string& text) {
    Bytes bytes = latin1Bytes(text);
    // Leaves room for the closing zero inside the 25-byte field, so a long text cannot run into
    // the field behind it.
    if (bytes.size() > size_t(nameWidth - 1)) bytes.resize(size_t(nameWidth - 1));
    bytes.push_back(0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (at + int64_t(i) < int64_t(buf.size())) buf[size_t(at) + i] = bytes[i];
    }
}

// --- Head ---

std::string ObjRec::name() const { return cString(buf, 0, 9); }
std::string ObjRec::hand() const { return cString(buf, handAt, handAt + 9); }
std::string ObjRec::inst() const { return cString(buf, instAt, instAt + 25); }

std::array<int64_t, 3> ObjRec::pos() const {
    return {field(posAt, 4, true), field(posAt + 4, 4, true), field(posAt + 8, 4, true)};
}

// Coordinates that are not given keep their old value, unlike in setLocals, which zeroes the
// missing ones.
void ObjRec::setPos(const std::vector<int64_t>& values) {
    for (size_t i = 0; i < values.size() && i < 3; ++i) putField(posAt + 4 * int64_t(i), 4, values[i]);
}

int64_t ObjRec::flags() const { return field(flagsAt, 1, false); }
void ObjRec::setFlags(int64_t value) { putField(flagsAt, 1, value); }
int64_t ObjRec::holder() const { return field(holderAt, 2, false); }
void ObjRec::setHolder(int64_t value) { putField(holderAt, 2, value); }

std::array<int64_t, 3> ObjRec::velocity() const {
    return {field(velocityAt, 4, true), field(velocityAt + 4, 4, true), field(velocityAt + 8, 4, true)};
}

void ObjRec::setVelocity(const std::vector<int64_t>& values) {
    for (size_t i = 0; i < values.size() && i < 3; ++i) putField(velocityAt + 4 * int64_t(i), 4, values[i]);
}

std::array<int64_t, 10> ObjRec::locals() const {
    std::array<int64_t, 10> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = field(localsAt + 4 * int64_t(i), 4, true);
    return out;
}

// To change only the first local, which hp() reads, pass all ten values from locals() with that
// one replaced; a shorter list clears the rest.
void ObjRec::setLocals(const std::vector<int64_t>& values) {
    for (size_t i = 0; i < 10; ++i) putField(localsAt + 4 * int64_t(i), 4, i < values.size() ? values[i] : 0);
}

int64_t ObjRec::hp() const { return field(localsAt, 4, true); }

std::array<std::array<int64_t, 3>, 3> ObjRec::matrix() const {
    std::array<std::array<int64_t, 3>, 3> m{};
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) m[r][c] = field(matrixAt + 4 * int64_t(3 * r + c), 4, true);
    }
    return m;
}

// The second row holds sine and cosine on the same scale, which cancels out in atan2. The result
// lies between -180 and 180, so a heading set as 270 reads back as -90.
double ObjRec::heading() const {
    const auto m = matrix();
    return std::atan2(double(m[1][0]), double(m[1][1])) * 57.29577951308232;
}

void ObjRec::setHeading(double degrees) {
    // Converting a NaN to an integer further down would be undefined behaviour.
    if (!std::isfinite(degrees)) degrees = 0;
    const double d = degrees * 0.017453292519943295;
    // The default rounding mode rounds halves to even.
    const auto c = int64_t(std::nearbyint(std::cos(d) * 256));
    // Whole steps of 1/256 make small angles coarse: 1 degree stores s = 4 and c = 256, which
    // heading() reads as about 0.9.
    const auto s = int64_t(std::nearbyint(std::sin(d) * 256));
    // All nine entries are replaced, so any tilt the old matrix held is lost. For 90 degrees the
    // rows are 0 -256 0, 256 0 0 and 0 0 256.
    const int64_t rows[9] = {c, -s, 0, s, c, 0, 0, 0, 256};
    for (int64_t i = 0; i < 9; ++i) putField(matrixAt + 4 * i, 4, rows[i]);
}

// --- Figure tail ---

int64_t ObjRec::enemy() const { return u16("enemy"); }
void ObjRec::setEnemy(int64_t value) {
    if (const auto at = offset("enemy")) putField(*at, 2, value);
}
int64_t ObjRec::motionTask() const { return u16("motion_task"); }
void ObjRec::setMotionTask(int64_t value) {
    if (const auto at = offset("motion_task")) putField(*at, 2, value);
}
int64_t ObjRec::aiTask() const { return u16("ai_task"); }
void ObjRec::setAITask(int64_t value) {
    if (const auto at = offset("ai_task")) putField(*at, 2, value);
}

// Reads through field because the u16 helper is unsigned: the bytes FF FF must give -1 here, not
// 65535.
int64_t ObjRec::aiOff() const {
    const auto at = offset("u229");
    return at ? field(*at, 2, true) : 0;
}
void ObjRec::setAIOff(int64_t value) {
    if (const auto at = offset("u229")) putField(*at, 2, value);
}

int64_t ObjRec::zCap() const {
    const auto at = offset("b14e");
    return at ? field(*at, 4, true) : 0;
}
void ObjRec::setZCap(int64_t value) {
    if (const auto at = offset("b14e")) putField(*at, 4, value);
}

int64_t ObjRec::foot() const {
    const auto at = offset("s88");
    return at ? field(*at, 4, true) : 0;
}
void ObjRec::setFoot(int64_t value) {
    if (const auto at = offset("s88")) putField(*at, 4, value);
}

bool ObjRec::teeter() const {
    const auto at = offset("b146");
    return at && field(*at, 1, false) != 0;
}
// The four bytes written are 213 to 216, ending just before the motion name at 217.
void ObjRec::setTeeter(bool value) {
    if (const auto at = offset("b146")) putField(*at, 4, value ? 1 : 0);
}

std::string ObjRec::motion() const {
    const auto at = offset("motion");
    return at ? cString(buf, *at, *at + nameWidth) : std::string();
}
void ObjRec::setMotion(const std::string& text) {
    if (const auto at = offset("motion")) putText(*at, text);
}

std::string ObjRec::aiName() const {
    const auto at = offset("name2");
    if (!at) return std::string();
    const std::string text = cString(buf, *at, *at + nameWidth);
    // One character outside the allowed set rejects the whole name, so leftover bytes in the field
    // do not pass for a name.
    if (text.empty() || !std::all_of(text.begin(), text.end(), isNameCharacter)) return std::string();
    return pyUpper(text);
}
void ObjRec::setAIName(const std::string& text) {
    if (const auto at = offset("name2")) putText(*at, text);
}

Bytes ObjRec::inTrig() const {
    const auto at = offset("intrig");
    if (!at) return {};
    return slice(buf, *at, *at + u16("L"));
}
void ObjRec::setInTrig(const Bytes& values) {
    const auto at = offset("intrig");
    // The list must keep its length because every offset behind it was worked out from L; a
    // different size would also copy over the marker that follows or leave old bytes at the end.
    if (!at || int64_t(values.size()) != u16("L")) return;
    std::copy(values.begin(), values.end(), buf.begin() + *at);
}

// Names sit 9 bytes apart, and one that fills its slot has no NUL, so each read stops at the
// slot's end.
std::vector<std::string> ObjRec::viewCams() const {
    std::vector<std::string> names;
    const auto at = offset("cams");
    if (!at) return names;
    const int64_t count = u16("ncams");
    for (int64_t i = 0; i < count; ++i) names.push_back(cString(buf, *at + 9 * i, *at + 9 * i + 9));
    return names;
}

std::vector<ObjRec::Avoid> ObjRec::avoid() const {
    std::vector<Avoid> pairs;
    const int64_t count = u16("navoid");
    // Waypoint and radius alternate as 16-bit values: pair 1 is read at indexes 2 and 3, which are
    // bytes 4 and 6 of the block.
    for (int64_t i = 0; i < count && i < 8; ++i) pairs.push_back(Avoid{u16("avoid", 2 * i), u16("avoid", 2 * i + 1)});
    return pairs;
}

void ObjRec::setAvoid(const std::vector<Avoid>& pairs) {
    const auto countAt = offset("navoid");
    const auto at = offset("avoid");
    if (!countAt || !at) return;
    const size_t count = std::min<size_t>(pairs.size(), 8);
    putField(*countAt, 2, int64_t(count));
    for (size_t i = 0; i < 8; ++i) {
        // Slots behind the last given pair are zeroed, so no old waypoint stays in the record
        // after the list gets shorter.
        const Avoid pair = i < count ? pairs[i] : Avoid{};
        putField(*at + 4 * int64_t(i), 2, pair.waypoint);
        putField(*at + 4 * int64_t(i) + 2, 2, pair.radius);
    }
}

// --- Player record ---

int64_t ObjRec::hookTask() const { return u16("play"); }
void ObjRec::setHookTask(int64_t value) {
    if (const auto at = offset("play")) putField(*at, 2, value);
}
// The eight player bytes are the hook task (2), this unsigned clock (4) and the target (2), hence
// the steps of 2 and 6 from "play".
int64_t ObjRec::playerClock() const {
    const auto at = offset("play");
    return at ? field(*at + 2, 4, false) : 0;
}
int64_t ObjRec::playerTarget() const {
    const auto at = offset("play");
    return at ? field(*at + 6, 2, false) : 0;
}

}  // namespace quorvane
