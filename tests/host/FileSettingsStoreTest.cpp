// The settings stores and the settings file: loose reading rules, the file's form
// (checked with python3's json module), atomic writes, and files that are missing,
// broken or hostile.
#include "host/FileSettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/Python.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Checks how settings are read loosely, converted to JSON and kept in a file. The fixture gives
// each test its own temporary folder and an error log that gathers lines in memory. Tests prepare
// or read the raw file through its helpers and compare that with what a store reports. A round
// trip opens a second store on the same path, so the values must come from disk and not from the
// first store's memory. Log lines pile up within a test, so a later step that must be silent needs
// the list cleared first.
struct LogLine {
    std::string category, message;
};

struct StoreFixture : ::testing::Test {
    TempDir dir;
    // Built from dir, so it must be declared after it. The config folder does not exist yet: a
    // store has to create it on its first write, or a test does so through writeText.
    fs::path file = dir.path() / "config" / "settings.json";
    std::vector<LogLine> logged;
    // Captures the fixture itself, so a store given this log must not outlive the test.
    HostErrorLog log = [this](const std::string& c, const std::string& m) { logged.push_back({c, m}); };

    // Binary mode keeps the bytes exactly as written. A missing file gives an empty string, not a
    // failure.
    std::string fileText() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void writeText(const std::string& text) const {
        fs::create_directories(file.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // a store opened next sees the whole text.
        std::ofstream(file, std::ios::binary) << text;
    }
    // Also checks the category of every line gathered so far, so a test that compares messages
    // need not do it again.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const LogLine& l : logged) {
            EXPECT_EQ(l.category, "settings");
            out.push_back(l.message);
        }
        return out;
    }
};

// A nested value with a map, lists and a negative number, shared by the tests so that both sides
// of a comparison are built alike.
SettingsValue bindings() {
    return SettingsValue::Dictionary{{"forward", SettingsValue::List{82, -1}}, {"use", SettingsValue::List{44, 7}}};
}

// Reading never fails: a value of the wrong type gives 0 or false for numbers and Booleans, and no
// value for strings and dictionaries.
TEST(MemoryStoreTest, LooseReadingRules) {
    MemoryStore store;
    store.set(true, "t");
    store.set(int64_t(0), "zero");
    store.set(int64_t(7), "seven");
    store.set("5", "text");
    store.set(2.9, "real");
    store.set(-1e300, "hugeReal");
    store.set(bindings(), "map");
    struct Case {
        const char* key;
        int64_t integer;
        bool boolean;
    };
    // Reals are cut toward zero, so 2.9 reads as 2, and -1e300 is held at the lowest 64-bit
    // integer instead of overflowing. The text "5" is not parsed and reads as 0, just like an
    // absent key.
    for (const Case& c : {Case{"t", 1, true}, Case{"zero", 0, false}, Case{"seven", 7, true}, Case{"text", 0, false},
                          Case{"real", 2, true}, Case{"hugeReal", INT64_MIN, true}, Case{"map", 0, false},
                          Case{"absent", 0, false}}) {
        EXPECT_EQ(store.integer(c.key), c.integer) << c.key;
        EXPECT_EQ(store.boolean(c.key), c.boolean) << c.key;
    }
    EXPECT_EQ(store.string("text"), "5");
    EXPECT_EQ(store.string("seven"), std::nullopt);
    EXPECT_EQ(store.dictionary("map"), std::get<SettingsValue::Dictionary>(bindings().value));
    EXPECT_EQ(store.dictionary("text"), std::nullopt);
    // Setting no value removes the key.
    store.set(std::nullopt, "seven");
    EXPECT_EQ(store.object("seven"), std::nullopt);
}

// One element that cannot be converted rejects the whole container, however deep it sits; nothing
// is dropped silently from a list or map.
TEST(JSONValueTest, ConversionKeepsListsAndMapsWholeOrNotAtAll) {
    EXPECT_EQ(JSONValue::from(bindings())->native(), bindings());
    EXPECT_EQ(JSONValue::from(SettingsValue(1.5)), std::nullopt);
    // The type decides, not the amount: 2.0 is refused although it has no fraction.
    EXPECT_EQ(JSONValue::from(SettingsValue::List{1, 2.0}), std::nullopt);
    EXPECT_EQ(JSONValue::from(SettingsValue::Dictionary{{"a", 1}, {"b", SettingsValue::List{0.5}}}), std::nullopt);
    EXPECT_EQ(JSONValue::from(true), JSONValue(true));  // a Boolean stays a Boolean, not 1
}

// Neither opening a store nor reading from it may create the file, and a missing file is normal,
// so nothing is logged.
TEST_F(StoreFixture, MissingFileStartsEmptyAndWritesNothingUntilTheFirstSet) {
    FileSettingsStore store(file, log);
    EXPECT_EQ(store.integer("Gamma"), 0);
    EXPECT_FALSE(store.boolean("Subtitles"));
    EXPECT_EQ(store.string("Language"), std::nullopt);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(logged.empty());
}

