// The quit signals' handler and its pipe. Everything the handler touches is set up
// before it is installed: the pipe's write end and the flag of the first signal.
#include "host/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quorvane::QuitSignals {

namespace {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t first = 0;
int writeEnd = -1;

void onSignal(int signal) {
    if (first != 0) {
        // Asked again while ending: the default action, now. The signal is blocked
        // inside its handler, so it is delivered as the handler returns.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    first = signal;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; nothing more is needed.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

int install() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : handled) sigaddset(&action.sa_mask, signal);
    // Interrupted system calls elsewhere in the program go on as if nothing happened.
    action.sa_flags = SA_RESTART;
    for (int signal : handled) ::sigaction(signal, &action, nullptr);
    return ends[0];
}

int received() { return first; }

void drain(int readEnd) {
    unsigned char buffer[64];
    while (::read(readEnd, buffer, sizeof buffer) > 0) {
    }
}

std::string name(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

void endAsSignalled() {
    const int signal = first;
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace quorvane::QuitSignals
