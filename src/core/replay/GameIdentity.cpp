// GameIdentity: the digest of a game folder's scripts and starting levels, and the names
// built from it.
#include "core/replay/GameIdentity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/formats/FormatError.h"
#include "core/replay/Sha256.h"
#include "core/text/Text.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

void feed(Sha256::Hasher& hasher, std::string_view text) {
    hasher.update(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The folder's files by their upper-cased names, each as "<FOLDER>/<NAME>", its size and
// its bytes, read in pieces so that a large file is never held whole.
void feedFolder(Sha256::Hasher& hasher, const GameFolder& folder, const std::string& name) {
    const std::optional<fs::path> dir = folder.resolve(name);
    if (!dir) return;
    std::vector<std::pair<std::string, fs::path>> files;
    for (const std::string& entry : folder.list(name)) {
        std::error_code error;
        const fs::path path = *dir / entry;
        if (fs::is_regular_file(path, error)) files.emplace_back(pyUpper(entry), path);
    }
    std::sort(files.begin(), files.end());
    std::vector<char> buffer(1 << 16);
    for (const auto& [upper, path] : files) {
        feed(hasher, name + "/" + upper + "\n");
        std::ifstream in(path, std::ios::binary);
        uint64_t size = 0;
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            const std::streamsize n = in.gcount();
            if (n <= 0) break;
            size += uint64_t(n);
            hasher.update(std::span(reinterpret_cast<const uint8_t*>(buffer.data()), size_t(n)));
        }
        feed(hasher, "\n" + std::to_string(size) + "\n");
    }
}

}  // namespace

GameIdentity GameIdentity::of(const GameFolder& folder) {
    Sha256::Hasher hasher;
    feed(hasher, "quorvane game\n");
    feedFolder(hasher, folder, "SCRIPT");
    feedFolder(hasher, folder, "INITGAME");
    // Named as the folder it stands for, also when given as "." or a relative path.
    std::error_code error;
    const fs::path absolute = fs::absolute(folder.url, error);
    return GameIdentity{hasher.hex().substr(0, 16), quorvane::folderName(error ? folder.url : absolute)};
}

std::string GameIdentity::shown() const { return "\u201c" + name + "\u201d (" + id + ")"; }

std::string GameIdentity::folderName() const {
    // Letters of any script, digits, blanks and a few marks stay; a separator, a control
    // character or a leading dot (a hidden file) become "_".
    std::string safe;
    for (unsigned char c : name) {
        const bool plain = c >= 0x80 || std::isalnum(c) || std::string_view(" -_.,()+&'").find(char(c)) != std::string_view::npos;
        safe += plain ? char(c) : '_';
    }
    if (!safe.empty() && safe.front() == '.') safe.front() = '_';
    if (safe.size() > 48) {
        size_t cut = 48;
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xc0) == 0x80) --cut;  // whole characters
        safe.resize(cut);
    }
    while (!safe.empty() && safe.back() == ' ') safe.pop_back();
    return safe.empty() ? id : safe + " " + id;
}

fs::path GameIdentity::folderIn(const fs::path& root) const {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
        const std::string entryName = entry->path().filename().string();
        if ((entryName == id || entryName.ends_with(" " + id)) && entry->is_directory(error)) found.push_back(entryName);
    }
    if (found.empty()) return root / folderName();
    std::sort(found.begin(), found.end());
    return root / found.front();
}

bool GameIdentity::isId(const std::string& text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

void refuseOtherGame(const std::optional<GameIdentity>& saved, const GameIdentity& open, const std::string& what) {
    if (!saved || *saved == open) return;
    throw FormatError(what + " was made in the game " + saved->shown() + ", not in the open game " + open.shown());
}

}  // namespace quorvane
