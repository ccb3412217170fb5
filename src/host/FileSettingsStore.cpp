// FileSettingsStore: loading keeps every readable member; storing converts, updates
// both maps and writes the file atomically, all under one lock.
#include "host/FileSettingsStore.h"

#include <cerrno>
#include <system_error>

#include "core/formats/GameFolder.h"

namespace quorvane {

namespace fs = std::filesystem;

// load() needs the path and the log, so it runs only after the members are set. It takes no lock,
// since no other thread can hold the object yet.
FileSettingsStore::FileSettingsStore(fs::path file, HostErrorLog log, FileRenamer rename)
    : file_(std::move(file)), log_(std::move(log)), rename_(std::move(rename)) {
    load();
}

fs::path FileSettingsStore::badFile() const {
    fs::path bad = file_;
    // Appends to the file name itself, where /= would add a path component: "settings.json"
    // becomes "settings.json.bad" in the same folder.
    bad += ".bad";
    return bad;
}

void FileSettingsStore::error(const std::string& message) const {
    if (log_) log_("settings", message);
}

void FileSettingsStore::load() {
    const std::string unreadable = "Ignoring unreadable " + file_.string() + ": ";
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(file_, sizeError);
    // A failed size query is not reported here: the read below meets the same file and sorts out
    // the reason. A file of exactly maxFileSize bytes is still read.
    if (!sizeError && size > maxFileSize) {
        error(unreadable + "the file is larger than " + std::to_string(maxFileSize) + " bytes");
        moveAsideFirst_ = true;
        return;
    }
    Bytes bytes;
    try {
        bytes = readWholeFile(file_);
    } catch (const std::system_error& failure) {
        // A file that does not exist yet is the usual first run; anything else is a
        // file we could not read and must not silently replace.
        if (failure.code() != std::errc::no_such_file_or_directory && failure.code() != std::errc::not_a_directory) {
            error(unreadable + failure.code().message());
            moveAsideFirst_ = true;
        }
        return;
    }
    SettingsDocument document = decodeSettings(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (const std::string& problem : document.problems) error(unreadable + problem);
    if (!document.problems.empty()) moveAsideFirst_ = true;
    stored_ = std::move(document.members);
    // Fills memory_ directly and not through set(), so loading does not rewrite the file.
    for (const auto& [key, value] : stored_) memory_.set(value.native(), key);
}

std::optional<SettingsValue> FileSettingsStore::object(const std::string& forKey) const {
    return memory_.object(forKey);
}
int64_t FileSettingsStore::integer(const std::string& forKey) const { return memory_.integer(forKey); }
bool FileSettingsStore::boolean(const std::string& forKey) const { return memory_.boolean(forKey); }
std::optional<std::string> FileSettingsStore::string(const std::string& forKey) const {
    return memory_.string(forKey);
}
std::optional<SettingsValue::Dictionary> FileSettingsStore::dictionary(const std::string& forKey) const {
    return memory_.dictionary(forKey);
}

void FileSettingsStore::set(const std::optional<SettingsValue>& value, const std::string& forKey) {
    const std::lock_guard<std::mutex> guard(lock_);
    std::optional<JSONValue> converted;
    if (value) {
        // Converted before either map is touched, so a refused value leaves the old one in place
        // both for reads and in the file.
        converted = JSONValue::from(*value);
        if (!converted) {
            error("Not storing " + forKey + ": unsupported value type");
            return;
        }
    }
    // Reads are answered from memory_ and the file is written from stored_, so the two must change
    // together.
    memory_.set(value, forKey);
    if (converted) {
        stored_.insert_or_assign(forKey, std::move(*converted));
    } else {
        stored_.erase(forKey);
    }
    write();
}

// Called by set() with lock_ held. A failure is only logged and the maps keep the new value; as
// the whole map is written each time, the next successful set() also saves what this one could
// not.
void FileSettingsStore::write() {
    try {
        if (file_.has_parent_path()) fs::create_directories(file_.parent_path());
        if (moveAsideFirst_) {
            const fs::path bad = badFile();
            const std::error_code failure = rename_(file_, bad);
            // A file that has vanished since loading leaves nothing to keep, so the write goes
            // ahead.
            if (failure && failure != std::errc::no_such_file_or_directory) {
                // Keep the unreadable file rather than write over it.
                throw std::system_error(failure, "moving it aside to " + bad.string());
            }
            if (!failure) error("Moved unreadable " + file_.string() + " aside to " + bad.string());
            // Reached only once the old file is out of the way. After a failed move the flag stays
            // set, so each later set() tries the move again before it writes.
            moveAsideFirst_ = false;
        }
        writeFileAtomically(file_, encodeSettings(stored_), rename_);
    } catch (const std::exception& failure) {
        error("Could not write " + file_.string() + ": " + failure.what());
    }
}

}  // namespace quorvane
