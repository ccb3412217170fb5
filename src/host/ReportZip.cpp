// ReportZip: the report folder as one zip archive, and its recording back out of one,
// through libzip.
#include "host/ReportZip.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "core/formats/FormatError.h"

namespace quorvane::ReportZip {

namespace fs = std::filesystem;

namespace {

// Packs a folder into a zip and takes a recording back out of one. write() collects the folder's
// entries, builds the archive under a temporary name and renames it over the target. Both
// readRecording() overloads only open the archive, one from a path and one from memory, then hand
// it to unpackRecording(), which locates the recording, checks entry names and copies the files
// while counting bytes. contents() uses the same lookup but writes nothing to disk. The open
// archive belongs to a small guard object, so a throw on the way still releases it.
[[noreturn]] void fail(const std::string& what, int code = EIO) {
    throw std::system_error(code, std::generic_category(), what);
}

// The archive being written; discarded (nothing written) unless closed.
struct Archive {
    // Owned, and null in two cases: before a successful open, and after a successful zip_close,
    // which frees the archive itself.
    zip_t* handle = nullptr;
    ~Archive() {
        if (handle) zip_discard(handle);
    }
    [[noreturn]] void failWith(const std::string& what) {
        // Copied into a string before the throw, because the text belongs to the archive and
        // unwinding discards that.
        const std::string reason = handle ? zip_strerror(handle) : "";
        fail(what + (reason.empty() ? "" : ": " + reason));
    }
};

// The folder's entries below `root`, files and folders, in name order so that archives
// of the same folder list their entries alike.
std::vector<fs::path> entries(const fs::path& root) {
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        // symlink_status looks at the link itself, so a symbolic link is neither a folder nor a
        // regular file here and drops out, as sockets and pipes do.
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status) || fs::is_regular_file(status)) found.push_back(it->path());
    }
    // Directory iteration has no fixed order. Paths compare step by step, so a folder also comes
    // before what lies below it.
    std::sort(found.begin(), found.end());
    return found;
}

// The archive being read; closed without writing.
struct Reading {
    zip_t* handle = nullptr;
    ~Reading() {
        if (handle) zip_discard(handle);
    }
};

// The steps of an entry name below the recording folder, or none when a step would
// leave it or is not a plain name ("", ".", "..", a backslash, a NUL).
std::optional<std::vector<std::string>> safeSteps(const std::string& relative) {
    std::vector<std::string> steps;
    size_t at = 0;
    // The bound is inclusive so that an empty name, or one ending in a slash, still yields an
    // empty last step and is refused. "a/b" gives the steps at 0 and 2, then `at` becomes 4 and
    // the loop ends. A leading or doubled slash also produces an empty step.
    while (at <= relative.size()) {
        const size_t end = std::min(relative.find('/', at), relative.size());
        std::string step = relative.substr(at, end - at);
        if (step.empty() || step == "." || step == ".." || step.find('\\') != std::string::npos ||
            step.find('\0') != std::string::npos)
            return std::nullopt;
        steps.push_back(std::move(step));
        at = end + 1;
    }
    return steps;
}

// The archive's entry `file` ("Session/session.jsonl", "report.json") at its top or one
// folder down, whichever comes first in the archive's order: its index and the folder
// it lies in ("" or "<top>/").
std::optional<std::pair<zip_uint64_t, std::string>> findEntry(zip_t* archive, const std::string& file) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        const std::string name = raw;
        if (name == file) return std::pair(zip_uint64_t(i), std::string());
        // The slash before `file` keeps "MySession/session.jsonl" from matching
        // "Session/session.jsonl". The size test asks for at least one character of folder name:
        // "/report.json" has 12 characters, not more than 11 + 1, and is passed over.
        if (name.size() > file.size() + 1 && name.ends_with("/" + file)) {
            // What remains must have its first slash at its end, which means exactly one folder.
            // "Top/report.json" leaves "Top/" and is accepted; "A/B/report.json" leaves "A/B/",
            // whose first slash is at 1 rather than 3.
            const std::string top = name.substr(0, name.size() - file.size());
            if (top.find('/') == top.size() - 1) return std::pair(zip_uint64_t(i), top);
        }
    }
    return std::nullopt;
}

// Where a recording lies in the archive: "<recording>/" at its top or one folder down.
std::optional<std::string> recordingPrefix(zip_t* archive, const std::string& recording) {
    // The folder is recognised by its session.jsonl, so one without that file does not count as a
    // recording. "Top/Session/session.jsonl" gives the prefix "Top/Session/".
    const auto found = findEntry(archive, recording + "/session.jsonl");
    if (!found) return std::nullopt;
    return found->second + recording + "/";
}

