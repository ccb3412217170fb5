// SaveWrite, object records: templates found in the DOS game's level files, new records
// made from them, and figure and item records patched from the world's state. Every
// record goes through ObjRec's layout check where its tail is touched, so a record the
// engine does not understand is refused rather than written wrong.
#include "core/save/SaveWrite.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/save/ObjRec.h"
#include "core/save/SaveBytes.h"
#include "core/text/Text.h"

namespace quorvane::SaveWrite {

namespace {

constexpr int64_t typeAt = 0;
constexpr int64_t typeWidth = 9;
constexpr int64_t instAt = 33;
constexpr int64_t instWidth = 25;
constexpr int64_t posAt = 9;
constexpr int64_t flagsAt = 21;
constexpr int64_t holderAt = 22;
constexpr int64_t handAt = 24;
constexpr int64_t handWidth = 9;
constexpr int64_t localsAt = 106;
constexpr int64_t matrixAt = 147;
constexpr int64_t inTrigCountAt = 242;
constexpr int64_t camWidth = 9;
constexpr size_t nameWidth = 25;
constexpr int64_t keptFlags = 0xA0;

// The first `count` characters of the text as bytes, padded with NULs to `width`.
Bytes textField(const std::string& text, size_t count, size_t width) {
    return padded(padded(latin1Bytes(text), count), width);
}

void overwrite(Bytes& record, int64_t at, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size() && size_t(at) + i < record.size(); ++i) record[size_t(at) + i] = bytes[i];
}

// A little-endian field written only where the record has room for it.
void putIn(Bytes& record, int64_t at, int64_t value, int width) {
    if (at >= 0 && at + width <= int64_t(record.size())) putLE(record, size_t(at), value, width);
}

// A name field of the figure tail (motion, AI name) holding exactly the text: its first
// 24 characters, then NULs to the field's end. Nothing of the name the field held
// before stays behind the new one, so the bytes written depend on the name alone and
// not on which save the record came through.
void putName(ObjRec& rec, const std::string& key, const std::string& text) {
    const auto at = rec.t.find(key);
    if (at == rec.t.end()) return;
    overwrite(rec.buf, at->second, textField(text, nameWidth - 1, nameWidth));
}

int64_t s32At(const Bytes& record, int64_t at) {
    return at + 4 <= int64_t(record.size()) ? int64_t(s32(record, at)) : 0;
}

// The level files of a folder with their paths, in file-name order.
std::vector<std::pair<std::filesystem::path, LevelIff>> levelFiles(const std::filesystem::path& folder) {
    auto listed = listDirectory(folder);
    if (!listed) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot list " + folder.string());
    }
    std::vector<std::string> names = std::move(*listed);
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::filesystem::path, LevelIff>> files;
    for (const auto& name : names) {
        const std::string upper = pyUpper(name);
        if (upper.size() < 4 || upper.compare(upper.size() - 4, 4, ".IFF") != 0) continue;
        files.emplace_back(folder / name, LevelIff::parse(readWholeFile(folder / name)));
    }
    return files;
}

// The template as found, once it fits the figure layout: a new figure is made by
// resizing it, and a record that does not fit is damage in the file it came from,
// which the message names.
Bytes checkedTemplate(const std::filesystem::path& file, const Bytes& record) {
    try {
        (void)ObjRec("FIGR", record);
    } catch (const FormatError& error) {
        throw FormatError(file.string() + ": " + recName("FIGR", record) + ": " + error.what());
    }
    return record;
}

std::vector<int64_t> rounded(const std::array<double, 3>& values) {
    return {roundHalfEven(values[0]), roundHalfEven(values[1]), roundHalfEven(values[2])};
}

}  // namespace

