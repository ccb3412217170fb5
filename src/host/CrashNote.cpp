// CrashNote: the fatal-signal handler and the search for its notes.
#include "host/CrashNote.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

namespace quorvane::CrashNote {

namespace fs = std::filesystem;

namespace {

constexpr int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Prepared at installation, read by the handler: the folder with a trailing "/" and the
// note's heading. Fixed arrays, so the handler touches no allocator.
char folder[4096];
char heading[512];
// The handler's stack, so that a stack overflow can still be reported.
alignas(16) char alternateStack[64 * 1024];

// Appends `text` to `out` (of `size` bytes, kept terminated); async-signal-safe.
void append(char* out, size_t size, const char* text) {
    size_t n = 0;
    while (n < size && out[n] != '\0') ++n;
    for (; *text != '\0' && n + 1 < size; ++text) out[n++] = *text;
    if (n < size) out[n] = '\0';
}

// A non-negative number in decimal, zero-padded to `width`; async-signal-safe.
void appendNumber(char* out, size_t size, long long value, int width = 1) {
    char digits[24];
    int n = 0;
    if (value < 0) value = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 23);
    while (n < width && n < 23) digits[n++] = '0';
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
    append(out, size, text);
}

void writeAll(int fd, const char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= size_t(written);
    }
}

void handler(int signal) {
    char path[sizeof folder + 96];
    path[0] = '\0';
    append(path, sizeof path, folder);
    char name[96];
    name[0] = '\0';
    // fileName's work by hand: the C library's time formatting is not safe here.
    const long long now = (long long)::time(nullptr);
    long long days = now / 86400;
    const long long secs = now % 86400;
    const long long z = days + 719468;
    const long long era = z / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    append(name, sizeof name, "Quorvane ");
    appendNumber(name, sizeof name, y, 4);
    append(name, sizeof name, "-");
    appendNumber(name, sizeof name, m, 2);
    append(name, sizeof name, "-");
    appendNumber(name, sizeof name, d, 2);
    append(name, sizeof name, "T");
    appendNumber(name, sizeof name, secs / 3600, 2);
    append(name, sizeof name, ".");
    appendNumber(name, sizeof name, secs / 60 % 60, 2);
    append(name, sizeof name, ".");
    appendNumber(name, sizeof name, secs % 60, 2);
    append(name, sizeof name, "Z ");
    appendNumber(name, sizeof name, (long long)::getpid());
    append(name, sizeof name, ".crash");
    append(path, sizeof path, name);

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char line[128];
        line[0] = '\0';
        append(line, sizeof line, "Signal ");
        appendNumber(line, sizeof line, signal);
        append(line, sizeof line, "\nBacktrace:\n");
        writeAll(fd, heading);
        writeAll(fd, line);
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // The default action now: the process ends by the same signal.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Copies a text into a fixed buffer, cut to fit.
void store(char* out, size_t size, const std::string& text) {
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

std::string fileName(long long unixSeconds, long long pid) {
    const std::time_t t = std::time_t(unixSeconds);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H.%M.%SZ", &utc);
    return std::string(prefix) + " " + stamp + " " + std::to_string(pid) + extension;
}

void install(const fs::path& crashes, const std::string& buildStamp) {
    std::error_code error;
    fs::create_directories(crashes, error);
    std::string dir = crashes.string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    // A folder path too long for the buffer would name another place: no notes then.
    if (dir.size() >= sizeof folder) dir.clear();
    store(folder, sizeof folder, dir);
    store(heading, sizeof heading, "Quorvane " + buildStamp + " crashed.\n");
    // backtrace loads its unwinder on first use, which allocates: done here, not in the
    // handler.
    void* frames[4];
    (void)::backtrace(frames, 4);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int signal : signals) ::sigaction(signal, &action, nullptr);
}

std::optional<fs::path> newest(const fs::path& crashes, std::chrono::system_clock::time_point now) {
    std::error_code error;
    std::vector<fs::path> names;
    for (fs::directory_iterator it(crashes, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || it->path().extension() != extension) continue;
        if (!it->is_regular_file(error)) continue;
        names.push_back(it->path());
    }
    std::sort(names.begin(), names.end());
    const auto cutoff = now - std::chrono::seconds(604800);
    std::optional<fs::path> best;
    std::chrono::system_clock::time_point bestTime;
    for (const fs::path& file : names) {
        std::error_code timeError;
        const fs::file_time_type written = fs::last_write_time(file, timeError);
        if (timeError) continue;
        const auto time = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(written));
        if (time <= cutoff) continue;
        if (!best || time > bestTime) {
            best = file;
            bestTime = time;
        }
    }
    return best;
}

}  // namespace quorvane::CrashNote
