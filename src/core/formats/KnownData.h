// The table of the known release's files: path, size and the MD5 digest of the first
// 5000 bytes. The rows are data of that release, which does not ship with the engine:
// the built-in table is empty, and the check takes any table it is given.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quorvane {

struct KnownFile {
    std::string path;  // upper case, "/" between folder and file
    int64_t size = 0;
    std::string md5;   // 32 lower-case hex digits of the file's head
};

namespace KnownData {

inline constexpr const char* release = "Zemrin 2.1.0.14 (English)";

// The built-in table (empty: see above).
std::span<const KnownFile> files();

}  // namespace KnownData
}  // namespace quorvane
