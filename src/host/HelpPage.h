// HelpPage: the help window's page as a plain list of blocks (headings, paragraphs and
// one row per control with the keys bound to it now), and the about panel's texts. The
// window styles each kind of block; the page is built anew every time it is shown, so
// its controls section always lists the current keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/KeyBindings.h"
#include "host/KeyNames.h"

namespace quorvane {

struct HelpBlock {
    enum class Kind { title, section, text, group, control };
    Kind kind = Kind::text;
    std::string text;  // a control row's control title
    std::string keys;  // a control row's keys; empty for other blocks

    bool operator==(const HelpBlock&) const = default;
};

struct HelpPage {
    // The page in order. `savesFolder` is where saves are kept, as the user should read
    // it (for example "~/.local/share/Quorvane/Saves").
    static std::vector<HelpBlock> page(const KeyBindings& bindings, const KeyNames::Layout& layout,
                                       const std::string& savesFolder);
    // The keys of a control's two slots named and joined with " or ", slot 0 first;
    // "Not set" when both are empty.
    static std::string keys(const KeyBindings& bindings, const std::string& id, const KeyNames::Layout& layout);
    // Whose the game's name is, that this is an unofficial port, that it holds no game
    // data and that the user needs their own copy.
    static const std::string& legalNotice();
};

// The about panel: the program's name, version, build detail and credits.
struct AboutPanel {
    std::string name = "Quorvane";
    std::string version;      // the release, or "development build"
    std::string buildDetail;  // what was built and when
    std::string credits;      // the legal notice and the upscaling model's credit

    // `version` as compiled in (empty or none: a development build); `buildDetail` is
    // the build's own description.
    static AboutPanel make(const std::optional<std::string>& version, const std::string& buildDetail);
    static const std::string& modelCredit();
};

}  // namespace quorvane
