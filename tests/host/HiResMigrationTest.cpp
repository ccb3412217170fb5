// The older pack layout moves into "2x" once, and only when "2x" is not there yet.
#include "host/HiResMigration.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(HiResMigrationTest, MovesRoomsAndTexIntoTwoX) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;  // files below the art folder afterwards
    };
    const std::vector<Case> cases = {
        {"both", {"rooms/A.png", "tex/B.png", "other/C.png"}, {"2x/rooms/A.png", "2x/tex/B.png", "other/C.png"}},
        {"rooms only", {"rooms/A.png"}, {"2x/rooms/A.png"}},
        {"2x exists: nothing moves", {"2x/rooms/Z.png", "rooms/A.png"}, {"2x/rooms/Z.png", "rooms/A.png"}},
        {"neither: nothing made", {"other/C.png"}, {"other/C.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const std::string& file : c.before) dir.write("HD/" + file, "png");
        migrateHiResPack(dir.path() / "HD");
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "HD")) {
            if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(dir.path() / "HD").string());
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.after);
    }
    test::TempDir none;
    migrateHiResPack(none.path() / "HD");  // a missing art folder stays missing
    EXPECT_FALSE(fs::exists(none.path() / "HD"));
}

}  // namespace
}  // namespace quorvane
