// The host layer stays free of toolkits and the core free of the host: no header of
// Qt, SDL or another toolkit is included under src/host/, and nothing under src/core/
// includes a header of src/host/ or src/app/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Every include line of the sources under a folder of src/, as "file: line".
std::vector<std::string> includes(const std::string& folder, const std::regex& pattern) {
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
            if (std::regex_search(line, pattern)) found.push_back(entry.path().string() + ": " + line);
    }
    return found;
}

TEST(Layering, HostIncludesNoToolkit) {
    const std::regex toolkit(R"(^\s*#\s*include\s*[<"](Q[A-Za-z]|qt|SDL|GL/|gtk|X11/|wayland|app/))");
    EXPECT_EQ(includes("host", toolkit), std::vector<std::string>{});
}

TEST(Layering, CoreIncludesNoHostOrApp) {
    const std::regex upper(R"(^\s*#\s*include\s*[<"](host|app)/)");
    EXPECT_EQ(includes("core", upper), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvane
