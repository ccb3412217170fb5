// The shell's system log sink, seen through its mirror: informational and error lines
// always come out, the routine debug lines (every sound, every key action) only when
// they were asked for.
#include "host/SyslogHostLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quorvane {
namespace {

// Everything written to a mirror file so far.
std::string mirrored(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    return text;
}

TEST(SyslogHostLog, DebugLinesOnlyWhenAskedForInfoAndErrorsAlways) {
    for (const bool withDebug : {false, true}) {
        SCOPED_TRACE(withDebug ? "with debug" : "without debug");
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        SyslogHostLog log(file, withDebug);
        log.debug("audio", "voice tick 3 #0 DOOR");
        log.info("game", "loaded GAME1.IM1");
        log.error("audio", "engine start failed: 100% busy");
        log.info("keys", "");
        const std::string expected = std::string(withDebug ? "quorvane: audio: voice tick 3 #0 DOOR\n" : "") +
                                     "quorvane: game: loaded GAME1.IM1\n"
                                     "quorvane: audio: engine start failed: 100% busy\n"
                                     "quorvane: keys: \n";
        EXPECT_EQ(mirrored(file), expected);
        std::fclose(file);
    }
}

}  // namespace
}  // namespace quorvane
