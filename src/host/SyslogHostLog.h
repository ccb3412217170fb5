// SyslogHostLog: the desktop shell's host log. Every message goes to the system log
// through syslog(3) under the ident "Quorvane" ("<category>: <message>", informational
// or error level) and is mirrored to standard error, so that a user starting the
// program from a terminal sees it too. The ident is opened once per process.
#pragma once

#include <cstdio>
#include <string>

#include "host/HostLog.h"

namespace quorvane {

class SyslogHostLog final : public HostLog {
public:
    // `mirror` receives the same lines ("quorvane: <category>: <message>"); null for none.
    explicit SyslogHostLog(std::FILE* mirror = stderr);
    void info(const std::string& category, const std::string& message) override;
    void error(const std::string& category, const std::string& message) override;

private:
    void write(int priority, const std::string& category, const std::string& message);
    std::FILE* mirror_;
};

}  // namespace quorvane
