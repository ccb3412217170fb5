// SettingsStore: the key-value store that keeps the user's settings (the platform's
// user defaults, a JSON file, or memory). Values pass through it loosely typed, as the
// platforms hold them: Booleans, integers, floating-point numbers, texts, lists and
// text-keyed maps of these.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvane {

struct SettingsValue {
    using List = std::vector<SettingsValue>;
    using Dictionary = std::map<std::string, SettingsValue>;

    std::variant<bool, int64_t, double, std::string, List, Dictionary> value;

    SettingsValue(bool v) : value(v) {}
    SettingsValue(int64_t v) : value(v) {}
    SettingsValue(int v) : value(int64_t(v)) {}
    SettingsValue(double v) : value(v) {}
    SettingsValue(std::string v) : value(std::move(v)) {}
    SettingsValue(const char* v) : value(std::string(v)) {}
    SettingsValue(List v) : value(std::move(v)) {}
    SettingsValue(Dictionary v) : value(std::move(v)) {}

    bool operator==(const SettingsValue&) const = default;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value, or none when the key is absent.
    virtual std::optional<SettingsValue> object(const std::string& forKey) const = 0;
    // The stored value read as a signed integer.
    virtual int64_t integer(const std::string& forKey) const = 0;
    // The stored value read as a Boolean.
    virtual bool boolean(const std::string& forKey) const = 0;
    // The stored value if it is a text, else none.
    virtual std::optional<std::string> string(const std::string& forKey) const = 0;
    // The stored value if it is a text-keyed map, else none.
    virtual std::optional<SettingsValue::Dictionary> dictionary(const std::string& forKey) const = 0;
    // Stores a value under a key; none removes the key.
    virtual void set(const std::optional<SettingsValue>& value, const std::string& forKey) = 0;
};

}  // namespace quorvane
