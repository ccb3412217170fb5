// Building the script library and reading level script lists.
#include "core/script/ScriptLibrary.h"

#include "core/script/ScriptTokens.h"
#include "core/text/Text.h"

namespace quorvane {

ScriptLibrary::ScriptLibrary(const GameFolder& game) : game_(game) {
    const ScriptDetokenizer detokenizer{ScriptSymbols(game)};
    for (const std::string& file : game.list("SCRIPT", "SCP")) {
        const Bytes bytes = game.read("SCRIPT/" + file);
        const size_t dot = file.rfind('.');
        const std::string name = file.substr(0, dot) + ".scr";
        auto script = std::make_shared<const DecodedScript>(detokenizer.decode(bytes, name));
        scripts_.push_back(script);
        byName_[pyLower(name)] = std::move(script);
    }
}

std::shared_ptr<const DecodedScript> ScriptLibrary::script(std::string_view named) const {
    const auto found = byName_.find(pyLower(named));
    return found == byName_.end() ? nullptr : found->second;
}

std::vector<std::string> ScriptLibrary::levelScripts(std::string_view level) const {
    const Bytes bytes = game_.read("SCRIPT/" + pyUpper(level) + ".LVL");
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        size_t cut = start;
        while (cut < end && !(bytes[cut] == '/' && cut + 1 < end && bytes[cut + 1] == '/')) ++cut;
        size_t from = start;
        while (from < cut && ScriptTokens::isWhitespace(bytes[from])) ++from;
        while (cut > from && ScriptTokens::isWhitespace(bytes[cut - 1])) --cut;
        std::string name = latin1String(ByteView(bytes).subspan(from, cut - from));
        const std::string lower = pyLower(name);
        if (lower.size() >= 4 && lower.ends_with(".scr")) names.push_back(std::move(name));
        if (end == bytes.size()) break;
        start = end + 1;
    }
    return names;
}

}  // namespace quorvane