int64_t roundHalfEven(double value) {
    if (!std::isfinite(value)) return 0;
    const double r = std::nearbyint(value);
    if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

std::optional<Bytes> figureTemplate(const std::filesystem::path& folder, const std::string& kind) {
    const std::string wanted = pyUpper(kind);
    std::optional<std::pair<std::filesystem::path, Bytes>> first;
    for (const auto& [path, file] : levelFiles(folder)) {
        for (const auto& chunk : file.chunks) {
            if (chunk.id != "FIGR") continue;
            if (pyUpper(cString(chunk.data, 0, int64_t(chunk.data.size()))) == wanted) {
                return checkedTemplate(path, chunk.data);
            }
            if (!first) first.emplace(path, chunk.data);
        }
    }
    if (!first) return std::nullopt;
    return checkedTemplate(first->first, first->second);
}

std::optional<Bytes> itemTemplate(const std::filesystem::path& folder) {
    for (const auto& [path, file] : levelFiles(folder)) {
        for (const auto& chunk : file.chunks) {
            if (chunk.id == "ITEM" && int64_t(chunk.data.size()) == ObjRec::headSize) return chunk.data;
        }
    }
    return std::nullopt;
}

Bytes fixed(const std::string& typeName, ByteView record, const std::string& instanceName) {
    Bytes out(record.begin(), record.end());
    overwrite(out, typeAt, textField(pyUpper(typeName), 8, typeWidth));
    overwrite(out, instAt, textField(pyUpper(instanceName), 24, instWidth));
    return out;
}

Bytes resizeInTrig(ByteView record, const std::string& tag, int64_t triggers) {
    const ObjRec rec(tag, Bytes(record.begin(), record.end()));
    const int64_t oldCount = u16(record, inTrigCountAt);
    const int64_t count = std::clamp<int64_t>(triggers, 0, 0xFFFF);
    Bytes out(record.begin(), record.begin() + inTrigCountAt);
    const Bytes countBytes = le(count, 2);
    out.insert(out.end(), countBytes.begin(), countBytes.end());
    out.insert(out.end(), size_t(count), 0);
    out.insert(out.end(), record.begin() + inTrigCountAt + 2 + oldCount, record.end());
    return ObjRec(tag, std::move(out)).buf;
}

Bytes playerRecord(ByteView record, int64_t triggers) { return resizeInTrig(record, "PLAY", triggers); }

Bytes newItemRecord(ByteView templateRecord, const std::string& name, const std::string& kind,
                    const std::vector<int64_t>& locals) {
    Bytes out(templateRecord.begin(), templateRecord.end());
    overwrite(out, typeAt, textField(pyUpper(kind), 8, typeWidth));
    overwrite(out, instAt, textField(pyUpper(name), 24, instWidth));
    putIn(out, flagsAt, 0, 1);
    putIn(out, holderAt, 0, 2);
    overwrite(out, handAt, Bytes(size_t(handWidth), 0));
    for (int64_t k = 0; k < 10; ++k) {
        putIn(out, localsAt + 4 * k, size_t(k) < locals.size() ? locals[size_t(k)] : 0, 4);
    }
    return out;
}

Bytes patchFigure(const std::string& tag, ByteView record, const FigureState& state,
                  const std::map<std::string, int64_t>& oids) {
    ObjRec rec(tag, Bytes(record.begin(), record.end()));

    if (tag == "FIGR" && state.viewCams) {
        std::vector<std::string> current;
        for (const auto& name : rec.viewCams()) current.push_back(pyUpper(name));
        if (*state.viewCams != current) {
            const int64_t countAt = rec.t.at("ncams");
            const int64_t oldEnd = rec.t.at("cams") + camWidth * int64_t(current.size());
            Bytes out(rec.buf.begin(), rec.buf.begin() + countAt);
            const Bytes countBytes = le(int64_t(state.viewCams->size()), 2);
            out.insert(out.end(), countBytes.begin(), countBytes.end());
            for (const auto& name : *state.viewCams) {
                const Bytes field = textField(name, 8, camWidth);
                out.insert(out.end(), field.begin(), field.end());
            }
            out.insert(out.end(), rec.buf.begin() + oldEnd, rec.buf.end());
            rec = ObjRec(tag, std::move(out));
        }
    }
    if (!state.ai.empty()) putName(rec, "name2", state.ai);
    rec.setPos(rounded(state.pos));
    if (state.vel) rec.setVelocity(*state.vel);
    rec.setHeading(state.heading);
    rec.setFlags((rec.flags() & keptFlags) | state.flags);
    rec.setLocals(state.locals);
    putName(rec, "motion", state.motion);
    const auto enemy = state.enemy.empty() ? oids.end() : oids.find(state.enemy);
    rec.setEnemy(enemy == oids.end() ? 0 : enemy->second);
    rec.setMotionTask(state.motionSlot);
    rec.setAITask(state.aiSlot);
    if (state.teeter) rec.setTeeter(*state.teeter);
    if (state.zCap) rec.setZCap(*state.zCap);
    if (state.foot) rec.setFoot(*state.foot);
    if (state.avoid) {
        std::vector<ObjRec::Avoid> pairs;
        for (const auto& [name, radius] : *state.avoid) {
            const auto found = oids.find(name);
            if (found != oids.end()) pairs.push_back({found->second, radius});
        }
        rec.setAvoid(pairs);
    }
    if (tag == "PLAY" && state.hookSlot) rec.setHookTask(*state.hookSlot);
    rec.setAIOff(state.hold);
    if (state.inTrig) rec.setInTrig(*state.inTrig);
    return rec.buf;
}

Bytes patchItem(ByteView record, const ItemState& state, const std::map<std::string, int64_t>& oids) {
    Bytes out(record.begin(), record.end());
    int64_t holder = 0;
    std::string hand;
    if (state.owner) {
        const auto found = oids.find(*state.owner);
        if (oids.empty() || found == oids.end()) return out;
        holder = found->second;
        if (state.slot && *state.slot != "INVENTORY") hand = fromCodePoints(codePoints(*state.slot).substr(0, 8));
    } else {
        if (state.pos) {
            const auto pos = rounded(*state.pos);
            for (int64_t k = 0; k < 3; ++k) {
                if (s32At(out, posAt + 4 * k) != int64_t(int32_t(pos[size_t(k)]))) {
                    putIn(out, posAt, pos[0], 4);
                    putIn(out, posAt + 4, pos[1], 4);
                    putIn(out, posAt + 8, pos[2], 4);
                    break;
                }
            }
        }
        if (state.matrix) {
            std::vector<int64_t> values;
            for (const auto& row : *state.matrix) {
                for (double v : row) values.push_back(roundHalfEven(v * 256));
            }
            std::vector<int64_t> current;
            for (int64_t k = 0; k < 9; ++k) current.push_back(s32At(out, matrixAt + 4 * k));
            if (values != current) {
                // Nine values fill the matrix; more would run into the bytes behind it.
                for (size_t k = 0; k < values.size() && k < 9; ++k) putIn(out, matrixAt + 4 * int64_t(k), values[k], 4);
            }
        }
    }
    if (holderAt + 2 <= int64_t(out.size()) && int64_t(u16(out, holderAt)) != holder) putIn(out, holderAt, holder, 2);
    if (cString(out, handAt, handAt + handWidth) != hand) overwrite(out, handAt, textField(hand, 9, handWidth));
    return out;
}

}  // namespace quorvane::SaveWrite
