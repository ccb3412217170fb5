// The host texts.
#include "host/HostTexts.h"

#include <cstdint>

namespace quorvane {
namespace {

// Typographic quotation marks and apostrophe.
constexpr const char* open = "\u201C";
constexpr const char* close = "\u201D";
constexpr const char* apos = "\u2019";

// The opening mark becomes a std::string first, since + can't join two plain character pointers.
// Texts below that start with a literal wrap it for the same reason.
std::string quoted(const std::string& s) { return std::string(open) + s + close; }

}  // namespace

std::string HostText::missingList(const std::vector<std::string>& names) {
    std::string out;
    const size_t shown = names.size() < 5 ? names.size() : 5;
    for (size_t i = 0; i < shown; ++i) {
        if (i) out += ", ";
        out += names[i];
    }
    // With seven names, shown is 5 and the tail reads " and 2 more". With five or fewer, shown
    // equals the size and no tail is added; an empty list gives an empty string.
    if (names.size() > shown) out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

std::string HostText::incompleteEmptyState(const std::string& folder, const std::vector<std::string>& missing) {
    // The verb follows the full count of names, not the shortened list. An empty list would take
    // "are" with nothing before it, so pass at least one name.
    return "The game data in " + quoted(folder) + " is incomplete: " + missingList(missing) +
           (missing.size() == 1 ? " is" : " are") + " missing. Choose another folder.";
}

HostAlert HostText::incompleteAlert(const std::string& folder, const std::vector<std::string>& missing) {
    return {"The game data is incomplete.",
            "Missing from " + quoted(folder) + ": " + missingList(missing) +
                ".\n\nReinstall the game or choose another folder."};
}

HostAlert HostText::unknownDataNotice(const std::vector<std::string>& unknown) {
    // The release number is part of the literal, so it has to be changed here whenever the tested
    // release changes.
    return {"The game files differ from the tested release.",
            std::string("These files aren") + apos + "t the ones in the Zemrin release 2.1.0.14 Quorvane was tested with: " +
                missingList(unknown) + ". The game may still work. Help > Report a Bug lists them."};
}

std::string HostText::unknownDataFingerprint(const std::string& folderPath, const std::vector<std::string>& unknown) {
    std::string out = folderPath;
    // Names go in as given, unsorted, so a caller that compares fingerprints must pass them in a
    // stable order: "a", "b" and "b", "a" give different texts.
    for (const auto& name : unknown) out += "\n" + name;
    return out;
}

std::string HostText::folderGone(const std::string& path) {
    return std::string("The game folder used last time can") + apos + "t be found: " + path +
           ". If you moved it, choose it again.";
}

HostAlert HostText::notAGameFolder(const std::string& name) {
    return {quoted(name) + " isn" + apos + "t a Quorvane game folder.",
            std::string("Choose the folder that contains QUORVANE.EXE and a ROOMS folder. In a Zemrin installation it") +
                apos + "s the Quorvane folder inside the app folder."};
}

std::string HostText::unreadableData(const std::string& folder) {
    return "The game data in " + quoted(folder) + " couldn" + apos +
           "t be read. Make sure the installation is complete, or choose another folder.";
}

HostAlert HostText::unreadableAlert(const std::string& error, const std::string& folderPath) {
    return {std::string("Quorvane couldn") + apos + "t read the game data.", error + "\n\nFolder: " + folderPath};
}

HostAlert HostText::fileError(bool load, int64_t slot, const std::string& reason) {
    const std::string where = "Slot " + std::to_string(slot) + ": " + reason;
    if (load) return {std::string("The saved game couldn") + apos + "t be loaded.", where};
    // This promise is made for failed saves only, and it holds only while the code that writes a
    // save leaves the old one intact on failure.
    return {std::string("The game couldn") + apos + "t be saved.", where + "\n\nAny earlier save in that slot is unchanged."};
}

}  // namespace quorvane
