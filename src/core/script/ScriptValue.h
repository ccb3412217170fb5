// ScriptValue: the value of the script language, an integer, a string or a list of
// values. A list is held through a shared, never-changed payload, so values copy
// cheaply and lists nest to any depth.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quorvane {

class ScriptValue {
public:
    using List = std::vector<ScriptValue>;
    // The language's three cases: `int`, `str` and `list` (`int` is spelt `integer`
    // here, the word being taken in C++).
    enum class Kind { integer, str, list };

    // The int 0.
    ScriptValue() : payload_(int64_t(0)) {}
    explicit ScriptValue(int64_t number) : payload_(number) {}
    explicit ScriptValue(int number) : payload_(int64_t(number)) {}
    // A string, as UTF-8 text.
    explicit ScriptValue(std::string text) : payload_(std::move(text)) {}
    explicit ScriptValue(const char* text) : payload_(std::string(text)) {}
    explicit ScriptValue(List items) : payload_(std::make_shared<const List>(std::move(items))) {}

    ScriptValue(const ScriptValue&) = default;
    ScriptValue(ScriptValue&&) noexcept = default;
    // An int written over an int, the machine's commonest write, is a plain store.
    ScriptValue& operator=(const ScriptValue& other) {
        int64_t* mine = std::get_if<int64_t>(&payload_);
        const int64_t* theirs = std::get_if<int64_t>(&other.payload_);
        if (mine != nullptr && theirs != nullptr) {
            *mine = *theirs;
        } else {
            payload_ = other.payload_;
        }
        return *this;
    }
    ScriptValue& operator=(ScriptValue&& other) noexcept {
        int64_t* mine = std::get_if<int64_t>(&payload_);
        const int64_t* theirs = std::get_if<int64_t>(&other.payload_);
        if (mine != nullptr && theirs != nullptr) {
            *mine = *theirs;
        } else {
            payload_ = std::move(other.payload_);
        }
        return *this;
    }

    Kind kind() const { return Kind(payload_.index()); }
    bool isInt() const { return kind() == Kind::integer; }
    bool isStr() const { return kind() == Kind::str; }
    bool isList() const { return kind() == Kind::list; }

    // The payload of the matching case; asking for another case is a programming
    // error (std::bad_variant_access).
    int64_t asInt() const { return std::get<int64_t>(payload_); }
    const std::string& asStr() const { return std::get<std::string>(payload_); }
    const List& asList() const { return *std::get<std::shared_ptr<const List>>(payload_); }

    // The number of an int and 0 for a string or a list, as script arithmetic reads
    // any value.
    int64_t intOrZero() const {
        const int64_t* number = std::get_if<int64_t>(&payload_);
        return number != nullptr ? *number : 0;
    }

    // Same case and equal payloads: integers by value, strings character by character,
    // lists element by element in order.
    friend bool operator==(const ScriptValue& a, const ScriptValue& b);

private:
    std::variant<int64_t, std::string, std::shared_ptr<const List>> payload_;
};

}  // namespace quorvane
