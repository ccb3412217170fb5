// FileSettingsStore: the user's settings in one JSON file ("settings.json" in the
// configuration folder), for platforms without a settings store of their own.
//
// Made once per run by the front end and kept for the run. The constructor reads the
// file once; every set() rewrites it whole and atomically, keys sorted, one member per
// line. Reads are answered from memory. Nothing here throws: a missing file starts an
// empty store, problems are logged in the category "settings".
//
// A file that cannot be read whole keeps what can be read: every member that decodes
// is loaded, and the file is moved aside as "settings.json.bad" before the first
// rewrite, so that neither the readable settings nor the user's broken file are lost.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/formats/AtomicFile.h"
#include "host/JSONValue.h"
#include "host/MemoryStore.h"

namespace quorvane {

// Where the host's services report problems: a category ("settings", "audio") and a
// message, as the front end's error log takes them.
using HostErrorLog = std::function<void(const std::string& category, const std::string& message)>;

class FileSettingsStore final : public SettingsStore {
public:
    // Files larger than this are not read (a settings file is a few kilobytes).
    static constexpr std::uintmax_t maxFileSize = 16u << 20;

    // Loads `file`; `rename` is the last step of every write (replaceable in tests).
    FileSettingsStore(std::filesystem::path file, HostErrorLog log, FileRenamer rename = renameFile);
    FileSettingsStore(const FileSettingsStore&) = delete;
    FileSettingsStore& operator=(const FileSettingsStore&) = delete;

    std::optional<SettingsValue> object(const std::string& forKey) const override;
    int64_t integer(const std::string& forKey) const override;
    bool boolean(const std::string& forKey) const override;
    std::optional<std::string> string(const std::string& forKey) const override;
    std::optional<SettingsValue::Dictionary> dictionary(const std::string& forKey) const override;
    // Stores the value (none removes the key) and rewrites the file. A value that has
    // no JSON form (a floating-point number anywhere in it) is logged and not stored.
    void set(const std::optional<SettingsValue>& value, const std::string& forKey) override;

    const std::filesystem::path& file() const { return file_; }
    // The settings in file form.
    const std::map<std::string, JSONValue>& stored() const { return stored_; }
    // Where an unreadable settings file is kept.
    std::filesystem::path badFile() const;

private:
    void load();
    void write();
    void error(const std::string& message) const;

    std::filesystem::path file_;
    HostErrorLog log_;
    FileRenamer rename_;
    MemoryStore memory_;
    std::map<std::string, JSONValue> stored_;
    bool moveAsideFirst_ = false;  // the file on disk could not be read whole
    std::mutex lock_;
};

}  // namespace quorvane