TEST_F(StoreFixture, RoundTripThroughTheFileSortedAndReadableByPython) {
    {
        FileSettingsStore store(file, log);
        store.set("G", "Language");
        store.set(true, "Subtitles");
        store.set(int64_t(30), "Gamma");
        store.set(bindings(), "KeyBindingsHID");
        store.set("caf\xc3\xa9 \"q\"\n", "Note");
        store.set(int64_t(5), "Removed");
        store.set(std::nullopt, "Removed");
    }
    const std::string text = fileText();
    // Keys sorted whatever the order of the calls, one member per line.
    EXPECT_LT(text.find("\"Gamma\""), text.find("\"KeyBindingsHID\""));
    // With the checks around it this proves the full order Gamma, KeyBindingsHID, Language, Note,
    // Subtitles, though Language was set first.
    EXPECT_LT(text.find("\"Language\""), text.find("\"Note\""));
    EXPECT_LT(text.find("\"Note\""), text.find("\"Subtitles\""));
    EXPECT_EQ(text.find("Removed"), std::string::npos);
    // Pins the layout as well: two spaces of indent, one space after the colon, and a comma
    // because more members follow.
    EXPECT_NE(text.find("\n  \"Gamma\": 30,\n"), std::string::npos);
    // Python keeps members in file order, so comparing the items with their sorted copy tests the
    // order on disk. The note covers escaping: an accented letter, quotes and a line break must
    // come back unchanged.
    EXPECT_EQ(test::runPython("import json,sys\nd=json.load(sys.stdin)\n"
                              "print(sorted(d.items()) == list(d.items()), d['Gamma'], d['Subtitles'],"
                              " d['KeyBindingsHID']['forward'], d['Note'] == 'caf\\u00e9 \"q\"\\n')",
                              test::toBytes(text)),
              "True 30 True [82, -1] True\n");

    FileSettingsStore again(file, log);
    EXPECT_EQ(again.integer("Gamma"), 30);
    EXPECT_TRUE(again.boolean("Subtitles"));
    EXPECT_EQ(again.string("Language"), "G");
    EXPECT_EQ(again.dictionary("KeyBindingsHID"), std::get<SettingsValue::Dictionary>(bindings().value));
    EXPECT_EQ(again.object("Removed"), std::nullopt);
    EXPECT_TRUE(logged.empty());
}

TEST_F(StoreFixture, UnsupportedValueIsLoggedAndTheOldValueStays) {
    FileSettingsStore store(file, log);
    store.set(int64_t(3), "Gamma");
    const std::string before = fileText();
    // The 2.5 makes the whole list unsupported, so neither the memory nor the file may change.
    store.set(SettingsValue::List{1, 2.5}, "Gamma");
    EXPECT_EQ(messages(), std::vector<std::string>{"Not storing Gamma: unsupported value type"});
    EXPECT_EQ(store.integer("Gamma"), 3);
    EXPECT_EQ(fileText(), before);
}

TEST_F(StoreFixture, FailedRenameLeavesTheOldFileAndNoTemporaryFile) {
    { FileSettingsStore(file, log).set(int64_t(10), "Gamma"); }
    const std::string before = fileText();
    // The third argument stands in for the rename that ends a write, so the failure comes after
    // the new text has been prepared but before it replaces the old file.
    FileSettingsStore store(file, log, [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::io_error);
    });
    store.set(int64_t(20), "Gamma");
    EXPECT_EQ(fileText(), before);
    // One entry means only the settings file is left; a forgotten temporary file would make it
    // two.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message.rfind("Could not write " + file.string() + ": ", 0), 0u) << logged[0].message;
    EXPECT_EQ(store.integer("Gamma"), 20);  // kept in memory for the next write
}

TEST_F(StoreFixture, UnwritableFolderIsLoggedAndValuesStayInMemory) {
    // A regular file takes the place of the parent folder, so the folder cannot be created,
    // whatever rights the user has.
    dir.write("blocker", "a file where the folder should be");
    FileSettingsStore store(dir.path() / "blocker" / "settings.json", log);
    store.set(int64_t(4), "Gamma");
    EXPECT_EQ(store.integer("Gamma"), 4);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message.rfind("Could not write " + (dir.path() / "blocker" / "settings.json").string() + ": ", 0),
              0u)
        << logged[0].message;
}

