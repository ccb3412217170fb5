/*
 * Checks how INSTALL.OPT is decoded, found in a folder and diagnosed. Decoding is compared with
 * Python's own result, so that test needs a working interpreter. Diagnosis is checked on raw bytes
 * first and then through folders, where a file that is absent, unreadable or incomplete gives
 * different results.
 */
#include "core/monitor/InstallOptions.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/GameFolderBuilder.h"
#include "support/Python.h"

namespace quorvane {
namespace {

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Taking the bytes as unsigned keeps b >> 4 within 0 to 15; a negative char would index
    // outside the digits.
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

TEST(InstallOptions, DecodingReplacesLikePython) {
    // Valid sequences of every length, their cut-off starts, and the ill-formed forms
    // the decoder must catch: overlong, surrogate, beyond U+10FFFF, stray continuations.
    const std::vector<std::string> pieces{
        "a", "=", "\r\n", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xb5", "\xc3", "\xe2\x82", "\xf0\x9f\x8e", "\x80",
        "\xbf", "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\x9f\xbf",
        "\xf0\x80\x80\x80", "\xf4\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xf5\x80\x80\x80", "\xff", "\xfe", "\xef\xbf\xbd"};
    // The fixed seed gives the same inputs on every run, so a mismatch can be repeated.
    std::mt19937 random(11);
    std::vector<std::string> inputs;
    for (const std::string& p : pieces) inputs.push_back(p);
    for (int i = 0; i < 1500; ++i) {
        std::string s;
        const int count = int(random() % 6) + 1;
        for (int k = 0; k < count; ++k) {
            // About one pick in four is a raw byte, the rest are whole pieces. Joined pieces can
            // form new sequences: a cut-off \xc3 followed by \x80 is a valid character.
            if (random() % 4 == 0) {
                s.push_back(char(random() % 256));
            } else {
                s += pieces[random() % pieces.size()];
            }
        }
        inputs.push_back(s);
    }
    std::string input;
    // Each input travels as one line of hex, so line breaks and zero bytes inside it cannot upset
    // the pairing of inputs with answers.
    for (const std::string& s : inputs) input += hex(s) + "\n";
    // The text ends in a newline, so split leaves an empty last item, which [:-1] drops. The
    // answers come back as hex too, one line per input and in the same order.
    const std::string output = test::runPython(
        "import sys\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    print(bytes.fromhex(line).decode('utf-8', 'replace').encode('utf-8').hex())\n",
        ByteView(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
    std::istringstream lines(output);
    for (const std::string& s : inputs) {
        std::string expected;
        // Too few lines from Python stop the test here, before a stale or empty answer is
        // compared.
        ASSERT_TRUE(std::getline(lines, expected));
        const std::string ours = decodeUTF8Replacing(ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        ASSERT_EQ(hex(ours), expected) << "input " << hex(s);
    }
}

TEST(InstallOptions, ReadFindsTheFileInAnyCase) {
    test::GameFolderBuilder builder;
    // A lone \xe9 starts a sequence that never continues, so it turns into U+FFFD, while the line
    // end stays as it is.
    builder.file("Install.Opt", std::string_view("a=\xe9\r\n"));
    EXPECT_EQ(readInstallOpt(builder.folder()), "a=\ufffd\r\n");
    test::GameFolderBuilder missing;
    EXPECT_EQ(readInstallOpt(missing.folder()), std::nullopt);
    test::GameFolderBuilder unreadable;
    // A directory under the file's name stands for a file that exists but cannot be read.
    unreadable.dir("INSTALL.OPT");
    EXPECT_EQ(readInstallOpt(unreadable.folder()), std::nullopt);
    test::GameFolderBuilder empty;
    empty.file("INSTALL.OPT", std::string_view(""));
    // An empty file gives an empty string, which callers can tell from the nullopt of a missing
    // one.
    EXPECT_EQ(readInstallOpt(empty.folder()), "");
}

// A damaged INSTALL.OPT is named with what the settings take instead of what it lost;
// a sound file, however laid out, is not.
TEST(InstallOptions, DamageIsNamedWithTheFieldAndWhatIsUsed) {
    // The cases cut this text by byte count. It is 76 bytes long: gamma starts at 26, the last
    // line takes 12 bytes, and dropping 14 also removes the line end after musiccardid. Half of
    // it, 38 bytes, ends after the "su" of subtitles.
    const std::string whole =
        "soundvol=80\r\nmusicvol=70\r\ngamma=35\r\nsubtitles=0\r\nmusiccardid=1\r\nlanguage=G\r\n";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {"whole", whole, {}},
        {"laid out otherwise", "Language = german\nMUSIC=off\n\nGamma=+35\rsoundvol = -1\nmusicvol=0\nsubtitles=1\n", {}},
        // The DOS end-of-file mark is text, but joins the last value, which the settings
        // then do not read.
        {"a DOS end mark after the last value", "language=E\r\n" + whole.substr(0, whole.size() - 14) + "\x1a",
         {"INSTALL.OPT: musiccardid \"1\x1a\" is not a number: General MIDI is used"}},
        {"other keys beside", "cdrom=D:\\\r\n" + whole + "port=220\r\n", {}},
        {"cut in half", whole.substr(0, whole.size() / 2),
         {"INSTALL.OPT has no subtitles: 1 is used", "INSTALL.OPT has no musiccardid: General MIDI is used",
          "INSTALL.OPT has no language: E is used"}},
        {"empty", "", {"INSTALL.OPT sets none of soundvol, musicvol, gamma, subtitles, musiccardid, language: the "
                       "default settings are used"}},
        {"zeroed", std::string(whole.size(), '\0'),
         {"INSTALL.OPT: line 1 is not text (byte 0 at 0)",
          "INSTALL.OPT sets none of soundvol, musicvol, gamma, subtitles, musiccardid, language: the default "
          "settings are used"}},
        {"a byte gone bad", "soundvol=80\r\nmusicvol=7\x01\r\n" + whole.substr(26),
         {"INSTALL.OPT: line 2 is not text (byte 1 at 23)",
          "INSTALL.OPT: musicvol \"7\x01\" is not a number: 100 is used"}},
        {"not UTF-8", "language=\xe9\r\n" + whole.substr(0, whole.size() - 12),
         {"INSTALL.OPT: the text is not UTF-8",
          "INSTALL.OPT: language \"\xef\xbf\xbd\" is not E, G or F: E is used"}},
        {"values that do not read", "soundvol=loud\r\nmusicvol=1 0\r\ngamma=3.5\r\nsubtitles=\r\nmusiccardid=x\r\nlanguage=\r\n",
         {"INSTALL.OPT: soundvol \"loud\" is not a number: 100 is used",
          "INSTALL.OPT: musicvol \"1 0\" is not a number: 100 is used",
          "INSTALL.OPT: gamma \"3.5\" is not a number: 30 is used",
          "INSTALL.OPT: subtitles \"\" is not a number: 1 is used",
          "INSTALL.OPT: musiccardid \"x\" is not a number: General MIDI is used",
          "INSTALL.OPT: language is empty: E is used"}},
        {"a language the game lacks", "language=spanish\r\n" + whole.substr(0, whole.size() - 12),
         {"INSTALL.OPT: language \"spanish\" is not E, G or F: E is used"}},
    };
    for (const Case& c : cases) {
        const ByteView bytes(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size());
        // Whole lists are compared, so an extra message or another order fails as well.
        EXPECT_EQ(installOptProblems(bytes), c.problems) << c.what;
    }

    // In a folder: none for no file (the data check tells that), one line for a file
    // that cannot be read.
    test::GameFolderBuilder missing;
    EXPECT_TRUE(installOptProblems(missing.folder()).empty());
    test::GameFolderBuilder unreadable;
    unreadable.dir("install.opt");
    const std::vector<std::string> problems = installOptProblems(unreadable.folder());
    // Stops here on any other count, since the next check reads the first entry.
    ASSERT_EQ(problems.size(), 1u);
    // Only the beginning is fixed; the reason that follows is left open.
    EXPECT_TRUE(problems[0].starts_with("INSTALL.OPT cannot be read: ")) << problems[0];
    test::GameFolderBuilder cut;
    cut.file("Install.Opt", std::string_view("soundvol=80\r\nmusicvol=70\r\n"));
    // Two of the six keys are present, which leaves one line each for gamma, subtitles,
    // musiccardid and language.
    EXPECT_EQ(installOptProblems(cut.folder()).size(), 4u);
}

}  // namespace
}  // namespace quorvane
