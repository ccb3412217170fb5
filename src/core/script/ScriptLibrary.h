// ScriptLibrary: every tokenised script of the game's SCRIPT folder, decoded once and
// kept in memory, handed out by name; and the script lists of the levels.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/GameFolder.h"
#include "core/script/ScriptDetokenizer.h"

namespace quorvane {

class ScriptLibrary {
public:
    // Reads the symbol lists, then decodes every "*.SCP" of SCRIPT in listing order
    // (sorted, any letter case; none when the folder is missing). A missing list or
    // script throws FormatError; a read failure is passed on; either ends the whole
    // construction.
    explicit ScriptLibrary(const GameFolder& game);

    const GameFolder& game() const { return game_; }
    // Every script in listing order, each named after its file without the extension
    // and with ".scr" ("FIGURES.SCP" gives "FIGURES.scr").
    const std::vector<std::shared_ptr<const DecodedScript>>& scripts() const { return scripts_; }
    // Every script under its name in lower case; of two names equal in lower case the
    // later in the listing wins.
    const std::map<std::string, std::shared_ptr<const DecodedScript>>& byName() const { return byName_; }

    // The script of that name, matched in lower case, or null.
    std::shared_ptr<const DecodedScript> script(std::string_view named) const;

    // The script names listed in SCRIPT/<LEVEL>.LVL (the level name upper-cased), in
    // file order and as written: each line cut before "//" and stripped of whitespace,
    // kept when it ends in ".scr" in any letter case. A missing list throws FormatError
    // "SCRIPT/<LEVEL>.LVL not found in <folder>"; a read failure is passed on. When
    // `problems` is given, what makes the list look damaged is added to it, naming the
    // file: a line holding control bytes, a last line cut off before its ".scr", a list
    // of no script at all.
    std::vector<std::string> levelScripts(std::string_view level, std::vector<std::string>* problems = nullptr) const;

private:
    GameFolder game_;
    std::vector<std::shared_ptr<const DecodedScript>> scripts_;
    std::map<std::string, std::shared_ptr<const DecodedScript>> byName_;
};

}  // namespace quorvane
