// The system log sink: syslog(3) with the ident "Quorvane", mirrored to a stream.
#include "host/SyslogHostLog.h"

#include <syslog.h>

#include <mutex>

namespace quorvane {

SyslogHostLog::SyslogHostLog(std::FILE* mirror, bool withDebug) : mirror_(mirror), withDebug_(withDebug) {
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("Quorvane", LOG_PID, LOG_USER); });
}

void SyslogHostLog::debug(const std::string& category, const std::string& message) {
    if (withDebug_) write(LOG_DEBUG, category, message);
}

void SyslogHostLog::info(const std::string& category, const std::string& message) {
    write(LOG_INFO, category, message);
}

void SyslogHostLog::error(const std::string& category, const std::string& message) {
    write(LOG_ERR, category, message);
}

void SyslogHostLog::write(int priority, const std::string& category, const std::string& message) {
    // The message is an argument, never the format: a "%" in it is printed as it is.
    ::syslog(priority, "%s: %s", category.c_str(), message.c_str());
    if (mirror_) {
        std::fprintf(mirror_, "quorvane: %s: %s\n", category.c_str(), message.c_str());
        std::fflush(mirror_);
    }
}

}  // namespace quorvane
