/*
 * Exercises the object that loads a game's data and shares it: fonts, sound banks, figure types
 * and tables, the level index and room compositors. The tests work on a synthetic game folder,
 * often with a damaged or crafted file, and some pass in a parser or compositor factory that
 * counts its calls. Several change the folder between two requests, so the order of the steps
 * matters: it shows which outcomes are kept. Failed fonts and figure types are tried again, while
 * a missing cosine table, a failed level index, a language bank replaced by English and a failed
 * room compositor are final.
 */
#include "core/world/GameResources.h"

#include "core/picture/Compositor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/formats/FormatError.h"
#include "support/CAMWriter.h"
#include "support/CosTableWriter.h"
#include "support/CraftedData.h"
#include "support/FNTWriter.h"
#include "support/Failure.h"
#include "support/SampleArchiveWriter.h"
#include "support/SampleFigure.h"
#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

using test::SyntheticGame;

ScriptValue I(int64_t v) { return ScriptValue(v); }
ScriptValue S(const char* v) { return ScriptValue(v); }

// A table without a name stands for a line whose property name has to be worked out from its
// values, as figurePropsOf does.
ScriptTable table(std::optional<std::string> name, std::vector<ScriptValue> values) {
    return ScriptTable{std::move(name), std::move(values), 0};
}

// A parsed file of blocks, each with its tables, as a parser would give it.
ScriptFilePtr fileOf(const std::vector<std::pair<std::string, std::vector<ScriptTable>>>& blocks) {
    ScriptFilePtr file = ScriptFile::make("FIGURES.scr");
    for (const auto& [name, tables] : blocks) file->addBlock(name, "routine", 1, std::nullopt).tables = tables;
    return file;
}

// A parser service that hands out `file` and counts its calls.
struct FakeParser {
    ScriptFilePtr file;
    // Held through a pointer because the service captures copies: calls made by the resources
    // still show up in the test's own parser.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<std::string> seen = std::make_shared<std::string>();

    // The service captures the value `file` has now, so `file` must be set before this is called.
    GameResources::Services services() const {
        GameResources::Services s;
        s.parseScript = [file = file, calls = calls, seen = seen](std::shared_ptr<const DecodedScript> script,
                                                                   ScriptDefs& defs) {
            // The record in `seen` shows whether the definitions were handed over: `_max` reads -1
            // when they lack it.
            ++*calls;
            *seen = script->name + " max=" + std::to_string(defs.consts.count("_max") ? defs.consts.at("_max") : -1);
            return file;
        };
        return s;
    }
};

TEST(GameResources, BuildsFromTheGameFolder) {
    const SyntheticGame game;
    const auto res = game.resources();
    EXPECT_EQ(res->game().url, game.folder().url);
    EXPECT_TRUE(res->library().script("FIGURES.scr"));
    EXPECT_TRUE(res->library().script("START.scr"));
    EXPECT_EQ(res->captionFont().height, 8);
    EXPECT_EQ(res->sounds().samples.size(), 2u);
    // Comparing addresses shows that `E` names the bank already there and does not build a second
    // one.
    EXPECT_EQ(&res->soundBank("E"), &res->sounds());
}

