/*
 * Checks how Settings gets its six values and passes them on. Text from install.opt is split into
 * keys and values, and the constructor turns those it understands into fields and leaves the rest
 * at their defaults; load does this for a game folder. A settings store is then laid over the
 * fields with apply, and save writes them back. LoggingStore stands in for the store and records
 * the calls, while Values and valuesOf let a test compare a whole object at once.
 */
#include "core/monitor/Settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "support/GameFolderBuilder.h"
#include "support/InstallOptWriter.h"

namespace quorvane {
namespace {

using test::InstallOptWriter;
using Options = std::map<std::string, std::string>;

constexpr auto GM = MusicArrangement::generalMIDI;
constexpr auto AdLib = MusicArrangement::adlib;

// The six values of a Settings, for comparing whole objects.
struct Values {
    // The tables fill these by position, in this order: sound, music, gamma, subtitles, device,
    // language.
    int64_t sound, music, gamma;
    bool subtitles;
    // An empty device means that music is off, which is a setting of its own and not an unknown
    // value.
    std::optional<MusicArrangement> device;
    std::string language;
    bool operator==(const Values&) const = default;
};

// The comparisons see only what is copied here. A new field in Settings has to be added to Values
// and to this list, or the tests will not notice it.
Values valuesOf(const Settings& s) { return {s.sound, s.music, s.gamma, s.subtitles, s.musicDevice, s.language}; }

// GoogleTest uses this operator to print a failed comparison. An empty device is printed as "off",
// the word that save stores for it.
std::ostream& operator<<(std::ostream& out, const Values& v) {
    return out << v.sound << "/" << v.music << "/" << v.gamma << "/" << v.subtitles << "/"
               << (v.device ? rawValue(*v.device) : "off") << "/" << v.language;
}

// What a Settings holds when install.opt is empty, missing or unreadable.
const Values defaults{100, 100, 30, true, GM, "E"};

// A store with the reading rules of the in-memory store, logging every call so that the
// order of reads and writes shows. integer() and boolean() of an absent key answer
// values that no rule gives, so a read that should not happen shows in the result.
class LoggingStore : public SettingsStore {
public:
    std::map<std::string, SettingsValue> values;
    // Mutable because the reading functions are const but must still add to the log.
    mutable std::vector<std::string> log;

