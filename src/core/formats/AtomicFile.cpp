// Atomic whole-file writes: temporary file, fsync, rename, folder fsync; and the sweep
// of the temporary files that killed writes left.
#include "core/formats/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

namespace fs = std::filesystem;

std::error_code renameFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return error;
}

namespace {

[[noreturn]] void fail(int error, const fs::path& file) {
    throw std::system_error(error, std::generic_category(), file.string());
}

// Flushes the folder holding `file`, which makes its rename durable. Only the errors
// that say the disk lost written data are reported (see the header for why).
void syncFolder(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error == EIO || error == ENOSPC || error == EDQUOT) {
        throw std::system_error(error, std::generic_category(),
                                file.string() + ": the new file is in place, but the disk failed to record it "
                                                "for good");
    }
}

bool isMkstempCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The target name within the name of a temporary file writeFileAtomically made, or none
// when `name` is not one.
std::optional<std::string_view> temporaryTarget(std::string_view name) {
    constexpr size_t suffix = 7;  // "." and mkstemp's six characters
    if (name.size() < 1 + 1 + suffix || name.front() != '.' || name[name.size() - suffix] != '.') return std::nullopt;
    if (!std::all_of(name.end() - 6, name.end(), isMkstempCharacter)) return std::nullopt;
    const std::string_view target = name.substr(1, name.size() - 1 - suffix);
    if (target == "." || target == "..") return std::nullopt;
    return target;
}

// Removes the regular file `name` of the open folder `folder` when it is still the file
// `seen` and no writer holds its lock.
bool removeUnlocked(int folder, const char* name, const struct stat& seen) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    const bool removed = ::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(folder, name, 0) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

void writeFileAtomically(const fs::path& file, std::string_view bytes, const FileRenamer& rename) {
    // A hidden name in the same folder, so that the rename never crosses file systems.
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) fail(errno, file);
    const fs::path temporary = pattern;
    // Held until the rename, so that removeAbandonedTemporaries leaves this file alone.
    // A file system without locks only loses that protection.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(error, file);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno);
        }
        done += size_t(n);
    }
    // mkstemp makes the file readable by its owner only; settings and saves are
    // ordinary user files.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) abandon(errno);
    if (const std::error_code error = rename(temporary, file)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw std::system_error(error, file.string());
    }
    // Closed only now, to keep the lock through the rename. The bytes reached the disk
    // with the fsync above, so close has nothing left to report.
    ::close(fd);
    syncFolder(file);
}

int removeAbandonedTemporaries(const fs::path& folder, const TargetNameFilter& targets) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    // The names first, then the removals, so that the listing never runs over a
    // folder that changes under it.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<std::string_view> target = temporaryTarget(entry->d_name);
        if (target && (!targets || targets(*target))) names.emplace_back(entry->d_name);
    }
    const int fd = ::dirfd(dir);
    int removed = 0;
    for (const std::string& name : names) {
        struct stat seen {};
        if (::fstatat(fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(seen.st_mode)) {
            if (::unlinkat(fd, name.c_str(), 0) == 0) ++removed;
        } else if (S_ISREG(seen.st_mode) && removeUnlocked(fd, name.c_str(), seen)) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

}  // namespace quorvane
