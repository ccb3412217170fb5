// BuildInfo: the build stamp from the values the build system compiled in.
#include "host/BuildInfo.h"

namespace quorvane::BuildInfo {

namespace {

// A compiled-in value; the build system leaves a value it does not know empty.
std::optional<std::string> given(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION ""
#endif
#ifndef QUORVANE_BUILD_NUMBER
#define QUORVANE_BUILD_NUMBER ""
#endif
#ifndef QUORVANE_COMMIT
#define QUORVANE_COMMIT ""
#endif
// The build's own look-up of the commit the tree is at and its count of commits, used
// where the build system passed none in.
#if __has_include("BuildCommit.h")
#include "BuildCommit.h"
#endif
#ifndef QUORVANE_GIT_COMMIT
#define QUORVANE_GIT_COMMIT ""
#endif
#ifndef QUORVANE_GIT_COUNT
#define QUORVANE_GIT_COUNT ""
#endif

}  // namespace

std::optional<Info> program() {
    Info info{given(QUORVANE_VERSION), given(QUORVANE_BUILD_NUMBER), given(QUORVANE_COMMIT)};
    if (!info.version) info.version = given(QUORVANE_GIT_COUNT);
    if (!info.commit) info.commit = given(QUORVANE_GIT_COMMIT);
    if (info == Info{}) return std::nullopt;
    return info;
}

std::string buildDetail(const std::optional<Info>& info) {
    const std::string number = info && info->version ? *info->version : "?";
    const std::string commit = info && info->commit ? *info->commit : "development build";
    return number + " \u00b7 " + commit;
}

std::string buildStamp(const std::optional<Info>& info) {
    if (!info || !info->shortVersion) return "development build";
    return *info->shortVersion + " (" + buildDetail(info) + ")";
}

std::string buildDetail() { return buildDetail(program()); }
std::string buildStamp() { return buildStamp(program()); }

}  // namespace quorvane::BuildInfo
