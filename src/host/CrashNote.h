// CrashNote: the program's own crash reports on a system that keeps none for it. When
// the process dies of a fatal signal, a handler writes a short note into the logs
// folder's "Crashes" folder, "Quorvane <UTC time> <process id>.crash": the build stamp,
// the signal and a backtrace. The handler only uses what is safe inside a signal
// handler (open, write, close and backtrace_symbols_fd on a backtrace whose library was
// loaded beforehand); every text it needs is prepared when it is installed. Then the
// signal's default action ends the process as it would have without the handler.
//
// The bug report looks in the same folder for the newest note of the last seven days
// (`newest`).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane::CrashNote {

// The notes' extension and the first word of their names.
inline constexpr const char* extension = ".crash";
inline constexpr const char* prefix = "Quorvane";

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, writing into
// `crashes` (made now; a note that cannot be written is lost). `buildStamp` heads each
// note. Installing again replaces the folder and stamp.
void install(const std::filesystem::path& crashes, const std::string& buildStamp);

// The name a note written at `unixSeconds` by process `pid` gets:
// "Quorvane 2026-12-16T23.50.07Z 4242.crash".
std::string fileName(long long unixSeconds, long long pid);

// The newest note in `crashes` modified within the seven days before `now`: a regular
// file whose name begins with "Quorvane" and whose extension is exactly ".crash". Among
// equal times the first in name order wins. None when there is none (also for a
// missing or unreadable folder).
std::optional<std::filesystem::path> newest(const std::filesystem::path& crashes,
                                            std::chrono::system_clock::time_point now);

}  // namespace quorvane::CrashNote
