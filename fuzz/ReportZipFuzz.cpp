// A bug report's zip, as a developer hands it to the replay: any bytes either give the
// recording folder, unpacked inside the folder given and holding "session.jsonl", or
// the reader's FormatError; nothing is written outside that folder. The list of the
// report's recordings and its "report.json" (read as what the report says of itself)
// name only the recordings a report may hold.
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzTarget.h"
#include "ScratchFolder.h"
#include "core/formats/FormatError.h"
#include "host/BugReport.h"
#include "host/ReportZip.h"

using namespace quorvane;

// Every input unpacks into a folder inside a private temporary folder, so that an entry
// escaping it would show as another entry of that parent.
QUORVANE_FUZZ_TARGET(data, size) {
    static const fuzz::ScratchFolder scratch;
    const std::filesystem::path into = scratch.root() / "into";
    std::filesystem::remove_all(into);
    fuzz::expectOnly<FormatError>([&] {
        const std::filesystem::path recording =
            ReportZip::readRecording(ByteView(data, size), "report.zip", into, 1 << 20);
        fuzz::check(recording == into / "Session", "the recording is the Session folder unpacked");
        fuzz::check(std::filesystem::is_regular_file(recording / "session.jsonl"), "the recording holds its file");
    });
    const std::filesystem::path zip = scratch.root() / "report.zip";
    std::ofstream(zip, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const auto known = [](const std::string& name) {
        for (const char* recording : ReportZip::recordingNames)
            if (name == recording) return true;
        return false;
    };
    fuzz::expectOnly<FormatError>([&] {
        const ReportZip::Contents contents = ReportZip::contents(zip);
        for (const std::string& name : contents.recordings) fuzz::check(known(name), "a recording a report may hold");
        if (contents.about) {
            fuzz::check(contents.about->size() <= ReportZip::aboutLimit, "report.json read within its limit");
            if (const auto about = BugReport::readAbout(*contents.about)) fuzz::check(known(about->replay), "a known recording");
        }
    });
    if (const auto about = BugReport::readAbout(std::string_view(reinterpret_cast<const char*>(data), size)))
        fuzz::check(known(about->replay), "a known recording");
    std::filesystem::remove(zip);
    for (const auto& entry : std::filesystem::directory_iterator(scratch.root())) {
        if (entry.path() != into && entry.path() != scratch.game()) fuzz::finding("written outside the folder:", entry.path().c_str());
    }
    return 0;
}