TEST(GameResources, ConstructionFailures) {
    struct Case {
        const char* what;
        std::function<void(SyntheticGame&)> damage;
        std::string message;  // "<folder>" stands for the folder's path
    };
    const Case cases[] = {
        {"no caption font", [](SyntheticGame& g) { std::filesystem::remove(g.builder.root() / "DATA/1.FNT"); },
         "DATA/1.FNT not found in <folder>"},
        {"a broken caption font", [](SyntheticGame& g) { g.builder.file("DATA/1.FNT", Bytes{1, 2}); },
         "DATA/1.FNT: FNT header is truncated"},
        {"a caption font of 6 KB that would hold 12 MB",
         [](SyntheticGame& g) { g.builder.file("DATA/1.FNT", test::CraftedData::fontOfOverlappingGlyphs(25, 2000, 255)); },
         "DATA/1.FNT: FNT font would hold more than 4194304 bytes"},
        {"no English samples",
         [](SyntheticGame& g) { std::filesystem::remove(g.builder.root() / "SOUND/ESAMPLES.FLX"); },
         "SOUND/ESAMPLES.FLX not found in <folder>"},
        {"no symbol list", [](SyntheticGame& g) { std::filesystem::remove(g.builder.root() / "SCRIPT/VARS.DEF"); },
         "SCRIPT/VARS.DEF not found in <folder>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticGame game;
        // The damage has to come before the resources are made, since it is their construction
        // that must fail.
        c.damage(game);
        std::string expected = c.message;
        // The folder's path is known only once the game exists, so it is filled in here. The 8 is
        // the length of `<folder>`; messages without that mark are compared as they stand.
        if (const auto at = expected.find("<folder>"); at != std::string::npos) {
            expected.replace(at, 8, game.folder().displayPath());
        }
        EXPECT_EQ(test::formatFailureOf([&] { GameResources resources(game.folder()); }), expected);
    }
}

TEST(GameResources, EachFontIsReadOnceAndSharedByItsReaders) {
    SyntheticGame game;
    test::FNTWriter three;
    // A height other than the caption font's 8 makes a mix-up of the two fonts visible.
    three.height = 3;
    three.add({{1, 2}});
    game.builder.file("DATA/3.FNT", three.build());
    game.builder.file("DATA/4.FNT", test::CraftedData::fontOfOverlappingGlyphs(25, 2000, 255));
    const auto res = game.resources();
    // The caption font is the font of its path, in any letter case.
    EXPECT_EQ(res->font("DATA/1.FNT").get(), &res->captionFont());
    EXPECT_EQ(res->font("data/1.fnt").get(), &res->captionFont());
    const std::shared_ptr<const CaptionFont> first = res->font("DATA/3.FNT");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->height, 3);
    // Read once: a second reader gets the same font, although the file changed since.
    game.builder.file("DATA/3.FNT", Bytes{1, 2});
    // The file's two bytes would now fail as a truncated header, so only the kept font can answer.
    // The changed spelling of the path also shows that a kept font is found in any letter case.
    EXPECT_EQ(res->font("Data/3.Fnt"), first);
    // Readers that are given only a font source still go through the same kept fonts.
    EXPECT_EQ(GameResources::fontSource(res)("DATA/3.FNT"), first);
    // Failures name the file and are not kept.
    EXPECT_EQ(test::formatFailureOf([&] { res->font("DATA/4.FNT"); }),
              "DATA/4.FNT: FNT font would hold more than 4194304 bytes");
    EXPECT_EQ(test::formatFailureOf([&] { res->font("DATA/5.FNT"); }),
              "DATA/5.FNT not found in " + game.folder().displayPath());
    // The path failed just before. Had that failure been remembered, adding the file would not
    // help.
    game.builder.file("DATA/5.FNT", three.build());
    EXPECT_EQ(res->font("DATA/5.FNT")->height, 3);
}

TEST(GameResources, CosineTableAndAssetsWithTheTable) {
    SyntheticGame game;
    const auto res = game.resources();
    ASSERT_TRUE(res->cosTable());
    EXPECT_EQ(*res->cosTable(), test::gameLikeCosTable());

    const auto dummy = res->asset("DUMMY");
    ASSERT_TRUE(dummy);
    EXPECT_EQ(res->asset("DUMMY"), dummy);  // one per type
    EXPECT_EQ(dummy->assets.type, "DUMMY");
    // The foot offset depends on the cosine table as well as on the skeleton, which is why a type
    // cannot load without the table.
    EXPECT_EQ(dummy->footOffset, dummy->assets.skeleton.footDepth(test::gameLikeCosTable()));
    // Loading a type makes no poses; they are added to the cache when they are asked for.
    EXPECT_EQ(dummy->cache->size(), 0u);

    // A type that fails is tried again on its next request.
    EXPECT_FALSE(res->asset("GHOST"));
    // The files arrive only after the failed request, so success here means that the folder was
    // looked at again.
    test::SampleFigure::addTo(game.builder, "GHOST");
    EXPECT_TRUE(res->asset("GHOST"));
}

TEST(GameResources, AMissingCosineTableStaysMissing) {
    SyntheticGame game;
    // The cosine table is read from the executable. This stub is too short to hold one, yet the
    // resources can still be made: the lack shows only when the table or a figure type is
    // requested.
    game.builder.file("QUORVANE.EXE", std::string_view("MZ too short"));
    const auto res = game.resources();
    EXPECT_FALSE(res->cosTable());
    EXPECT_FALSE(res->asset("DUMMY"));
    // The first outcome is final: a good executable later changes nothing.
    test::SampleFigure::addCosTable(game.builder, test::gameLikeCosTable());
    EXPECT_FALSE(res->cosTable());
    // Failed types are otherwise tried again, but here each new try meets the same missing table.
    EXPECT_FALSE(res->asset("DUMMY"));
}

TEST(GameResources, LevelIndexIsBuiltOnceOutcomeIncluded) {
    SyntheticGame good;
    const auto res = good.resources();
    ASSERT_TRUE(res->levelIndex());
    EXPECT_EQ(res->levelIndex()->levels.count("TITLE"), 1u);

    SyntheticGame broken;
    // One unreadable level file costs the whole index, not just its own entry.
    broken.builder.file("INITGAME/BAD.IFF", std::string_view("not a level"));
    const auto failing = broken.resources();
    EXPECT_FALSE(failing->levelIndex());
    std::filesystem::remove(broken.builder.root() / "INITGAME/BAD.IFF");
    // With the bad file gone the index could be built, so an empty answer shows that the failure
    // itself was kept.
    EXPECT_FALSE(failing->levelIndex());
}

TEST(GameResources, FigureTablesComeFromTheParsedFigureScript) {
    const SyntheticGame game;
    FakeParser parser;
    parser.file = fileOf({{"dummy", {table("EXTENT", {I(20), I(20), I(180)}), table("MY_SPEED", {I(400)})}}});
    const auto res = game.resources(parser.services());
    // The block is called `dummy` in the script and is found as DUMMY: block names become
    // upper-case keys, and the integers become floating-point extents.
    EXPECT_EQ(res->extents(), (GameResources::Extents{{"DUMMY", {20.0, 20.0, 180.0}}}));
    EXPECT_EQ(res->figureProps().at("DUMMY").at("MY_SPEED"), (std::vector<ScriptValue>{I(400)}));
    EXPECT_EQ(*parser.calls, 2);  // once for each table, on its first read
    // The 100 comes from the definitions; had they not reached the parser, this would read -1.
    EXPECT_EQ(*parser.seen, "FIGURES.scr max=100");
    res->extents();
    res->figureProps();
    // Both tables were read a second time above, and neither read parsed the script again.
    EXPECT_EQ(*parser.calls, 2);
}

TEST(GameResources, FigureTablesAreEmptyWithoutTheirSources) {
    struct Case {
        const char* what;
        std::function<void(SyntheticGame&)> damage;
        bool withParser;
    };
    const Case cases[] = {
        {"no FIGURES.SCP", [](SyntheticGame& g) { std::filesystem::remove(g.builder.root() / "SCRIPT/FIGURES.SCP"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticGame game;
        c.damage(game);
        FakeParser parser;
        // The parser could supply a speed of 400, so empty tables and the fallback of 512 show
        // that it was not consulted when the script is absent.
        parser.file = fileOf({{"DUMMY", {table("MY_SPEED", {I(400)})}}});
        const auto res = game.resources(c.withParser ? parser.services() : GameResources::Services{});
        EXPECT_TRUE(res->extents().empty());
        EXPECT_TRUE(res->figureProps().empty());
        EXPECT_EQ(res->figureProp("GUARD", "DUMMY", "MY_SPEED", 512), 512);
        EXPECT_EQ(*parser.calls, 0);
        // Every figure then goes without extents and properties of its own: said once.
        EXPECT_EQ(res->problems(), (std::vector<std::string>{"SCRIPT/FIGURES.SCP not found"}));
    }

    // Definitions that cannot be read after start-up: the parser is not asked.
    SyntheticGame game;
    FakeParser parser;
    parser.file = fileOf({{"DUMMY", {table("MY_SPEED", {I(400)})}}});
    const auto res = game.resources(parser.services());
    // The definitions are removed only after construction, which needs the symbol files in place.
    // It still has an effect because the figure tables are made on their first read.
    std::filesystem::remove(game.builder.root() / "SCRIPT/DEFINES.DEF");
    EXPECT_TRUE(res->figureProps().empty());
    EXPECT_EQ(*parser.calls, 0);
}

TEST(GameResources, FigureTablesThroughTheEngineParser) {
    const SyntheticGame game;
    const auto res = game.resources();
    // No services are passed, so the script goes through the engine's own parser. The fallback of
    // 1 differs from both expected speeds, so a failed lookup cannot pass for a hit.
    EXPECT_EQ(res->figureProp("GUARD", "VOD", "MY_SPEED", 1), 512);
    EXPECT_EQ(res->figureProp("DUMMY", "DUMMY", "MY_SPEED", 1), 400);
    ASSERT_EQ(res->extents().count("VOD"), 1u);
    EXPECT_EQ(res->extents().at("VOD")[2], 190.0);
}

TEST(GameResources, ExtentsOfTables) {
    // Three integers are enough: of 4, 5, 6, 7 the first three are taken and the 7 is ignored.
    // Crate has no usable table and therefore gets no entry at all, not one of zeros.
    const auto file = fileOf({
        {"Guard",
         {table("EXTENT", {I(1), I(2), I(3)}), table("EXTENT", {I(4), I(5), I(6), I(7)}), table("EXTENT", {I(8), I(9)}),
          table("EXTENT", {I(8), S("9"), I(10)}), table("extent", {I(11), I(12), I(13)})}},
        {"Crate", {table(std::nullopt, {I(1), I(2), I(3)}), table("SIZE", {I(1), I(2), I(3)})}},
    });
    // The later good table wins; short, mixed and differently spelled tables are skipped.
    EXPECT_EQ(GameResources::extentsOf(*file), (GameResources::Extents{{"GUARD", {4.0, 5.0, 6.0}}}));
}

TEST(GameResources, FigurePropertiesOfTables) {
    const ScriptValue list(ScriptValue::List{I(1)});
    // A named table takes its upper-cased name as key and needs no `=`. Both spellings of the
    // guard's block feed one entry, in file order, so neither 5 nor 7 replaces the 100 that came
    // first. This is the opposite of extents, where the later table wins.
    const auto file = fileOf({
        {"Guard",
         {table(std::nullopt, {S("MAX"), S("HPS"), S("="), I(100)}),
          table(std::nullopt, {S("MAX"), S("HPS"), S("="), I(5)}),  // the first definition wins
          table(std::nullopt, {S("NO"), S("EQUALS")}),               // skipped
          table(std::nullopt, {I(3), list, S("x"), S("="), S("a"), S("="), I(2)}),
          table(std::nullopt, {S("bare"), S("=")}), table("My_Speed", {S("250")})}},
        {"GUARD", {table("MAX HPS", {I(7)}), table("ARMOUR", {I(2)})}},  // merged; MAX HPS stays 100
        {"Other", {table("MAX HPS", {I(9)})}},
    });
    // A nameless table is split at its first `=`: the words before it, joined by spaces and
    // upper-cased, form the key, and everything after it is the value. So 3, a list, x, =, a, =, 2
    // gives the key `3  X`, with two spaces because the list adds an empty word, and the values a,
    // =, 2. With nothing after the `=`, as for BARE, the property exists with no values.
    const GameResources::FigureProps expected{
        {"GUARD",
         {{"MAX HPS", {I(100)}},
          {"3  X", {S("a"), S("="), I(2)}},
          {"BARE", {}},
          {"MY_SPEED", {S("250")}},
          {"ARMOUR", {I(2)}}}},
        {"OTHER", {{"MAX HPS", {I(9)}}}},
    };
    EXPECT_EQ(GameResources::figurePropsOf(*file), expected);
}

TEST(GameResources, FigurePropLooksAtTheFigureThenItsType) {
    const SyntheticGame game;
    FakeParser parser;
    // DUMMY plays the figure type; the other blocks belong to single figures, each with a speed
    // written in a different way, usable or not.
    parser.file = fileOf({
        {"DUMMY", {table("MY_SPEED", {I(400)}), table("HAND", {S("LTHAND")})}},
        {"TEXTUAL", {table("MY_SPEED", {S("250")})}},
        {"PLUS", {table("MY_SPEED", {S("+7")})}},
        {"WORDY", {table("MY_SPEED", {S("fast")})}},
        {"EMPTY", {table("MY_SPEED", {})}},
        {"LISTED", {table("MY_SPEED", {ScriptValue(ScriptValue::List{I(1)})})}},
        {"HUGE", {table("MY_SPEED", {S("99999999999999999999")})}},
    });
    const auto res = game.resources(parser.services());
    struct Case {
        const char* name;
        const char* prop;
        int64_t expected;
    };
    const Case cases[] = {
        {"GUARD", "MY_SPEED", 400},     // no own block: the type's integer
        {"textual", "MY_SPEED", 250},   // own block, a number written as text
        {"PLUS", "MY_SPEED", 7},
        {"WORDY", "MY_SPEED", 400},     // a text that is no number: the type's value
        {"EMPTY", "MY_SPEED", 400},
        {"LISTED", "MY_SPEED", 400},
        {"HUGE", "MY_SPEED", 400},      // outside 64 bits
        {"GUARD", "my_speed", 512},     // names are matched as given
        {"GUARD", "HAND", 512},         // a text that is no number anywhere
        {"GUARD", "ARMOUR", 512},
    };
    // The type is passed as `dummy` and still found, so figure and type names ignore letter case
    // while property names do not. No table contains 512, so that result means that neither the
    // figure nor its type had a usable number.
    for (const Case& c : cases) {
        EXPECT_EQ(res->figureProp(c.name, "dummy", c.prop, 512), c.expected) << c.name << " " << c.prop;
    }
    EXPECT_EQ(res->figureProp("GUARD", "NOBODY", "MY_SPEED", 512), 512);
}

TEST(GameResources, LanguageBanksAreBuiltOnceAndFallBackToEnglishForGood) {
    SyntheticGame game;
    test::SampleArchiveWriter german;
    // Three samples, against two in the English bank, tell the two banks apart by their count.
    german.add(Bytes(8, 1)).add(Bytes(8, 2)).add(Bytes(8, 3));
    game.builder.file("SOUND/GSAMPLES.FLX", german.build());
    const auto res = game.resources();

    const SoundBank& g = res->soundBank("G");
    EXPECT_EQ(g.samples.size(), 3u);
    EXPECT_EQ(&res->soundBank("G"), &g);

    const SoundBank& f = res->soundBank("F");
    EXPECT_EQ(&f, &res->sounds());
    // The French archive appears only after the first request has fallen back to English. It is a
    // good file, the same as the German one, so still getting the English bank shows that the
    // fallback was kept.
    game.builder.file("SOUND/FSAMPLES.FLX", german.build());
    EXPECT_EQ(&res->soundBank("F"), &res->sounds());
}

// A bank that reads from damaged files: its problems are the resources' problems,
// English at once, another language when its bank is first built.
TEST(GameResources, SoundBankProblemsAreAmongTheProblems) {
    SyntheticGame game;
    game.builder.file("SCRIPT/SOUNDS.DEF", Bytes(12, 0));
    // An archive that lists nothing can still be read, so this bank is reported as a problem and
    // does not stop the resources from being made.
    game.builder.file("SOUND/GSAMPLES.FLX", test::SampleArchiveWriter().build());
    const auto res = game.resources();
    // The German archive is already damaged at this point but is not reported, because nobody has
    // asked for that bank yet.
    EXPECT_EQ(res->problems(), (std::vector<std::string>{"SCRIPT/SOUNDS.DEF: line 1 is not text (byte 0)"}));
    res->soundBank("G");
    // Building the German bank appends its own problem, and the one about the definitions still
    // appears only once.
    EXPECT_EQ(res->problems(), (std::vector<std::string>{"SCRIPT/SOUNDS.DEF: line 1 is not text (byte 0)",
                                                         "SOUND/GSAMPLES.FLX: lists no samples"}));
}

// Stand-in compositors: distinct, never dereferenced, told apart by address.
std::shared_ptr<Compositor> token() {
    auto owner = std::make_shared<int>(0);
    // The pointer shares ownership of the int while pointing at its address under another type.
    // Releasing it therefore frees an int and runs no Compositor destructor, and two living tokens
    // cannot have the same address.
    return std::shared_ptr<Compositor>(owner, reinterpret_cast<Compositor*>(owner.get()));
}

TEST(GameResources, CompositorsAreBuiltOnceAndFailuresRemembered) {
    SyntheticGame game;
    // Both records are shared pointers because the factory captures them by value and must write
    // to the ones the test reads.
    auto calls = std::make_shared<int>(0);
    auto rooms = std::make_shared<std::vector<size_t>>();
    GameResources::Services services;
    services.makeCompositor = [calls, rooms](const CAMFile& picture) {
        ++*calls;
        rooms->push_back(picture.images.size());
        // A picture of more than one image stands for a factory failure, which lets the test
        // choose the outcome by the file it writes.
        if (picture.images.size() > 1) throw FormatError("bad layer");
        return token();
    };
    const auto res = game.resources(services);

    const auto hall = res->compositor("HALL");
    ASSERT_TRUE(hall);
    EXPECT_EQ(res->compositor("HALL"), hall);
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(*rooms, std::vector<size_t>{1});

    // A room without a picture: nothing, and the folder is not looked at again.
    EXPECT_FALSE(res->compositor("CELLAR"));
    // The picture is added after the first request. A room once found without one stays that way,
    // so the factory is not called either.
    game.room("CELLAR");
    EXPECT_FALSE(res->compositor("CELLAR"));
    EXPECT_EQ(*calls, 1);

    // A picture that does not decode, or a factory that fails: nothing, for good.
    game.builder.file("ROOMS/BROKEN.CAM", Bytes{1, 2, 3});
    EXPECT_FALSE(res->compositor("BROKEN"));
    // The count has not moved: the three bytes fail to decode before there is a picture to hand to
    // the factory.
    EXPECT_EQ(*calls, 1);
    test::CAMFileWriter twoLayers;
    twoLayers.add("A", test::CAMWriter::image({})).add("B", test::CAMWriter::image({}));
    game.builder.file("ROOMS/TWO.CAM", twoLayers.build());
    EXPECT_FALSE(res->compositor("TWO"));
    EXPECT_FALSE(res->compositor("TWO"));
    // TWO did reach the factory, and only once: the second request was answered from the
    // remembered failure.
    EXPECT_EQ(*calls, 2);

    // Without a factory the room's own compositor is built.
    const auto real = game.resources()->compositor("HALL");
    ASSERT_TRUE(real);
    // Sprite names can only come from a real compositor, since the tokens above must not be
    // dereferenced.
    EXPECT_FALSE(real->spriteNames().empty());
}

TEST(GameResources, RoomCompositorsAreKeptWithinTheirBudget) {
    // Rooms of three 1024 x 1024 frames, 6 MB decoded: two fit the cache, a third drops
    // the one used least recently, which is built again, the same, when it is asked for.
    SyntheticGame game;
    for (const char* room : {"BIG1", "BIG2", "BIG3"}) {
        test::CAMFileWriter picture;
        picture.add("LAYER", test::CAMWriter::imageRepeating(test::CAMWriter::transparentSquare(1024), 3), 10);
        game.builder.file("ROOMS/" + std::string(room) + ".CAM", picture.build());
    }
    auto built = std::make_shared<std::vector<std::string>>();
    GameResources::Services services;
    // Real compositors are built here, not tokens, because their sprites are compared at the end.
    // Each picture names its image LAYER, so the number of entries in `built` is what counts the
    // builds.
    services.makeCompositor = [built](const CAMFile& picture) {
        built->push_back(picture.images.front().name);
        return std::make_shared<Compositor>(picture);
    };
    const auto res = game.resources(services);
    const auto first = res->compositor("BIG1");
    const auto second = res->compositor("BIG2");
    EXPECT_EQ(res->compositor("BIG1"), first);  // BIG2 is now the least recently used
    const auto third = res->compositor("BIG3");
    EXPECT_EQ(built->size(), 3u);
    // BIG1 and BIG3 are checked before BIG2 is asked for, since building BIG2 again needs room and
    // would drop one of them.
    EXPECT_EQ(res->compositor("BIG1"), first);
    EXPECT_EQ(res->compositor("BIG3"), third);
    EXPECT_EQ(built->size(), 3u);
    const auto again = res->compositor("BIG2");
    // A fourth build shows that BIG2 had been dropped. The test still holds `second`, so being in
    // use elsewhere does not keep a compositor in the cache.
    EXPECT_EQ(built->size(), 4u);
    ASSERT_TRUE(again);
    // `second` is still alive, so its address cannot have been reused, and a different pointer
    // does mean a new object.
    EXPECT_NE(again, second);
    ASSERT_EQ(again->sprites.size(), second->sprites.size());
    EXPECT_EQ(again->sprites[0].name, second->sprites[0].name);
    EXPECT_EQ(again->sprites[0].depth, second->sprites[0].depth);
    // The frames are compared by content, since the rebuilt compositor has decoded its own.
    EXPECT_EQ(*again->sprites[0].frames, *second->sprites[0].frames);
}

}  // namespace
}  // namespace quorvane
