// Report zips as unzip and zipinfo read them: one top-level folder holding everything,
// an archive that tests clean, and no zip (nor a part of one) after a failure.
#include "host/ReportZip.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "support/Python.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(ReportZipTest, TheFolderIsTheSingleTopLevelEntry) {
    test::TempDir dir;
    const std::string name = "Quorvane Report 2025-01-31T13.05.09Z";
    dir.write(name + "/report.txt", "Quorvane bug report\n");
    dir.write(name + "/Session/session.jsonl", "{\"version\":1}\n");
    dir.write(name + "/Session/start.d/GAME.DAT", std::string(70000, 'x'));
    dir.mkdir(name + "/Session.previous");
    fs::create_symlink("/etc/passwd", dir.path() / name / "outside");
    const fs::path zip = dir.path() / "Reports" / (name + ".zip");
    fs::create_directories(zip.parent_path());
    ReportZip::write(dir.path() / name, zip);

    const std::string quoted = "'" + zip.string() + "'";
    const auto [tested, clean] = test::commandOutput("unzip -t " + quoted);
    EXPECT_TRUE(clean) << tested;
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
    const auto [listing, listed] = test::commandOutput("zipinfo -1 " + quoted);
    ASSERT_TRUE(listed) << listing;
    // Every entry lies below the folder; a link to a file elsewhere is left out.
    EXPECT_EQ(listing, name + "/\n" + name + "/Session/\n" + name + "/Session/session.jsonl\n" + name +
                           "/Session/start.d/\n" + name + "/Session/start.d/GAME.DAT\n" + name +
                           "/Session.previous/\n" + name + "/report.txt\n");
    const auto [content, read] = test::commandOutput("unzip -p " + quoted + " '" + name + "/Session/start.d/GAME.DAT' | wc -c");
    EXPECT_TRUE(read);
    EXPECT_EQ(content, "70000\n");
    // Nothing but the zip beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(zip.parent_path()), fs::directory_iterator()), 1);
}

TEST(ReportZipTest, AFailedArchiveLeavesNoZip) {
    test::TempDir dir;
    dir.write("report/report.txt", "text");
    // The target's folder is missing; the folder to pack is missing; the target is a
    // folder, so the finished archive cannot be renamed over it.
    EXPECT_THROW(ReportZip::write(dir.path() / "report", dir.path() / "none" / "r.zip"), std::system_error);
    EXPECT_THROW(ReportZip::write(dir.path() / "gone", dir.path() / "r.zip"), std::system_error);
    EXPECT_FALSE(fs::exists(dir.path() / "r.zip"));
    dir.mkdir("taken.zip/inside");
    EXPECT_THROW(ReportZip::write(dir.path() / "report", dir.path() / "taken.zip"), std::system_error);
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken.zip/inside"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"report", "taken.zip"}));
}

}  // namespace
}  // namespace quorvane
