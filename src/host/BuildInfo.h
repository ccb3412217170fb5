// BuildInfo: the program's build stamp, noted in the play log at launch, written into
// every bug report and shown in the about panel. The build system hands in three
// values (the program's version, a build number and the commit the build was made
// from); a plain developer build knows only the version. The texts are made from an
// `Info` value so that every combination can be checked, and the program's own values
// give the stamp it shows.
#pragma once

#include <optional>
#include <string>

namespace quorvane::BuildInfo {

struct Info {
    std::optional<std::string> shortVersion;  // "1.2"
    std::optional<std::string> version;       // the build number, "57"
    std::optional<std::string> commit;        // "3f2a9c1"
    bool operator==(const Info&) const = default;
};

// The values this program was built with (empty ones count as missing); none when the
// build gave none at all.
std::optional<Info> program();

// "<build number> · <commit>": "?" for a missing build number, "development build"
// for a missing commit or when there is no information at all.
std::string buildDetail(const std::optional<Info>& info);
// "<version> (<detail>)", or just "development build" when the version is missing.
std::string buildStamp(const std::optional<Info>& info);

// The same for this program.
std::string buildDetail();
std::string buildStamp();

}  // namespace quorvane::BuildInfo
