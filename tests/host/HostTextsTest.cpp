// The host texts, exactly as the user reads them.
#include "host/HostTexts.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Names = std::vector<std::string>;

TEST(HostText, MissingList) {
    // Up to five names are written out, and the rest are only counted: six names give five and "1
    // more", seven give "2 more". The limit falls between the third and fourth rows. An empty list
    // gives an empty text.
    const std::vector<std::pair<Names, std::string>> cases{
        {{}, ""},
        {{"A"}, "A"},
        {{"A", "B", "C", "D", "E"}, "A, B, C, D, E"},
        {{"A", "B", "C", "D", "E", "F"}, "A, B, C, D, E and 1 more"},
        {{"A", "B", "C", "D", "E", "F", "G"}, "A, B, C, D, E and 2 more"},
    };
    for (const auto& [names, text] : cases) EXPECT_EQ(HostText::missingList(names), text);
}

TEST(HostText, SingleTexts) {
    // The verb follows the number of names: one "is missing", two "are missing". The fingerprint
    // puts the folder first and then one name per line in the order given, so B.FLX stays ahead of
    // A.FLX, and no line break follows the last line.
    const std::vector<std::pair<std::string, std::string>> cases{
        {HostText::incompleteEmptyState("/g", {"ROOMS"}),
         "The game data in \u201C/g\u201D is incomplete: ROOMS is missing. Choose another folder."},
        {HostText::incompleteEmptyState("/g", {"A", "B"}),
         "The game data in \u201C/g\u201D is incomplete: A, B are missing. Choose another folder."},
        {HostText::unknownDataFingerprint("/g", {}), "/g"},
        {HostText::unknownDataFingerprint("/g", {"B.FLX", "A.FLX"}), "/g\nB.FLX\nA.FLX"},
        {HostText::folderGone("/old"),
         "The game folder used last time can\u2019t be found: /old. If you moved it, choose it again."},
        {HostText::unreadableData("Q"),
         "The game data in \u201CQ\u201D couldn\u2019t be read. Make sure the installation is complete, or choose "
         "another folder."},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(HostText, Alerts) {
    // The first argument of fileError chooses between loading (true) and saving (false). Only the
    // text for a failed save adds that an earlier save in the slot is unchanged, as loading
    // doesn't write to it. The typographic quotes and apostrophes are part of the expected text,
    // so plain ones would fail.
    const std::vector<std::pair<HostAlert, HostAlert>> cases{
        {HostText::incompleteAlert("/g", {"A", "B"}),
         {"The game data is incomplete.",
          "Missing from \u201C/g\u201D: A, B.\n\nReinstall the game or choose another folder."}},
        {HostText::unknownDataNotice({"X.FLX"}),
         {"The game files differ from the tested release.",
          "These files aren\u2019t the ones in the Zemrin release 2.1.0.14 Quorvane was tested with: X.FLX. The game "
          "may still work. Help > Report a Bug lists them."}},
        {HostText::notAGameFolder("Docs"),
         {"\u201CDocs\u201D isn\u2019t a Quorvane game folder.",
          "Choose the folder that contains QUORVANE.EXE and a ROOMS folder. In a Zemrin installation it\u2019s the "
          "Quorvane folder inside the app folder."}},
        {HostText::unreadableAlert("bad header", "/g"),
         {"Quorvane couldn\u2019t read the game data.", "bad header\n\nFolder: /g"}},
        {HostText::fileError(true, 12, "no such save"),
         {"The saved game couldn\u2019t be loaded.", "Slot 12: no such save"}},
        {HostText::fileError(false, 3, "disk full"),
         {"The game couldn\u2019t be saved.", "Slot 3: disk full\n\nAny earlier save in that slot is unchanged."}},
    };
    for (const auto& [actual, expected] : cases) {
        // Comparing the two fields separately shows in the failure output whether the headline or
        // the explanation differs.
        EXPECT_EQ(actual.message, expected.message);
        EXPECT_EQ(actual.info, expected.info);
    }
}

}  // namespace
}  // namespace quorvane
