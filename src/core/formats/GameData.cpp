// The game data check.
#include "core/formats/GameData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "core/formats/MD5.h"
#include "core/text/Text.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// Upper-cased name -> name on disk, the first listed winning; one per directory.
using Listing = std::map<std::string, std::string>;

// Each directory is read at most once per check, since the cache keeps its Listing under the path
// text. A directory that cannot be listed leaves an empty Listing in the cache, so every name
// looked up in it counts as missing. The returned reference stays good while further directories
// are added, because std::map does not move its entries.
const Listing& listingOf(std::map<std::string, Listing>& cache, const fs::path& dir) {
    auto [it, inserted] = cache.try_emplace(dir.string());
    if (inserted) {
        if (const auto names = listDirectory(dir)) {
            for (const std::string& name : *names) it->second.try_emplace(pyUpper(name), name);
        }
    }
    return it->second;
}

struct Head {
    int64_t size = 0;
    Bytes bytes;
};

// Size by seeking to the end, then up to prefixLength bytes from the start.
std::optional<Head> readHead(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<Head> head;
    struct stat info {};
    // open succeeds on a directory too, so directories are turned away here: they get -1, as does
    // a failed fstat, and the function then answers none.
    const off_t end = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode) ? ::lseek(fd, 0, SEEK_END) : off_t(-1);
    if (end >= 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
        Head h;
        h.size = end;
        h.bytes.resize(size_t(GameData::prefixLength));
        size_t got = 0;
        bool failed = false;
        // read may deliver fewer bytes than asked for, so the loop goes on until the prefix is
        // full or the file ends. An interrupted call is simply repeated; any other error discards
        // the head.
        while (got < h.bytes.size()) {
            const ssize_t n = ::read(fd, h.bytes.data() + got, h.bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            got += size_t(n);
        }
        // A file shorter than the prefix keeps only what was read: 120 bytes on disk give a
        // 120-byte head, so the digest never covers the zero filling of the buffer.
        h.bytes.resize(got);
        if (!failed) head = std::move(h);
    }
    ::close(fd);
    return head;
}

// Names at most five paths but counts them all: seven missing paths A to G give "7 missing (A, B,
// C, D, E, ...)".
std::string listPart(const std::vector<std::string>& paths, const char* word) {
    std::string part = std::to_string(paths.size()) + " " + word + " (";
    for (size_t i = 0; i < paths.size() && i < 5; ++i) part += (i ? ", " : "") + paths[i];
    if (paths.size() > 5) part += ", ...";
    return part + ")";
}

}  // namespace

// Each row ends in missing, in unknown or in neither, and the lists keep table order. An empty
// table runs no rows and sets checked to false, which keeps the two empty lists from reading as a
// recognised release.
GameDataReport GameData::check(const GameFolder& folder, std::span<const KnownFile> table) {
    GameDataReport report;
    report.checked = !table.empty();
    std::map<std::string, Listing> cache;
    for (const KnownFile& row : table) {
        fs::path file = folder.url;
        bool found = true;
        size_t start = 0;
        // Walks the path one component at a time: "ROOMS/A.IFF" looks up "ROOMS" from 0 to 5, then
        // "A.IFF" from 6 to 11, and start becomes 12, past the size, which ends the loop. The
        // listing's keys are upper-cased and the row's text is not, so a row must be written in
        // upper case to match.
        while (start <= row.path.size()) {
            size_t end = row.path.find('/', start);
            if (end == std::string::npos) end = row.path.size();
            if (end > start) {
                const Listing& listing = listingOf(cache, file);
                const auto entry = listing.find(row.path.substr(start, end - start));
                if (entry == listing.end()) {
                    found = false;
                    break;
                }
                file /= entry->second;
            }
            start = end + 1;
        }
        if (!found) {
            report.missing.push_back(row.path);
            continue;
        }
        const auto head = readHead(file);
        // The tests run from cheap to dear: the digest is computed only for a file that was read
        // and has the right size.
        if (!head || head->size != row.size || MD5::hex(head->bytes) != row.md5) report.unknown.push_back(row.path);
    }
    return report;
}

std::string GameDataReport::summary() const {
    const std::string release = KnownData::release;
    if (!checked) return "game data: could not be checked against a known release (no table of " + release + " files)";
    if (isKnownRelease()) return "game data: recognised as " + release;
    // Past the two returns above, at least one list has entries, so text always follows the colon.
    std::string text = "game data: not " + release + ": ";
    if (!missing.empty()) text += listPart(missing, "missing");
    if (!unknown.empty()) text += (missing.empty() ? "" : ", ") + listPart(unknown, "unknown");
    return text;
}

std::vector<std::string> GameDataReport::lines() const {
    std::vector<std::string> out{summary()};
    for (const std::string& path : missing) out.push_back("  missing: " + path);
    for (const std::string& path : unknown) out.push_back("  unknown: " + path);
    return out;
}

}  // namespace quorvane
