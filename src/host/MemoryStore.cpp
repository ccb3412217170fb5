// MemoryStore: the loose reading rules of the settings interface over a plain map.
#include "host/MemoryStore.h"

#include <cmath>

namespace quorvane {

// Keeps settings in a map and converts them only when they are read, so a value stays stored in
// the type it was set with. The getters other than this one answer a missing key and an unsuitable
// type alike; only here can a caller tell the two apart.
std::optional<SettingsValue> MemoryStore::object(const std::string& forKey) const {
    const auto found = values_.find(forKey);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

int64_t MemoryStore::integer(const std::string& forKey) const {
    const auto found = values_.find(forKey);
    if (found == values_.end()) return 0;
    const auto& v = found->second.value;
    if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const int64_t* i = std::get_if<int64_t>(&v)) return *i;
    if (const double* d = std::get_if<double>(&v)) {
        // NaN fails both range comparisons below, so it has to leave before the cast, which is
        // undefined for it.
        if (std::isnan(*d)) return 0;
        // As a double this literal rounds up to 2^63, one past INT64_MAX, so >= stops the first
        // value the cast could not hold.
        if (*d >= 9223372036854775807.0) return INT64_MAX;
        if (*d <= -9223372036854775808.0) return INT64_MIN;
        return int64_t(*d);
    }
    return 0;
}

bool MemoryStore::boolean(const std::string& forKey) const {
    const auto found = values_.find(forKey);
    if (found == values_.end()) return false;
    const auto& v = found->second.value;
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    if (const int64_t* i = std::get_if<int64_t>(&v)) return *i != 0;
    // Any fraction counts: 0.5 is true here although integer gives 0 for it.
    if (const double* d = std::get_if<double>(&v)) return *d != 0.0;
    return false;
}

std::optional<std::string> MemoryStore::string(const std::string& forKey) const {
    const auto found = values_.find(forKey);
    if (found == values_.end()) return std::nullopt;
    if (const std::string* s = std::get_if<std::string>(&found->second.value)) return *s;
    return std::nullopt;
}

std::optional<SettingsValue::Dictionary> MemoryStore::dictionary(const std::string& forKey) const {
    const auto found = values_.find(forKey);
    if (found == values_.end()) return std::nullopt;
    if (const auto* map = std::get_if<SettingsValue::Dictionary>(&found->second.value)) return *map;
    return std::nullopt;
}

void MemoryStore::set(const std::optional<SettingsValue>& value, const std::string& forKey) {
    if (value) {
        values_.insert_or_assign(forKey, *value);
    } else {
        // Storing nothing removes the key; erasing an absent one does nothing.
        values_.erase(forKey);
    }
}

}  // namespace quorvane