// `name` serves only the messages. `limit` covers the sum of all files, not each one. A throw
// partway leaves the files already unpacked in `into`, so clearing that folder is up to the
// caller.
fs::path unpackRecording(zip_t* archive, const std::string& name, const fs::path& into, uint64_t limit,
                         const std::string& recordingName) {
    const std::string missing =
        name + ": no session recording (" + recordingName + "/session.jsonl) in the zip";
    const std::optional<std::string> prefix = recordingPrefix(archive, recordingName);
    if (!prefix) throw FormatError(missing);
    const fs::path recording = into / recordingName;
    std::error_code made;
    fs::create_directories(recording, made);
    if (made) throw FormatError(name + ": cannot unpack into " + recording.string() + ": " + made.message());
    uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        const std::string entry = raw;
        // The prefix ends in a slash, so "Session/" does not pick up "Session.previous/". An entry
        // equal to the prefix is the recording folder itself, made above.
        if (!entry.starts_with(*prefix) || entry.size() == prefix->size()) continue;
        const bool folder = entry.ends_with('/');
        // A folder entry's closing slash is cut off, or safeSteps would find an empty last step
        // and refuse it. With the prefix "Top/Session/", the entry "Top/Session/sub/" keeps 16 -
        // 12 - 1 = 3 characters, "sub".
        const std::string relative = entry.substr(prefix->size(), entry.size() - prefix->size() - (folder ? 1 : 0));
        const std::optional<std::vector<std::string>> steps = safeSteps(relative);
        // One bad name ends the whole unpacking instead of being skipped. The test has to stay
        // ahead of the first use of the name as a path.
        if (!steps) throw FormatError(name + ": entry \"" + entry + "\" has an unsafe name");
        fs::path target = recording;
        for (const std::string& step : *steps) target /= step;
        // A name that is a file in one entry and a folder in another cannot be unpacked.
        std::error_code made;
        // A zip need not list its folders, so a file's parent is made here too. A folder that
        // already exists is no error.
        fs::create_directories(folder ? target : target.parent_path(), made);
        if (made) throw FormatError(name + ": entry \"" + entry + "\" cannot be unpacked: " + made.message());
        if (folder) continue;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) throw FormatError(name + ": entry \"" + entry + "\" cannot be read: " + zip_strerror(archive));
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        // Problems in the loop are noted rather than thrown, since nothing but the zip_fclose
        // below closes `file`. The text from libzip is copied for the same reason: it has to
        // outlast the close.
        std::optional<std::string> problem;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                problem = std::string("cannot be read: ") + zip_file_strerror(file);
                break;
            }
            if (n == 0) break;
            // Counted before the write, so the bytes written never exceed the limit, and a total
            // equal to it still passes. With a limit of 100000 and full buffers, the first 65536
            // bytes are written and the second read, making 131072, stops the loop.
            total += uint64_t(n);
            if (total > limit) {
                problem = "makes the recording larger than " + std::to_string(limit) + " bytes";
                break;
            }
            out.write(buffer.data(), std::streamsize(n));
        }
        zip_fclose(file);
        if (problem) throw FormatError(name + ": entry \"" + entry + "\" " + *problem);
        // Closing flushes the stream, so a full disk may show only now. The test after it also
        // catches a failed open and failed writes, which the stream remembers.
        out.close();
        if (!out) throw FormatError(name + ": entry \"" + entry + "\" cannot be unpacked into " + target.string());
    }
    if (!fs::is_regular_file(recording / "session.jsonl")) throw FormatError(missing);
    return recording;
}

// At most `limit` bytes of an entry's text; none when it cannot be read or is longer.
std::optional<std::string> entryText(zip_t* archive, zip_uint64_t index, size_t limit) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return std::nullopt;
    std::string text;
    std::vector<char> buffer(4096);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buffer.data(), size_t(n));
        // Tested after each chunk, so the text overshoots the limit by at most one buffer before
        // it is given up. A partial text is not returned.
        if (text.size() > limit) {
            ok = false;
            break;
        }
    }
    zip_fclose(file);
    if (!ok) return std::nullopt;
    return text;
}

// A failed zip_open leaves no archive to ask for its error, only a number. The text is copied
// before zip_error_fini releases what it may point to.
std::string openProblem(int code) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, code);
    std::string text = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    return text;
}

}  // namespace

