// ReportZip: the report folder as one zip archive, through libzip.
#include "host/ReportZip.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quorvane::ReportZip {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, int code = EIO) {
    throw std::system_error(code, std::generic_category(), what);
}

// The archive being written; discarded (nothing written) unless closed.
struct Archive {
    zip_t* handle = nullptr;
    ~Archive() {
        if (handle) zip_discard(handle);
    }
    [[noreturn]] void failWith(const std::string& what) {
        const std::string reason = handle ? zip_strerror(handle) : "";
        fail(what + (reason.empty() ? "" : ": " + reason));
    }
};

// The folder's entries below `root`, files and folders, in name order so that archives
// of the same folder list their entries alike.
std::vector<fs::path> entries(const fs::path& root) {
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status) || fs::is_regular_file(status)) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

void write(const fs::path& folder, const fs::path& zip) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) fail("not a folder: " + folder.string(), ENOTDIR);
    const std::string top = folder.filename().string();
    // A name of this process and moment beside the target; libzip writes its own
    // temporary file beside that and renames it there on close.
    const fs::path temporary = zip.parent_path() / ("." + zip.filename().string() + "." + std::to_string(::getpid()) + ".part");
    fs::remove(temporary, error);
    try {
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
            if (fs::is_directory(fs::symlink_status(entry))) {
                if (zip_dir_add(archive.handle, (name + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0)
                    archive.failWith("cannot add " + name);
                continue;
            }
            zip_source_t* source = zip_source_file(archive.handle, entry.c_str(), 0, -1);
            if (!source) archive.failWith("cannot read " + entry.string());
            if (zip_file_add(archive.handle, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
                zip_source_free(source);
                archive.failWith("cannot add " + name);
            }
        }
        // Closing reads every file and writes the archive; a failure leaves nothing.
        if (zip_close(archive.handle) < 0) archive.failWith("cannot write " + zip.string());
        archive.handle = nullptr;
        fs::rename(temporary, zip);
    } catch (const fs::filesystem_error& e) {
        fs::remove(temporary, error);
        throw std::system_error(e.code(), e.what());
    } catch (...) {
        fs::remove(temporary, error);
        throw;
    }
}

}  // namespace quorvane::ReportZip
