// Building the script library and reading level script lists.
#include "core/script/ScriptLibrary.h"

#include <algorithm>

#include "core/script/ScriptTokens.h"
#include "core/text/Text.h"

namespace quorvane {

// Decodes the game's tokenised scripts up front and reads a level's list of script names.
// Construction builds one detokeniser from the game's symbol lists and uses it for the whole
// folder; each decoded script is then held by two containers that share the same object, one in
// listing order and one keyed by lower-cased name, so a lookup copies no script text. Level lists
// are read from the folder again at each call and are not checked against the decoded scripts.
ScriptLibrary::ScriptLibrary(const GameFolder& game) : game_(game) {
    const ScriptDetokenizer detokenizer{ScriptSymbols(game)};
    for (const std::string& file : game.list("SCRIPT", "SCP")) {
        const Bytes bytes = game.read("SCRIPT/" + file);
        const size_t dot = file.rfind('.');
        const std::string name = file.substr(0, dot) + ".scr";
        auto script = std::make_shared<const DecodedScript>(detokenizer.decode(bytes, name));
        scripts_.push_back(script);
        // Assigning through operator[] replaces an earlier entry of the same lower-case name,
        // while scripts_ keeps both.
        byName_[pyLower(name)] = std::move(script);
    }
}

std::shared_ptr<const DecodedScript> ScriptLibrary::script(std::string_view named) const {
    const auto found = byName_.find(pyLower(named));
    return found == byName_.end() ? nullptr : found->second;
}

namespace {

// A byte no line of a text file holds: a control character other than white space.
bool controlByte(uint8_t b) { return (b < 0x20 && !ScriptTokens::isWhitespace(b)) || b == 0x7F; }

}  // namespace

std::vector<std::string> ScriptLibrary::levelScripts(std::string_view level, std::vector<std::string>* problems) const {
    const std::string path = "SCRIPT/" + pyUpper(level) + ".LVL";
    const Bytes bytes = game_.read(path);
    std::vector<std::string> names;
    const auto problem = [&](std::string text) {
        if (problems != nullptr) problems->push_back(path + ": " + std::move(text));
    };
    size_t start = 0;
    size_t lineNumber = 0;
    for (;;) {
        ++lineNumber;
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        size_t cut = start;
        while (cut < end && !(bytes[cut] == '/' && cut + 1 < end && bytes[cut + 1] == '/')) ++cut;
        size_t from = start;
        while (from < cut && ScriptTokens::isWhitespace(bytes[from])) ++from;
        while (cut > from && ScriptTokens::isWhitespace(bytes[cut - 1])) --cut;
        std::string name = latin1String(ByteView(bytes).subspan(from, cut - from));
        const std::string lower = pyLower(name);
        const bool script = lower.size() >= 4 && lower.ends_with(".scr");
        // The whole raw line is searched, comment included, and a hit is merely reported: a script
        // name on the line still goes into the result.
        if (const auto bad = std::find_if(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(end),
                                          controlByte);
            bad != bytes.begin() + std::ptrdiff_t(end)) {
            problem("line " + std::to_string(lineNumber) + " is not text (byte " + std::to_string(*bad) + ")");
        } else if (end == bytes.size() && !script && !name.empty()) {
            // A file ending in a newline yields one more, empty line here, which the test for an
            // empty name keeps from being reported.
            problem("the last line is cut off: " + name);
        }
        if (script) names.push_back(std::move(name));
        if (end == bytes.size()) break;
        start = end + 1;
    }
    if (names.empty()) problem("lists no scripts");
    return names;
}

}  // namespace quorvane
