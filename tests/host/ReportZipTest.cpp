// Report zips as unzip and zipinfo read them: one top-level folder holding everything,
// an archive that tests clean, and no zip (nor a part of one) after a failure. The
// recording read back out of a zip: only its "Session" folder, and a damaged or
// hostile zip refused, naming the zip and the entry, with nothing written outside.
#include "host/ReportZip.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <optional>

#include "core/formats/FormatError.h"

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

// The files below a folder, as "relative path=content" lines in name order.
std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        if (!it->is_regular_file()) continue;
        const Bytes bytes = test::readFile(it->path());
        found.push_back(it->path().lexically_relative(root).generic_string() + "=" +
                        std::string(bytes.begin(), bytes.end()));
    }
    std::sort(found.begin(), found.end());
    return found;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes zips of the given entries with python's zipfile in one run, names and contents
// exactly as given ("/" at the end of a name for a folder).
void pythonZips(const std::vector<std::pair<fs::path, Entries>>& zips) {
    const auto hex = [](const std::string& text) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        for (const unsigned char c : text) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return "bytes.fromhex('" + out + "').decode()";
    };
    std::string script = "import zipfile\n";
    for (const auto& [zip, entries] : zips) {
        script += "with zipfile.ZipFile(" + hex(zip.string()) + ", 'w', zipfile.ZIP_DEFLATED) as z:\n    pass\n";
        for (const auto& [name, content] : entries) {
            script += "    z.writestr(" + hex(name) + ", " + hex(content) + ")\n";
        }
    }
    test::runPython(script);
}

TEST(ReportZipTest, TheRecordingComesBackOutOfAReport) {
    test::TempDir dir;
    const std::string name = "Quorvane Report 2025-01-31T13.05.09Z";
    dir.write(name + "/report.txt", "Quorvane bug report\n");
    dir.write(name + "/Session/session.jsonl", "{\"version\":1}\n");
    dir.write(name + "/Session/start.d/GAME.DAT", "saved");
    dir.write(name + "/Session.previous/session.jsonl", "older\n");
    ReportZip::write(dir.path() / name, dir.path() / "report.zip");
    const fs::path into = dir.path() / "out";
    EXPECT_EQ(ReportZip::readRecording(dir.path() / "report.zip", into), into / "Session");
    EXPECT_EQ(filesBelow(into), (std::vector<std::string>{"Session/session.jsonl={\"version\":1}\n",
                                                          "Session/start.d/GAME.DAT=saved"}));

    // A recording zipped on its own, with "Session" at the top, reads as well, also from
    // bytes.
    pythonZips({{dir.path() / "top.zip", {{"Session/", ""}, {"Session/session.jsonl", "top"}, {"other.txt", "x"}}}});
    const Bytes bytes = test::readFile(dir.path() / "top.zip");
    EXPECT_EQ(ReportZip::readRecording(bytes, "top.zip", dir.path() / "top"), dir.path() / "top" / "Session");
    EXPECT_EQ(filesBelow(dir.path() / "top"), (std::vector<std::string>{"Session/session.jsonl=top"}));
}

TEST(ReportZipTest, AZipWithoutASafeRecordingIsRefused) {
    test::TempDir dir;
    struct Case {
        std::string name;
        Entries entries;  // empty: not a zip
        std::string message;
        uint64_t limit = ReportZip::recordingLimit;
    };
    const Case cases[] = {
        {"escape.zip", {{"R/Session/session.jsonl", "x"}, {"R/Session/../../evil", "x"}},
         "escape.zip: entry \"R/Session/../../evil\" has an unsafe name"},
        {"dots.zip", {{"R/Session/session.jsonl", "x"}, {"R/Session/start.d/./GAME.DAT", "x"}},
         "dots.zip: entry \"R/Session/start.d/./GAME.DAT\" has an unsafe name"},
        {"back.zip", {{"R/Session/session.jsonl", "x"}, {"R/Session/a\\..\\..\\evil", "x"}},
         "back.zip: entry \"R/Session/a\\..\\..\\evil\" has an unsafe name"},
        {"none.zip",
         {{"R/report.txt", "x"}, {"R/Session.previous/session.jsonl", "x"}, {"A/B/Session/session.jsonl", "x"}},
         "none.zip: no session recording (Session/session.jsonl) in the zip"},
        {"clash.zip", {{"Session/session.jsonl", "x"}, {"Session/start.d", "a file"}, {"Session/start.d/GAME.DAT", "x"}},
         "clash.zip: entry \"Session/start.d/GAME.DAT\" cannot be unpacked"},
        {"large.zip", {{"Session/session.jsonl", std::string(3000, 'a')}},
         "large.zip: entry \"Session/session.jsonl\" makes the recording larger than 2048 bytes", 2048},
        {"text.zip", {}, "text.zip: not a zip that can be read"},
    };
    std::vector<std::pair<fs::path, Entries>> zips;
    for (const Case& c : cases) {
        if (c.entries.empty()) {
            dir.write(c.name, "Quorvane bug report\n");
        } else {
            zips.emplace_back(dir.path() / c.name, c.entries);
        }
    }
    pythonZips(zips);
    for (const Case& c : cases) {
        const fs::path zip = dir.path() / c.name;
        const fs::path into = dir.path() / ("into-" + c.name) / "inner";
        const std::string expected = dir.path().string() + "/" + c.message;
        try {
            ReportZip::readRecording(zip, into, c.limit);
            ADD_FAILURE() << "read " << c.name;
        } catch (const FormatError& failure) {
            EXPECT_EQ(std::string(failure.what()).substr(0, expected.size()), expected);
        }
        // Nothing lies beside the folder it unpacks into.
        if (fs::exists(into.parent_path())) {
            for (const auto& entry : fs::directory_iterator(into.parent_path())) EXPECT_EQ(entry.path(), into) << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(dir.path() / "evil"));
}

}  // namespace
}  // namespace quorvane