    std::optional<SettingsValue> object(const std::string& key) const override {
        log.push_back("object " + key);
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<SettingsValue>(found->second);
    }
    // A boolean reads as 1 or 0, and a text reads as 0 even if it holds digits: a stored "80"
    // gives 0.
    int64_t integer(const std::string& key) const override {
        log.push_back("integer " + key);
        const auto found = values.find(key);
        // Differs from the 0 of a value of the wrong type, so a read of an absent key shows up in
        // a field as -777.
        if (found == values.end()) return -777;
        const auto& v = found->second.value;
        if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
        if (const int64_t* i = std::get_if<int64_t>(&v)) return *i;
        return 0;
    }
    bool boolean(const std::string& key) const override {
        log.push_back("boolean " + key);
        const auto found = values.find(key);
        // The apply test starts with subtitles off, so a read of an absent key would turn them on
        // and fail the comparison.
        if (found == values.end()) return true;
        const auto& v = found->second.value;
        if (const bool* b = std::get_if<bool>(&v)) return *b;
        if (const int64_t* i = std::get_if<int64_t>(&v)) return *i != 0;
        return false;
    }
    std::optional<std::string> string(const std::string& key) const override {
        log.push_back("string " + key);
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        // Only a real text is answered. A number stored under MusicDevice or Language looks like
        // an absent key to the caller.
        if (const std::string* s = std::get_if<std::string>(&found->second.value)) return *s;
        return std::nullopt;
    }
    std::optional<SettingsValue::Dictionary> dictionary(const std::string& key) const override {
        log.push_back("dictionary " + key);
        return std::nullopt;
    }
    void set(const std::optional<SettingsValue>& value, const std::string& key) override {
        log.push_back("set " + key);
        // Setting no value removes the key, so object() then reports it as absent.
        if (value) {
            values.insert_or_assign(key, *value);
        } else {
            values.erase(key);
        }
    }
};

// Each row is a whole install.opt and the six values it must give. A value that cannot be read
// leaves its own field at the default and does not disturb the others.
TEST(Settings, InstallOptTextGivesTheStartingValues) {
    struct Case {
        std::string text;
        Values expected;
    };
    // Builds the file text through the writer, so the rows hold only keys and values.
    const auto opt = [](std::initializer_list<std::pair<const char*, const char*>> entries) {
        InstallOptWriter writer;
        for (const auto& [key, value] : entries) writer.option(key, value);
        return writer.build();
    };
    // An integer that does not fit in 64 bits counts as unreadable, while both ends of the range
    // are accepted as they are. Subtitles are off only for 0: 2 and -1 mean on, and "no" is no
    // number. Card id 0 turns music off, 1 to 3 give AdLib, and other ids or unreadable ones stay
    // at General MIDI.
    for (const Case& c : {
             Case{"", defaults},
             Case{opt({{"SoundVol", "40"}, {"MusicVol", "55"}, {"Gamma", "42"}, {"Subtitles", "0"}}),
                  {40, 55, 42, false, GM, "E"}},
             // Keys are case-insensitive and the later line wins.
             Case{opt({{"SoundVol", "40"}, {"soundvol", "70"}}), {70, 100, 30, true, GM, "E"}},
             // Only whole decimal integers count; no clamping.
             Case{opt({{"gamma", "3 5"}}), defaults},
             Case{opt({{"gamma", "+35x"}}), defaults},
             Case{opt({{"gamma", "3.5"}}), defaults},
             Case{opt({{"gamma", ""}}), defaults},
             Case{opt({{"gamma", "-"}}), defaults},
             Case{opt({{"gamma", "99999999999999999999"}}), defaults},
             Case{opt({{"gamma", "-5"}}), {100, 100, -5, true, GM, "E"}},
             Case{opt({{"gamma", "+35"}}), {100, 100, 35, true, GM, "E"}},
             Case{opt({{"soundvol", "-9223372036854775808"}, {"musicvol", "9223372036854775807"}}),
                  {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 30, true, GM, "E"}},
             Case{opt({{"subtitles", "2"}}), defaults},
             Case{opt({{"subtitles", "no"}}), defaults},
             Case{opt({{"subtitles", "-1"}}), defaults},
             // Music device: "music" off first, then the card id.
             Case{opt({{"music", "off"}, {"musiccardid", "1"}}), {100, 100, 30, true, std::nullopt, "E"}},
             Case{opt({{"MUSIC", "Off"}}), {100, 100, 30, true, std::nullopt, "E"}},
             Case{opt({{"music", "on"}, {"musiccardid", "0"}}), {100, 100, 30, true, std::nullopt, "E"}},
             Case{opt({{"musiccardid", "1"}}), {100, 100, 30, true, AdLib, "E"}},
             Case{opt({{"musiccardid", "3"}}), {100, 100, 30, true, AdLib, "E"}},
             Case{opt({{"musiccardid", "+2"}}), {100, 100, 30, true, AdLib, "E"}},
             Case{opt({{"musiccardid", "4"}}), defaults},
             Case{opt({{"musiccardid", "7"}}), defaults},
             Case{opt({{"musiccardid", "-1"}}), defaults},
             Case{opt({{"musiccardid", "x"}}), defaults},
             // Language: the first letter, upper-cased, if it is a known one.
             Case{opt({{"language", "german"}}), {100, 100, 30, true, GM, "G"}},
             Case{opt({{"language", "Fran\u00e7ais"}}), {100, 100, 30, true, GM, "F"}},
             Case{opt({{"language", "s"}}), defaults},
             Case{opt({{"language", ""}}), defaults},
             Case{opt({{"language", "\u00dfe"}}), defaults},
             Case{InstallOptWriter().option("language", "f", " = ").build(), {100, 100, 30, true, GM, "F"}},
         }) {
        // The explicit string_view selects the constructor that takes file text.
        EXPECT_EQ(valuesOf(Settings(std::string_view(c.text))), c.expected) << c.text;
    }
}

// Keys are trimmed and lower-cased, and values are trimmed but otherwise kept, quotes and inner
// spaces included. A line without an equals sign is dropped, while one with nothing before it
// gives an empty key.
TEST(Settings, ParseInstallOptSplitsLinesAtTheFirstEquals) {
    struct Case {
        std::string text;
        Options expected;
    };
    // Besides the usual line ends, the vertical tab, form feed, U+0085, U+2028 and U+2029 also end
    // a line. Trimming and lower-casing go beyond ASCII: U+3000 is stripped, and a key starting
    // with U+00C4 is stored with U+00E4. In the path row only the first equals sign splits, so the
    // value keeps "=X".
    for (const Case& c : {
             Case{"a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
             Case{"a=1\rb=2\r", {{"a", "1"}, {"b", "2"}}},
             Case{"a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
             Case{"a=1\vb=2\fc=3\u0085d=4\u2028e=5\u2029f=6", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}}},
             Case{"\n\n\r\n  \na=1\n\n", {{"a", "1"}}},
             Case{" \t = \t \n", {{"", ""}}},
             Case{"=value\n", {{"", "value"}}},
             Case{"no equals here\nk=v\n", {{"k", "v"}}},
             Case{"  Key Name \t=  \"a  b\"  \n", {{"key name", "\"a  b\""}}},
             Case{"path=C:\\GAMES=X\n", {{"path", "C:\\GAMES=X"}}},
             Case{"\u00a0\u3000K\u2000=\u202fV\u205f\n", {{"k", "V"}}},
             Case{"\u00c4B=\u00c4\n", {{"\u00e4b", "\u00c4"}}},
             Case{"k=1\nK=2\n", {{"k", "2"}}},
         }) {
        EXPECT_EQ(Settings::parseInstallOpt(c.text), c.expected) << c.text;
    }
}

TEST(Settings, LoadReadsTheFoldersInstallOpt) {
    {
        test::GameFolderBuilder builder;
        // The file name is in lower case here and in capitals below, and load must find both.
        builder.file("install.opt", InstallOptWriter().option("SOUNDVOL", "20").option("Language", "G").build());
        EXPECT_EQ(valuesOf(Settings::load(builder.folder())), (Values{20, 100, 30, true, GM, "G"}));
    }
    {
        // Bytes that are not UTF-8 become U+FFFD; the other lines still count.
        test::GameFolderBuilder builder;
        // The literal is split after \xff because a hex escape would otherwise take the 5 as
        // another digit. The music volume then starts with U+FFFD, is no integer and stays at 100,
        // while gamma still becomes 40.
        builder.file("INSTALL.OPT", std::string_view("musicvol=\xff" "5\r\ngamma=40\r\nlanguage=\xe9\r\n"));
        EXPECT_EQ(valuesOf(Settings::load(builder.folder())), (Values{100, 100, 40, true, GM, "E"}));
    }
    {
        test::GameFolderBuilder missing;
        EXPECT_EQ(valuesOf(Settings::load(missing.folder())), defaults);
    }
    {
        test::GameFolderBuilder unreadable;
        // A folder with the name of the file can be found but not read as one. That must give the
        // defaults, not an error.
        unreadable.dir("INSTALL.OPT");
        EXPECT_EQ(valuesOf(Settings::load(unreadable.folder())), defaults);
    }
}

TEST(Settings, ApplyLaysTheStoreOverTheFields) {
    struct Case {
        std::map<std::string, SettingsValue> stored;
        Values expected;
    };
    // Differs from the defaults in all six fields, so a field that apply reset instead of leaving
    // alone would show.
    const Values start{40, 50, 20, false, AdLib, "G"};
    // Volumes are taken without clamping, as 200 shows. An unknown device name such as "ADLIB"
    // turns music off, but a device that is no text keeps the current one. A language must be
    // exactly one of the known letters, so "e" and "EN" change nothing.
    for (const Case& c : {
             Case{{}, start},
             Case{{{"Gamma", 35}}, {40, 50, 35, false, AdLib, "G"}},
             Case{{{"Soundvol", 0}, {"Musicvol", 200}, {"Subtitles", true}}, {0, 200, 20, true, AdLib, "G"}},
             // Values of another type follow the store's own reading rules.
             Case{{{"Soundvol", true}, {"Musicvol", "80"}, {"Subtitles", 5}}, {1, 0, 20, true, AdLib, "G"}},
             Case{{{"MusicDevice", "generalMIDI"}}, {40, 50, 20, false, GM, "G"}},
             Case{{{"MusicDevice", "adlib"}}, start},
             Case{{{"MusicDevice", "off"}}, {40, 50, 20, false, std::nullopt, "G"}},
             Case{{{"MusicDevice", "ADLIB"}}, {40, 50, 20, false, std::nullopt, "G"}},
             Case{{{"MusicDevice", 1}}, start},
             Case{{{"Language", "F"}}, {40, 50, 20, false, AdLib, "F"}},
             Case{{{"Language", "e"}}, start},
             Case{{{"Language", "EN"}}, start},
             Case{{{"Language", 69}}, start},
         }) {
        Settings settings(40, 50, 20, false, AdLib, "G");
        int persisted = 0;
        settings.onChange = [&] { ++persisted; };
        LoggingStore store;
        store.values = c.stored;
        settings.apply(store);
        EXPECT_EQ(valuesOf(settings), c.expected);
        // Applying stored values must not report a change, or reading the store would cause it to
        // be written again.
        EXPECT_EQ(persisted, 0);
    }
}

// A missing number reads as a number, so the code must ask for the object first and skip the typed
// read when there is none, as for Musicvol and Gamma here. The two texts need no such question,
// since string() itself can answer nothing.
TEST(Settings, ApplyAsksForTheObjectBeforeReadingIt) {
    LoggingStore store;
    store.values = {{"Soundvol", 5}, {"Subtitles", false}};
    Settings settings;
    settings.apply(store);
    EXPECT_EQ(store.log, (std::vector<std::string>{"object Soundvol", "integer Soundvol", "object Musicvol",
                                                   "object Gamma", "object Subtitles", "boolean Subtitles",
                                                   "string MusicDevice", "string Language"}));
}

TEST(Settings, SaveWritesAllSixKeysInOrder) {
    struct Case {
        std::optional<MusicArrangement> device;
        const char* stored;
    };
    for (const Case& c : {Case{GM, "generalMIDI"}, Case{AdLib, "adlib"}, Case{std::nullopt, "off"}}) {
        // The volumes lie outside 0 to 100 on purpose: saving writes them as they are.
        const Settings settings(-3, 250, 31, false, c.device, "F");
        LoggingStore store;
        settings.save(store);
        EXPECT_EQ(store.log, (std::vector<std::string>{"set Soundvol", "set Musicvol", "set Gamma", "set Subtitles",
                                                       "set MusicDevice", "set Language"}));
        // Compared with their types: numbers as 64-bit integers, subtitles as a boolean. With
        // music off the key is written as "off" and not removed, since on the next apply a missing
        // key would leave the device unchanged.
        EXPECT_EQ(store.values, (std::map<std::string, SettingsValue>{{"Soundvol", int64_t(-3)},
                                                                      {"Musicvol", int64_t(250)},
                                                                      {"Gamma", int64_t(31)},
                                                                      {"Subtitles", false},
                                                                      {"MusicDevice", c.stored},
                                                                      {"Language", "F"}}));
        // What was saved comes back whole.
        Settings back;
        // Comes after the log was compared, because apply adds its own reads to the same log.
        back.apply(store);
        EXPECT_EQ(valuesOf(back), valuesOf(settings));
    }
}

TEST(Settings, PersistCallsTheCallbackWhenSet) {
    Settings settings;
    settings.persist();  // no callback: nothing happens
    int calls = 0;
    settings.onChange = [&] { ++calls; };
    settings.persist();
    settings.persist();
    EXPECT_EQ(calls, 2);
}

// The constructor that takes the fields checks nothing and keeps the language "X", which the text
// and the store would both refuse.
TEST(Settings, ConstructorsAndLanguages) {
    EXPECT_EQ(valuesOf(Settings()), defaults);
    EXPECT_EQ(valuesOf(Settings(std::string_view(""))), defaults);
    EXPECT_EQ(valuesOf(Settings(1, 2, 3, false, std::nullopt, "X")), (Values{1, 2, 3, false, std::nullopt, "X"}));
    EXPECT_EQ(std::vector<std::string_view>(Settings::languages.begin(), Settings::languages.end()),
              (std::vector<std::string_view>{"E", "G", "F"}));
    EXPECT_EQ(rawValue(GM), "generalMIDI");
    EXPECT_EQ(rawValue(AdLib), "adlib");
    EXPECT_EQ(musicArrangement("adlib"), AdLib);
    EXPECT_EQ(musicArrangement("generalMIDI"), GM);
    // The names are matched exactly, so a different capital gives no arrangement. This is why
    // "ADLIB" in the store ends as music off.
    EXPECT_EQ(musicArrangement("GeneralMIDI"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
