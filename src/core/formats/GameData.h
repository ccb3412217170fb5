// The game data check: compares a game folder with a table of the known release's
// files (size and head digest) and reports which are missing and which differ. The
// engine runs on differing data too; the report feeds a verdict line and a notice.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/formats/GameFolder.h"
#include "core/formats/KnownData.h"

namespace quorvane {

struct GameDataReport {
    std::vector<std::string> missing;  // table paths not found, in table order
    std::vector<std::string> unknown;  // found but unreadable, or of another size or digest
    // False when there was no table to compare with: nothing was checked, and the
    // folder is then not called recognised.
    bool checked = true;

    bool isKnownRelease() const { return checked && missing.empty() && unknown.empty(); }
    std::string summary() const;
    // The summary, then "  missing: <path>" and "  unknown: <path>" lines.
    std::vector<std::string> lines() const;

    bool operator==(const GameDataReport&) const = default;
};

namespace GameData {

inline constexpr int64_t prefixLength = 5000;

// Never fails: every problem becomes an entry of the report.
GameDataReport check(const GameFolder& folder, std::span<const KnownFile> table = KnownData::files());

}  // namespace GameData
}  // namespace quorvane
