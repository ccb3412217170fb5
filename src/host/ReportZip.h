// ReportZip: packs a bug report's folder into one zip file, in-process with libzip. The
// archive's single top-level entry is the folder itself ("Quorvane Report .../" with
// everything below it), so unpacking it anywhere gives back the one folder. Symbolic
// links are not followed and are left out: a report holds copies of the program's own
// files only.
//
// The zip is written under a temporary name beside the target and renamed over it only
// when the archive is complete, so a failed archive never leaves a truncated zip that
// looks like a report.
#pragma once

#include <filesystem>

namespace quorvane::ReportZip {

// Writes `folder` (and all it holds) into the zip file `zip`. Throws std::system_error
// naming what failed; the temporary file is gone then and `zip` is untouched.
void write(const std::filesystem::path& folder, const std::filesystem::path& zip);

}  // namespace quorvane::ReportZip
