// The host layer stays free of toolkits and the core free of the host: no header of
// Qt, SDL or another toolkit is included under src/host/, and nothing under src/core/
// includes a header of src/host/ or src/app/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Every include line of the sources under a folder of src/, as "file: line".
// The included path of an include line, "" for other lines.
std::string includedPath(const std::string& line) {
    const auto hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#') return "";
    const auto word = line.find_first_not_of(" \t", hash + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0) return "";
    const auto open = line.find_first_of("<\"", word + 7);
    if (open == std::string::npos) return "";
    return line.substr(open + 1);
}

bool startsWithAny(const std::string& path, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (path.rfind(p, 0) == 0) return true;
    return false;
}

std::vector<std::string> includes(const std::string& folder, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> found;
    const fs::path root = fs::path(QUORVANE_SOURCE_DIR) / "src" / folder;
    EXPECT_TRUE(fs::is_directory(root)) << root;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line))
            if (startsWithAny(includedPath(line), prefixes)) found.push_back(entry.path().string() + ": " + line);
    }
    return found;
}

TEST(Layering, HostIncludesNoToolkit) {
    EXPECT_EQ(includes("host", {"Q", "qt", "SDL", "GL/", "gtk", "X11/", "wayland", "app/"}),
              std::vector<std::string>{});
}

TEST(Layering, CoreIncludesNoHostOrApp) {
    EXPECT_EQ(includes("core", {"host/", "app/"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvane
