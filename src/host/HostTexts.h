// HostText: the user-visible texts every front end shows for problems with the game
// folder, its data and in-game saves and loads, so that all of them word them alike.
// Pure functions: one text for the main window's empty state, or a headline and a
// detail for an alert. Quotation marks and apostrophes are the typographic ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

struct HostAlert {
    std::string message;  // the headline
    std::string info;     // the detail
    bool operator==(const HostAlert&) const = default;
};

struct HostText {
    // The first five names joined with ", ", then " and <n> more" for the rest.
    static std::string missingList(const std::vector<std::string>& names);
    static std::string incompleteEmptyState(const std::string& folder, const std::vector<std::string>& missing);
    static HostAlert incompleteAlert(const std::string& folder, const std::vector<std::string>& missing);
    static HostAlert unknownDataNotice(const std::vector<std::string>& unknown);
    // The folder path and the unknown names, one a line: the notice shows once per
    // folder and set of differing files (the platform keeps it as "DataNoticeShown").
    static std::string unknownDataFingerprint(const std::string& folderPath, const std::vector<std::string>& unknown);
    static std::string folderGone(const std::string& path);
    static HostAlert notAGameFolder(const std::string& name);
    static std::string unreadableData(const std::string& folder);
    static HostAlert unreadableAlert(const std::string& error, const std::string& folderPath);
    // A failed load or save of an in-game slot.
    static HostAlert fileError(bool load, int64_t slot, const std::string& reason);
};

}  // namespace quorvane