fs::path readRecording(const fs::path& zip, const fs::path& into, uint64_t limit, const std::string& recording) {
    // Declared before the open so that the archive is closed on return and on a throw from
    // unpackRecording alike.
    Reading reading;
    int code = 0;
    reading.handle = zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!reading.handle) throw FormatError(zip.string() + ": not a zip that can be read: " + openProblem(code));
    return unpackRecording(reading.handle, zip.string(), into, limit, recording);
}

Contents contents(const fs::path& zip) {
    Reading reading;
    int code = 0;
    reading.handle = zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!reading.handle) throw FormatError(zip.string() + ": not a zip that can be read: " + openProblem(code));
    Contents found;
    // Looking the names up one by one gives the result the order of `recordingNames`, whatever the
    // archive's order.
    for (const char* recording : recordingNames) {
        if (recordingPrefix(reading.handle, recording)) found.recordings.emplace_back(recording);
    }
    if (const auto about = findEntry(reading.handle, aboutFile)) {
        found.about = entryText(reading.handle, about->first, aboutLimit);
    }
    return found;
}

fs::path readRecording(std::span<const uint8_t> bytes, const std::string& name, const fs::path& into,
                       uint64_t limit, const std::string& recording) {
    if (bytes.empty()) throw FormatError(name + ": not a zip that can be read: the file is empty");
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes. It does not copy them either, so they must stay
    // alive and unchanged until `reading` is destroyed, at the end of this call.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw FormatError(name + ": not a zip that can be read: " + text);
    }
    Reading reading;
    reading.handle = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!reading.handle) {
        // The archive takes over the source only when the open succeeds; after a failure it is
        // still ours to free.
        zip_source_free(source);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw FormatError(name + ": not a zip that can be read: " + text);
    }
    zip_error_fini(&error);
    return unpackRecording(reading.handle, name, into, limit, recording);
}

void write(const fs::path& folder, const fs::path& zip) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) fail("not a folder: " + folder.string(), ENOTDIR);
    // The last step of the path names the top entry, so `folder` must come without a trailing
    // slash: filename() of "a/b/" is empty.
    const std::string top = folder.filename().string();
    // A name of this process and moment beside the target; libzip writes its own
    // temporary file beside that and renames it there on close.
    const fs::path temporary = zip.parent_path() / ("." + zip.filename().string() + "." + std::to_string(::getpid()) + ".part");
    // A leftover of the same name would make the ZIP_EXCL open fail. An error here is ignored, as
    // that open then reports the trouble.
    fs::remove(temporary, error);
    try {
        // Lives inside the try block, so it is discarded during unwinding, before the handlers
        // below remove the temporary file.
        Archive archive;
        int code = 0;
        archive.handle = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
        if (!archive.handle) {
            zip_error_t reason;
            zip_error_init_with_code(&reason, code);
            const std::string text = zip_error_strerror(&reason);
            zip_error_fini(&reason);
            fail("cannot create " + zip.string() + ": " + text);
        }
        if (zip_dir_add(archive.handle, (top + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0) archive.failWith("cannot add " + top);
        for (const fs::path& entry : entries(folder)) {
            const std::string name = top + "/" + entry.lexically_relative(folder).generic_string();
            // Folders get entries of their own, so an empty one survives the round trip.
            if (fs::is_directory(fs::symlink_status(entry))) {
                if (zip_dir_add(archive.handle, (name + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0)
                    archive.failWith("cannot add " + name);
                continue;
            }
            // Start 0 and length -1 mean the whole file. Its content is read only at zip_close, so
            // the folder's files must stay in place until then.
            zip_source_t* source = zip_source_file(archive.handle, entry.c_str(), 0, -1);
            if (!source) archive.failWith("cannot read " + entry.string());
            // On success the archive owns the source; on failure it must be freed here.
            if (zip_file_add(archive.handle, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
                zip_source_free(source);
                archive.failWith("cannot add " + name);
            }
        }
        // Closing reads every file and writes the archive; a failure leaves nothing.
        if (zip_close(archive.handle) < 0) archive.failWith("cannot write " + zip.string());
        // zip_close has freed the archive, so the destructor must not discard it again. After a
        // failed close the handle stays valid, which lets failWith read the reason from it.
        archive.handle = nullptr;
        // Both names lie in one folder, so this is a plain rename that replaces an older zip in
        // one step.
        fs::rename(temporary, zip);
    } catch (const fs::filesystem_error& e) {
        fs::remove(temporary, error);
        // Listing the folder or renaming can throw this type. It goes on as a plain
        // std::system_error with the same code.
        throw std::system_error(e.code(), e.what());
    } catch (...) {
        fs::remove(temporary, error);
        throw;
    }
}

}  // namespace quorvane::ReportZip
