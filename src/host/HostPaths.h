// HostPaths: where the program keeps its own files on each system (saves, autosaves,
// high-resolution art, the settings file, the play log, session recordings and bug
// reports). A plain value of three root folders; every location is derived from them
// by a fixed name. Nothing here touches the disk: the services that write create the
// folders they need. The game folder is never among these places.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quorvane {

struct HostPaths {
    using Environment = std::map<std::string, std::string>;

    std::filesystem::path support;  // saves, autosaves, high-resolution art
    std::filesystem::path logs;     // the play log, session recordings, bug reports
    std::filesystem::path config;   // the settings file

    HostPaths(std::filesystem::path support, std::filesystem::path logs,
              std::optional<std::filesystem::path> config = std::nullopt);

    std::filesystem::path saves() const { return support / "Saves"; }
    std::filesystem::path autosaves() const { return support / "Autosaves"; }
    // The autosaves of the program without a window, apart from the player's, so that a
    // server or an automated run never writes or prunes those.
    std::filesystem::path headlessAutosaves() const { return support / "Headless" / "Autosaves"; }
    std::filesystem::path hiRes() const { return support / "HD"; }
    std::filesystem::path settingsFile() const { return config / "settings.json"; }
    std::filesystem::path logFile() const { return logs / "Quorvane.log"; }
    // The play log of the program without a window, apart from the window's, so that
    // neither run takes the other's log for its own previous run.
    std::filesystem::path headlessLogFile() const { return logs / "Quorvane-headless.log"; }
    std::filesystem::path sessions() const { return logs / "Session"; }
    std::filesystem::path reports() const { return logs / "Reports"; }
    std::filesystem::path crashes() const { return logs / "Crashes"; }

    // The XDG base folders: XDG_DATA_HOME, XDG_STATE_HOME and XDG_CONFIG_HOME, each
    // only when it is an absolute path, else the home folder's ".local/share",
    // ".local/state" and ".config"; "Quorvane" inside each.
    static HostPaths linux(const Environment& env, const std::filesystem::path& home);
    // The Linux roots of this process: its environment, and HOME (or the password
    // database's home folder when HOME is not an absolute path).
    static HostPaths linuxForThisProcess();
    // %APPDATA%/Quorvane with its "Logs" folder; none when APPDATA is missing or empty.
    static std::optional<HostPaths> windows(const Environment& env);
    // Application Support/Quorvane (settings too) and Library/Logs/Quorvane in `home`.
    static HostPaths macOS(const std::filesystem::path& home);

    bool operator==(const HostPaths&) const = default;
};

}  // namespace quorvane
