// HostLog: the logging sink of the host layer, a category ("game", "audio",
// "settings") and a message.
#pragma once

#include <string>

namespace quorvane {

class HostLog {
public:
    virtual ~HostLog() = default;
    virtual void info(const std::string& category, const std::string& message) = 0;
    virtual void error(const std::string& category, const std::string& message) = 0;
};

}  // namespace quorvane
