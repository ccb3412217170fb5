// Atomic whole-file writes: temporary file, fsync, rename, folder fsync.
#include "core/formats/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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

}  // namespace

void writeFileAtomically(const fs::path& file, std::string_view bytes, const FileRenamer& rename) {
    // A hidden name in the same folder, so that the rename never crosses file systems.
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail(errno, file);
    const fs::path temporary = pattern;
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
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error, file);
    }
    if (const std::error_code error = rename(temporary, file)) {
        ::unlink(temporary.c_str());
        throw std::system_error(error, file.string());
    }
    syncFolder(file);
}

}  // namespace quorvane
