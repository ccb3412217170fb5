// ReportZip: packs a bug report's folder into one zip file, in-process with libzip. The
// archive's single top-level entry is the folder itself ("Quorvane Report .../" with
// everything below it), so unpacking it anywhere gives back the one folder. Symbolic
// links are not followed and are left out: a report holds copies of the program's own
// files only.
//
// The zip is written under a temporary name beside the target and renamed over it only
// when the archive is complete, so a failed archive never leaves a truncated zip that
// looks like a report.
//
// A developer replays the recording a report carries straight from the zip: reading
// takes out one recording folder ("Session", or another the report names) and nothing
// else. The zip comes from outside, so every
// entry name is checked before anything is written (no absolute names, no "." or ".."
// steps, no backslashes), and the bytes taken out are counted as they are read, never
// trusted from the archive's own sizes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::ReportZip {

// Writes `folder` (and all it holds) into the zip file `zip`. Throws std::system_error
// naming what failed; the temporary file is gone then and `zip` is untouched.
void write(const std::filesystem::path& folder, const std::filesystem::path& zip);

// The most a report's recording may unpack to.
inline constexpr uint64_t recordingLimit = uint64_t(1) << 30;

// Takes the session recording out of a report zip: the folder "Session" at the top of
// the archive or inside its one top-level folder, with its "session.jsonl" and
// "start.d", unpacked into the folder `into` (made when missing). Returns the folder
// that holds "session.jsonl". Throws FormatError naming the zip (`name` for the bytes
// form) and the entry for an archive that libzip cannot read, one without a
// recording, an unsafe entry name, an entry that cannot be read whole or unpacked
// (also when its file cannot be written), and more than `limit` bytes.
// `recording` names another of the report's recordings ("Session.crashed"), unpacked
// into `into` under its own name.
std::filesystem::path readRecording(const std::filesystem::path& zip, const std::filesystem::path& into,
                                    uint64_t limit = recordingLimit, const std::string& recording = "Session");
std::filesystem::path readRecording(std::span<const uint8_t> bytes, const std::string& name,
                                    const std::filesystem::path& into, uint64_t limit = recordingLimit,
                                    const std::string& recording = "Session");

// The recordings a report may hold, in this order, and the file in which a report says
// what it is about (BugReport::About), with the most of it that is read.
inline constexpr const char* recordingNames[] = {"Session", "Session.previous", "Session.crashed"};
inline constexpr const char* aboutFile = "report.json";
inline constexpr size_t aboutLimit = 65536;

// What a report zip holds for a replay: the recordings among `recordingNames` whose
// "session.jsonl" it holds (at its top or one folder down), and the text of its
// "report.json" (none when it has none, or one longer than `aboutLimit`). Throws
// FormatError naming the zip when libzip cannot read it.
struct Contents {
    std::vector<std::string> recordings;
    std::optional<std::string> about;
};
Contents contents(const std::filesystem::path& zip);

}  // namespace quorvane::ReportZip
