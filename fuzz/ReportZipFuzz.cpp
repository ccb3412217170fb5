// A bug report's zip, as a developer hands it to the replay: any bytes either give the
// recording folder, unpacked inside the folder given and holding "session.jsonl", or
// the reader's FormatError; nothing is written outside that folder.
#include <filesystem>
#include <string>

#include "FuzzTarget.h"
#include "ScratchFolder.h"
#include "core/formats/FormatError.h"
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
    for (const auto& entry : std::filesystem::directory_iterator(scratch.root())) {
        if (entry.path() != into && entry.path() != scratch.game()) fuzz::finding("written outside the folder:", entry.path().c_str());
    }
    return 0;
}
