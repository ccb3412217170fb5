// MemoryStore: a settings store that keeps its values in memory only, for front ends
// without a settings file and as the in-memory side of FileSettingsStore. No lock:
// one thread at a time.
#pragma once

#include <map>

#include "core/monitor/SettingsStore.h"

namespace quorvane {

class MemoryStore final : public SettingsStore {
public:
    MemoryStore() = default;

    std::optional<SettingsValue> object(const std::string& forKey) const override;
    // A Boolean gives 0 or 1, an integer itself, a floating-point number its value cut
    // toward zero (limited to the 64-bit range, 0 for NaN); anything else 0.
    int64_t integer(const std::string& forKey) const override;
    // A Boolean gives itself, a number true when it is not 0; anything else false.
    bool boolean(const std::string& forKey) const override;
    std::optional<std::string> string(const std::string& forKey) const override;
    std::optional<SettingsValue::Dictionary> dictionary(const std::string& forKey) const override;
    void set(const std::optional<SettingsValue>& value, const std::string& forKey) override;

    const std::map<std::string, SettingsValue>& values() const { return values_; }

private:
    std::map<std::string, SettingsValue> values_;
};

}  // namespace quorvane
