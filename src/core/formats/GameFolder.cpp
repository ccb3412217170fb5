// Case-insensitive access to the game folder.
#include "core/formats/GameFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/text/Text.h"

namespace quorvane {

namespace fs = std::filesystem;

// None means the directory could not be read, while an empty vector means it was read and has no
// entries; callers rely on the difference.
std::optional<std::vector<std::string>> listDirectory(const fs::path& dir) {
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return std::nullopt;
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // has to be zero before the loop starts.
    errno = 0;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // Taken before closedir, which may change errno itself.
    const bool failed = errno != 0;
    ::closedir(handle);
    if (failed) return std::nullopt;
    return names;
}

Bytes readWholeFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
    Bytes bytes;
    struct stat info {};
    // The size only saves reallocations. The loop below reads until read returns 0, so a file that
    // is longer or shorter than fstat said still comes back whole.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) bytes.reserve(size_t(info.st_size));
    uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno, and the exception should carry the
            // cause of the failed read.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), file.string());
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

namespace {

// The parts are views into the caller's text, so that text must outlive them. Doubled, leading and
// trailing slashes add nothing: "/ROOMS//A.IFF" gives "ROOMS" and "A.IFF".
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Takes what follows the last dot, without the dot: "A.B.IFF" gives "IFF". A name with no dot and
// one ending in a dot both give the empty text.
std::string extensionOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

// The size test keeps the root: "/" stays "/" instead of becoming empty.
std::string withoutTrailingSlash(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::optional<GameFolder> GameFolder::fromEnvironment() {
    const char* value = std::getenv("QUORVANE_DATA");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return GameFolder(fs::path(value));
}

bool GameFolder::isValid() const { return problem().empty(); }

std::string GameFolder::problem() const {
    std::string missing;
    for (const char* needed : {"QUORVANE.EXE", "ROOMS"}) {
        if (!resolve(needed)) missing += missing.empty() ? needed : std::string(" and ") + needed;
    }
    if (!missing.empty()) return missing + " not found in it";
    // The rooms are read from inside ROOMS: a plain file of that name holds none.
    std::error_code error;
    // With the error argument a failed query returns false instead of throwing, and so ends in
    // this same message.
    if (!fs::is_directory(*resolve("ROOMS"), error)) return "ROOMS is a file, not a folder";
    return {};
}

// Goes down one directory per component, taking the first match in the file system's own order
// when several names differ only in case. A plain file in the middle of the path cannot be listed
// and gives none. A path without components returns url itself, with no look at the disk.
std::optional<fs::path> GameFolder::resolve(std::string_view path) const {
    fs::path current = url;
    for (const std::string_view part : components(path)) {
        const auto names = listDirectory(current);
        if (!names) return std::nullopt;
        const auto match = std::find_if(names->begin(), names->end(),
                                         [&](const std::string& name) { return caseInsensitiveEqual(name, part); });
        if (match == names->end()) return std::nullopt;
        current /= *match;
    }
    return current;
}

Bytes GameFolder::read(std::string_view path) const {
    const auto file = resolve(path);
    if (!file) throw FormatError(std::string(path) + " not found in " + displayPath());
    return readWholeFile(*file);
}

// The extension is passed without its dot, as in "IFF". Sorting makes the result independent of
// the order in which the file system returns names.
std::vector<std::string> GameFolder::list(std::string_view dir, std::optional<std::string_view> ext) const {
    const auto folder = resolve(dir);
    if (!folder) return {};
    auto names = listDirectory(*folder);
    if (!names) return {};
    if (ext) {
        std::erase_if(*names, [&](const std::string& name) { return !caseInsensitiveEqual(extensionOf(name), *ext); });
    }
    // Code-point order; for valid UTF-8 that is plain byte order.
    std::sort(names->begin(), names->end(),
              [](const std::string& a, const std::string& b) { return codePoints(a) < codePoints(b); });
    return *names;
}

std::optional<fs::path> GameFolder::initgame() const { return resolve("INITGAME"); }

// The path must be absolute and standardised before stepping up: "." has no useful parent as
// written. From /games/zem it becomes "/games/zem/", then "/games/zem" without the slash, and the
// parent is "/games". With the slash left on, parent_path would only give "/games/zem" again.
std::optional<fs::path> GameFolder::gamedat() const {
    std::error_code error;
    fs::path absolute = fs::absolute(url, error);
    if (error) absolute = url;
    // Standardise ("." and ".." removed), drop a trailing separator, then step up.
    const fs::path standard = fs::path(withoutTrailingSlash(absolute.lexically_normal().string()));
    return GameFolder(standard.parent_path()).resolve("GAMEDAT");
}

// Unlike gamedat, this does not standardise, so "." and ".." remain in the text. If the absolute
// path cannot be found, url is shown as given.
std::string GameFolder::displayPath() const {
    std::error_code error;
    fs::path absolute = fs::absolute(url, error);
    if (error) absolute = url;
    return withoutTrailingSlash(absolute.string());
}

// A trailing separator makes filename empty, so the parent is taken first: "/games/zem/" gives
// "zem".
std::string folderName(const fs::path& path) {
    fs::path p = path.lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    const std::string name = p.filename().string();
    return name.empty() ? p.string() : name;
}

}  // namespace quorvane