// Files that cannot be read whole: which members survive, and what is logged.
TEST_F(StoreFixture, BrokenAndHostileFilesKeepTheReadableMembers) {
    // 100,000 nested lists would exhaust the stack of a reader that recursed without a limit. The
    // member after them must still be read.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string name, text;
        std::map<std::string, JSONValue> kept;
        std::string problem;  // a part of the logged description
    };
    // Members are judged one by one, so good ones survive on both sides of a bad one. In "huge
    // numbers", a is above the 64-bit signed range and e is below it; c is exactly the maximum and
    // stays, and 3e1 is whole, so it is kept as 30. After a syntax error, the members completed
    // before it are kept.
    const std::vector<Case> cases = {
        {"fraction", R"({"Gamma": 1.5})", {}, "member \"Gamma\" holds a fractional number"},
        {"null among good", R"({"Gamma": null, "Language": "F", "Subtitles": false})",
         {{"Language", "F"}, {"Subtitles", false}}, "member \"Gamma\" holds null"},
        {"null in a list", R"({"KeyBindingsHID": {"use": [44, null]}, "Gamma": 2})", {{"Gamma", 2}},
         "member \"KeyBindingsHID\" holds null"},
        {"huge numbers", R"({"a": 18446744073709551615, "c": 9223372036854775807, "d": 3e1, "e": -9.3e18})",
         {{"c", int64_t(INT64_MAX)}, {"d", 30}}, "member \"a\" holds a number out of range"},
        {"overflowing number", R"({"Gamma": 4, "b": -1e400})", {{"Gamma", 4}}, "number overflow"},
        {"deep nesting", "{\"deep\": " + deep + ", \"Gamma\": 9}", {{"Gamma", 9}},
         "member \"deep\" holds values nested too deeply"},
        {"truncated", R"({"Gamma": 12, "KeyBindingsHID": {"use": [44,)", {{"Gamma", 12}}, "parse error"},
        {"not an object", "[1, 2]", {}, "the text is not a JSON object"},
        {"null document", "null", {}, "the text is not a JSON object"},
        {"empty", "", {}, "parse error"},
        {"bad UTF-8", "{\"Gamma\": 1, \"L\": \"\xff\"}", {{"Gamma", 1}}, "parse error"},
        {"trailing text", R"({"Gamma": 5} x)", {{"Gamma", 5}}, "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        writeText(c.text);
        FileSettingsStore store(file, log);
        EXPECT_EQ(store.stored(), c.kept);
        // Must stop the case here, since front() on an empty list is undefined.
        ASSERT_FALSE(logged.empty());
        const std::string line = messages().front();
        EXPECT_EQ(line.rfind("Ignoring unreadable " + file.string() + ": ", 0), 0u) << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << line;
    }
}

TEST_F(StoreFixture, UnreadableFileIsMovedAsideBeforeTheFirstRewrite) {
    const std::string original = R"({"Gamma": 1.5, "KeyBindingsHID": {"use": [44, -1]}})";
    writeText(original);
    FileSettingsStore store(file, log);
    EXPECT_EQ(fileText(), original);  // reading changes nothing on disk
    // The first write is what moves the broken file, so the original text survives even though the
    // new file holds only the readable members.
    store.set(int64_t(2), "Musicvol");
    std::ifstream bad(store.badFile(), std::ios::binary);
    std::stringstream kept;
    kept << bad.rdbuf();
    EXPECT_EQ(kept.str(), original);
    EXPECT_EQ(messages().back(), "Moved unreadable " + file.string() + " aside to " + file.string() + ".bad");

    // The readable binding was kept and rewritten with the new value.
    FileSettingsStore again(file, log);
    // Gamma is gone because 1.5 is a fraction, while the bindings from the same file were carried
    // over.
    EXPECT_EQ(again.stored(), (std::map<std::string, JSONValue>{
                                  {"KeyBindingsHID", JSONValue::Object{{"use", JSONValue::Array{44, -1}}}},
                                  {"Musicvol", 2}}));
    // Only once: the next write does not move the good file aside.
    logged.clear();
    store.set(int64_t(3), "Musicvol");
    EXPECT_TRUE(logged.empty());
    std::ifstream stillBad(store.badFile(), std::ios::binary);
    std::stringstream still;
    still << stillBad.rdbuf();
    // A second move would have replaced the original here with the store's own good file.
    EXPECT_EQ(still.str(), original);
}

// Each thread owns one key and ends at 24. A lost update would leave a lower number or drop a key,
// and a torn write would make the file unreadable.
TEST_F(StoreFixture, ConcurrentWritersNeverInterleave) {
    FileSettingsStore store(file, log);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) store.set(int64_t(i), "k" + std::to_string(t));
        });
    }
    for (std::thread& w : writers) w.join();
    FileSettingsStore again(file, log);
    EXPECT_EQ(again.stored(), (std::map<std::string, JSONValue>{{"k0", 24}, {"k1", 24}, {"k2", 24}, {"k3", 24}}));
    EXPECT_TRUE(logged.empty());
}

}  // namespace
}  // namespace quorvane
