// SyslogHostLog: the desktop shell's host log. Messages go to the system log through
// syslog(3) under the ident "Quorvane" ("<category>: <message>", at the debug,
// informational or error level) and are mirrored to standard error, so that a user
// starting the program from a terminal sees them too. Debug messages (every sound and
// key action) are many: they are written only when asked for, else dropped, so that the
// journal keeps what matters. The ident is opened once per process.
#pragma once

#include <cstdio>
#include <string>

#include "host/HostLog.h"

namespace quorvane {

class SyslogHostLog final : public HostLog {
public:
    // `mirror` receives the same lines ("quorvane: <category>: <message>"); null for none.
    // `withDebug`: debug messages are written too.
    explicit SyslogHostLog(std::FILE* mirror = stderr, bool withDebug = false);
    void debug(const std::string& category, const std::string& message) override;
    void info(const std::string& category, const std::string& message) override;
    void error(const std::string& category, const std::string& message) override;

private:
    void write(int priority, const std::string& category, const std::string& message);
    std::FILE* mirror_;
    bool withDebug_;
};

}  // namespace quorvane
