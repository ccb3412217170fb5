/*
 * Gives a test a fresh folder under the system's temporary directory and removes it with the
 * object; files and folders are made by paths relative to it.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, which then holds the
    // real name.
    std::string pattern = (fs::temp_directory_path() / "quorvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Error-code overloads are used here because an exception leaving a destructor would end the
    // program.
    std::error_code ignored;
    // Folders made unreadable by a test must be opened again before removal.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Runs before the increment that would descend into this entry, so a locked folder is open
        // by the time it is entered.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

fs::path TempDir::write(std::string_view relative, ByteView bytes) const {
    // An absolute path on the right of "/" would replace path_, so the argument must be relative.
    const fs::path file = path_ / fs::path(relative);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
}

fs::path TempDir::write(std::string_view relative, std::string_view text) const {
    return write(relative, ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

fs::path TempDir::mkdir(std::string_view relative) const {
    const fs::path dir = path_ / fs::path(relative);
    fs::create_directories(dir);
    return dir;
}

Bytes readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    // Stream buffer iterators skip no whitespace; an empty file gives empty Bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace quorvane::test
