// JSONValue conversions and the settings file's text form. Reading goes through the
// JSON library's event parser, which keeps its own nesting on the heap; the handler
// below builds values only for the member being read and only up to maxSettingsDepth,
// so no input can recurse deeply in this code or in the library's value destructor.
#include "host/JSONValue.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace quorvane {

std::optional<JSONValue> JSONValue::from(const SettingsValue& loose) {
    const auto& v = loose.value;
    if (const bool* b = std::get_if<bool>(&v)) return JSONValue(*b);
    if (const int64_t* i = std::get_if<int64_t>(&v)) return JSONValue(*i);
    if (const std::string* s = std::get_if<std::string>(&v)) return JSONValue(*s);
    if (const SettingsValue::List* list = std::get_if<SettingsValue::List>(&v)) {
        Array array;
        array.reserve(list->size());
        for (const SettingsValue& element : *list) {
            std::optional<JSONValue> converted = from(element);
            if (!converted) return std::nullopt;  // a list is kept whole or not at all
            array.push_back(std::move(*converted));
        }
        return JSONValue(std::move(array));
    }
    if (const SettingsValue::Dictionary* map = std::get_if<SettingsValue::Dictionary>(&v)) {
        Object object;
        for (const auto& [key, element] : *map) {
            std::optional<JSONValue> converted = from(element);
            if (!converted) return std::nullopt;
            object.emplace(key, std::move(*converted));
        }
        return JSONValue(std::move(object));
    }
    return std::nullopt;  // floating-point numbers have no place in the file
}

SettingsValue JSONValue::native() const {
    if (const bool* b = std::get_if<bool>(&value)) return SettingsValue(*b);
    if (const int64_t* i = std::get_if<int64_t>(&value)) return SettingsValue(*i);
    if (const std::string* s = std::get_if<std::string>(&value)) return SettingsValue(*s);
    if (const Array* array = std::get_if<Array>(&value)) {
        SettingsValue::List list;
        list.reserve(array->size());
        for (const JSONValue& element : *array) list.push_back(element.native());
        return SettingsValue(std::move(list));
    }
    SettingsValue::Dictionary map;
    for (const auto& [key, element] : std::get<Object>(value)) map.emplace(key, element.native());
    return SettingsValue(std::move(map));
}

namespace {

using json = nlohmann::json;

// Builds the members of the top-level object from parser events. Depth 0 is outside
// everything, 1 inside the top-level object. A member that turns out bad is still
// parsed to its end (by depth alone) and then left out.
class SettingsReader final : public nlohmann::json_sax<json> {
public:
    SettingsDocument document;

    bool null() override { return scalar(std::nullopt, "null"); }
    bool boolean(bool v) override { return scalar(JSONValue(v), {}); }
    bool number_integer(number_integer_t v) override { return scalar(JSONValue(int64_t(v)), {}); }
    bool number_unsigned(number_unsigned_t v) override {
        if (v > uint64_t(INT64_MAX)) return scalar(std::nullopt, "a number out of range");
        return scalar(JSONValue(int64_t(v)), {});
    }
    bool number_float(number_float_t v, const string_t&) override {
        // A whole number written with a fraction or exponent ("30.0", "3e1") is still
        // a whole number; anything else is not a settings value.
        if (!std::isfinite(v) || v != std::trunc(v)) return scalar(std::nullopt, "a fractional number");
        if (v < -9223372036854775808.0 || v >= 9223372036854775808.0)
            return scalar(std::nullopt, "a number out of range");
        return scalar(JSONValue(int64_t(v)), {});
    }
    bool string(string_t& v) override { return scalar(JSONValue(std::move(v)), {}); }
    bool binary(binary_t&) override { return scalar(std::nullopt, "binary data"); }

    bool start_object(std::size_t) override { return open(JSONValue(JSONValue::Object{})); }
    bool start_array(std::size_t) override { return open(JSONValue(JSONValue::Array{})); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& v) override {
        if (depth == 1) {
            memberKey = std::move(v);
            memberProblem.reset();
        } else if (!memberProblem && !frames.empty()) {
            frames.back().key = std::move(v);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        document.problems.emplace_back(error.what());
        return false;
    }

private:
    struct Frame {
        JSONValue container;
        std::string key;  // the pending member name when the container is an object
    };

    int depth = 0;
    std::string memberKey;
    std::optional<std::string> memberProblem;
    std::vector<Frame> frames;  // the containers of the current member, outermost first

    bool notAnObject() {
        document.problems.emplace_back("the text is not a JSON object");
        return false;
    }

    // Where a finished value goes: the member itself at depth 1, else its container.
    void place(JSONValue value) {
        if (frames.empty()) {
            document.members.insert_or_assign(memberKey, std::move(value));
            return;
        }
        Frame& top = frames.back();
        if (auto* array = std::get_if<JSONValue::Array>(&top.container.value)) {
            array->push_back(std::move(value));
        } else {
            std::get<JSONValue::Object>(top.container.value).insert_or_assign(top.key, std::move(value));
        }
    }

    void fail(const std::string& why) {
        if (!memberProblem) memberProblem = why;
        frames.clear();
    }

    void finishBadMember() {
        document.problems.push_back("member \"" + memberKey + "\" holds " + *memberProblem);
        memberProblem.reset();
    }

    bool scalar(std::optional<JSONValue> value, const std::string& problem) {
        if (depth == 0) return notAnObject();
        if (!memberProblem) {
            if (value) {
                place(std::move(*value));
            } else {
                fail(problem);
            }
        }
        if (depth == 1 && memberProblem) finishBadMember();
        return true;
    }

    bool open(JSONValue container) {
        if (depth == 0) {
            if (!std::holds_alternative<JSONValue::Object>(container.value)) return notAnObject();
            depth = 1;
            return true;
        }
        ++depth;
        if (!memberProblem) {
            if (depth > maxSettingsDepth) {
                fail("values nested too deeply");
            } else {
                frames.push_back(Frame{std::move(container), {}});
            }
        }
        return true;
    }

    bool close() {
        --depth;
        if (depth == 0) return true;  // the end of the top-level object
        if (!memberProblem) {
            JSONValue finished = std::move(frames.back().container);
            frames.pop_back();
            place(std::move(finished));
        }
        if (depth == 1 && memberProblem) finishBadMember();
        return true;
    }
};

json toLibrary(const JSONValue& value) {
    if (const bool* b = std::get_if<bool>(&value.value)) return *b;
    if (const int64_t* i = std::get_if<int64_t>(&value.value)) return *i;
    if (const std::string* s = std::get_if<std::string>(&value.value)) return *s;
    if (const auto* array = std::get_if<JSONValue::Array>(&value.value)) {
        json out = json::array();
        for (const JSONValue& element : *array) out.push_back(toLibrary(element));
        return out;
    }
    json out = json::object();
    for (const auto& [key, element] : std::get<JSONValue::Object>(value.value)) out[key] = toLibrary(element);
    return out;
}

}  // namespace

SettingsDocument decodeSettings(std::string_view text) {
    SettingsReader reader;
    json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true);
    return std::move(reader.document);
}

std::string encodeSettings(const std::map<std::string, JSONValue>& members) {
    json out = json::object();
    for (const auto& [key, value] : members) out[key] = toLibrary(value);
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace quorvane
