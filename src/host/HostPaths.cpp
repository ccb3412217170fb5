// HostPaths: the per-system roots, as pure functions of the environment and the home
// folder, so that every rule can be checked from a table.
#include "host/HostPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace quorvane {

namespace fs = std::filesystem;

HostPaths::HostPaths(fs::path support, fs::path logs, std::optional<fs::path> config)
    : support(std::move(support)), logs(std::move(logs)), config(config ? std::move(*config) : this->support) {}

namespace {

// An XDG variable counts only when it is set to an absolute path; a relative one
// would depend on the folder the program happens to start in.
fs::path xdgHome(const HostPaths::Environment& env, const std::string& name, const fs::path& fallback) {
    const auto found = env.find(name);
    if (found != env.end() && !found->second.empty() && found->second.front() == '/') return found->second;
    return fallback;
}

}  // namespace

HostPaths HostPaths::linux(const Environment& env, const fs::path& home) {
    return HostPaths(xdgHome(env, "XDG_DATA_HOME", home / ".local/share") / "Quorvane",
                     xdgHome(env, "XDG_STATE_HOME", home / ".local/state") / "Quorvane",
                     xdgHome(env, "XDG_CONFIG_HOME", home / ".config") / "Quorvane");
}

HostPaths HostPaths::linuxForThisProcess() {
    Environment env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string_view::npos) env.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    fs::path home;
    if (const auto found = env.find("HOME"); found != env.end() && !found->second.empty() && found->second[0] == '/') {
        home = found->second;
    } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        home = user->pw_dir;
    } else {
        home = "/";
    }
    return linux(env, home);
}

std::optional<HostPaths> HostPaths::windows(const Environment& env) {
    const auto found = env.find("APPDATA");
    if (found == env.end() || found->second.empty()) return std::nullopt;
    const fs::path root = fs::path(found->second) / "Quorvane";
    return HostPaths(root, root / "Logs");
}

HostPaths HostPaths::macOS(const fs::path& home) {
    return HostPaths(home / "Library/Application Support/Quorvane", home / "Library/Logs/Quorvane");
}

}  // namespace quorvane
