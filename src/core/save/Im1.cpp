// Im1: packing and unpacking .IM1 save files.
#include "core/save/Im1.h"

#include <algorithm>
#include <system_error>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/save/SaveBytes.h"
#include "core/text/Text.h"

namespace quorvane {

const std::string Im1::comment = "Quorvane ver f1.01 savegame (C) 1994, 1995 Lanthe Studios Inc.";
const std::string Im1::notice = "(C) 1994 Lanthe Studios Inc.";

namespace {

constexpr int64_t nameAt = 5;  // in the tail, after the original size and the flag

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A name used as a file name inside the unpack folder must name a file there and
// nothing else: no separators of either system, no "." or "..".
bool isPlainFileName(const std::string& name) {
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

}  // namespace

Bytes Im1::pack(const SaveFiles& files, const std::optional<Bytes>& thumbnail) {
    size_t longest = 0;
    for (const auto& [name, data] : files) longest = std::max(longest, name.size());
    const auto esz = int64_t(longest) + 14;

    std::vector<SaveFlexEntry> list;
    list.push_back({});
    // One name field reused for every member: a shorter name leaves the end of a
    // longer earlier one behind its NUL, as the DOS game's writer does.
    Bytes nameField(longest + 1, 0);
    for (const auto& [name, data] : files) {
        Bytes name8 = latin1Bytes(name);
        name8.push_back(0);
        std::copy_n(name8.begin(), std::min(name8.size(), nameField.size()), nameField.begin());
        SaveFlexEntry entry;
        entry.data = data;
        entry.tail = le(int64_t(data.size()), 4);
        entry.tail.push_back(0);
        entry.tail.insert(entry.tail.end(), nameField.begin(), nameField.end());
        list.push_back(std::move(entry));
    }

    const bool withThumbnail = thumbnail && !thumbnail->empty();
    SaveFlex flex = SaveFlex::make(textBytes(withThumbnail ? comment : notice), esz, std::move(list));
    std::vector<int64_t> order;
    if (withThumbnail) {
        flex.entries[0].data = *thumbnail;
        order.push_back(0);
    }
    for (int64_t i = 1; i < int64_t(flex.entries.size()); ++i) order.push_back(i);
    if (!order.empty()) flex.order = std::move(order);
    return flex.encode();
}

Bytes Im1::pack(const std::filesystem::path& directory, const std::optional<Bytes>& thumbnail) {
    const auto names = listDirectory(directory);
    if (!names) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot list " + directory.string());
    }
    SaveFiles files;
    for (const auto& name : *names) {
        const auto path = directory / name;
        if (std::filesystem::is_directory(path)) continue;
        files[name] = readWholeFile(path);
    }
    return pack(files, thumbnail);
}

Im1::Entries Im1::entries(ByteView bytes) {
    Entries out;
    out.flex = SaveFlex::parse(bytes);
    if (out.flex.entries.empty()) throw FormatError("empty .IM1");
    out.thumbnail = out.flex.entries[0].data;
    for (size_t i = 1; i < out.flex.entries.size(); ++i) {
        const SaveFlexEntry& entry = out.flex.entries[i];
        const ByteView tail = entry.tail;
        Im1Entry member;
        member.flag = u8(tail, 4);
        member.originalSize = u32(tail, 0);
        member.name = cString(tail, nameAt, int64_t(tail.size()));
        member.data = entry.data;
        out.members.push_back(std::move(member));
    }
    return out;
}

Im1::Unpacked Im1::unpack(ByteView bytes) {
    Entries read = entries(bytes);
    Unpacked out;
    out.thumbnail = std::move(read.thumbnail);
    for (auto& member : read.members) {
        if (member.name.empty()) continue;
        if (member.flag != 0) throw FormatError("compressed .IM1 member (codec 11c8:0837 not implemented)");
        if (int64_t(member.data.size()) != member.originalSize) {
            throw FormatError(member.name + ": stored size " + std::to_string(member.data.size()) +
                              " != original size " + std::to_string(member.originalSize));
        }
        out.names.push_back(member.name);
        out.files[member.name] = std::move(member.data);
    }
    return out;
}

Im1::Unpacked Im1::unpack(ByteView bytes, const std::filesystem::path& to) {
    Unpacked out = unpack(bytes);
    // Two members of one name would be one file of the folder, the later written over
    // the earlier; and a save's files are found without regard to case, so two names
    // that differ only in case would leave the reader to pick one. Either is damage.
    std::map<std::string, std::string> byUpper;
    for (const auto& name : out.names) {
        if (!isPlainFileName(name)) throw FormatError("member " + name + " is not a plain file name");
        const auto [earlier, added] = byUpper.emplace(pyUpper(name), name);
        if (added) continue;
        if (earlier->second == name) throw FormatError(name + " appears twice in the save");
        throw FormatError(earlier->second + " and " + name + " name one file of the save");
    }
    std::filesystem::create_directories(to);
    for (const auto& [name, data] : out.files) writeFileWhole(to / name, data);
    return out;
}

}  // namespace quorvane
