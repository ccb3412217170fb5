// Optional values in the engine's own JSON documents (the member of a save beside the
// DOS files): absent is written as null, and null is read back as absent.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace quorvane {

// The value, or null when there is none.
template <typename T>
nlohmann::json orNull(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The value under `name`, none when it is null. Throws nlohmann::json::exception when the
// object lacks `name` or its value is of another kind.
template <typename T>
std::optional<T> optionalAt(const nlohmann::json& object, const char* name) {
    const nlohmann::json& value = object.at(name);
    if (value.is_null()) return std::nullopt;
    return value.get<T>();
}

}  // namespace quorvane
