// HostLog: the logging sink of the host layer, a category ("game", "audio", "keys",
// "settings") and a message, at one of three levels: `debug` for the routine events that
// only someone chasing a problem wants (every sound played, every key action), `info`
// for what a user or a bug report needs (the sound device started, a save loaded),
// `error` for failures.
#pragma once

#include <string>

namespace quorvane {

class HostLog {
public:
    virtual ~HostLog() = default;
    virtual void debug(const std::string& category, const std::string& message) = 0;
    virtual void info(const std::string& category, const std::string& message) = 0;
    virtual void error(const std::string& category, const std::string& message) = 0;
};

}  // namespace quorvane
