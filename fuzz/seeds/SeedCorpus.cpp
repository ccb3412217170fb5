// Writes a seed corpus for every fuzz target: small valid files of each format, made
// by the same writers the tests use, so that fuzzing starts from inputs the readers
// accept and reaches their deeper paths quickly.
//
// Usage: quorvane_fuzz_seeds FOLDER    (writes FOLDER/<target>/<seed>, replacing it)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/formats/CAMImage.h"
#include "core/formats/Skeleton.h"
#include "core/picture/PixelPackBuilder.h"
#include "core/formats/GameFolder.h"
#include "core/replay/SessionRecorder.h"
#include "core/save/Im1.h"
#include "core/save/SaveExtras.h"
#include "core/script/ScriptDetokenizer.h"
#include "core/text/Text.h"
#include "host/ReportZip.h"
#include "support/BodyWriter.h"
#include "support/CAMWriter.h"
#include "support/EORWriter.h"
#include "support/FLCWriter.h"
#include "support/FNTWriter.h"
#include "support/FlexWriter.h"
#include "support/IFFWriter.h"
#include "support/InstallOptWriter.h"
#include "support/LevelWriter.h"
#include "support/MonitorWriter.h"
#include "support/MusicWriter.h"
#include "support/ObjRecWriter.h"
#include "support/OptionsWriter.h"
#include "support/TaskKernelWriter.h"
#include "support/SampleArchiveWriter.h"
#include "support/SaveWriter.h"
#include "support/CompleteGame.h"
#include "support/RecordedSession.h"
#include "support/ScriptWriter.h"
#include "support/TempDir.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

namespace BW = BodyWriter;
namespace R = EORRecords;
namespace LR = LevelRecords;

// Seeds by target, each a list of named inputs.
using Corpus = std::map<std::string, std::vector<std::pair<std::string, Bytes>>>;

// Copies by the view's length, so a std::string holding a zero byte keeps it, while a plain
// literal passed directly ends at its first zero.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The separator goes only between parts, so {a, b, c} with "#@#" becomes a#@#b#@#c with nothing at
// the end. An empty part still gets its separators, which keeps the later files in their places.
// Nothing is escaped: a part that itself held the separator would be cut there by a target that
// splits on it. Without a separator the parts simply run together, as for a leading selector byte.
Bytes join(const std::vector<Bytes>& parts, std::string_view separator = "") {
    Bytes out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.insert(out.end(), separator.begin(), separator.end());
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

// The separator of the targets that read several files from one input.
constexpr std::string_view files = "#@#";

// The 36 pixels are 9 x 4, the second pair of rows repeating the first. They mix runs (four 1s,
// three 4s, five 5s) with single values, and the 36 mask bytes are all set. Width, height and both
// lists have to change together.
CAMFrame sampleFrame() {
    CAMFrame frame{9, 4, 1, 2, {1, 1, 1, 1, 2, 3, 4, 4, 4, 0, 0, 5, 5, 5, 5, 5, 6, 7, 1, 1, 1, 1, 2, 3, 4, 4, 4, 0, 0, 5, 5, 5, 5, 5, 6, 7},
                   Bytes(36, 1)};
    return frame;
}

void images(Corpus& c) {
    FlexWriter flex;
    flex.add({1, 2, 3}, "LAYER", 40).add({4, 5}, "SPRITE", 0).addEmpty();
    // Both variants are copies, so the shared three entries, the last one empty, are written once
    // with record size 21 and once with 9 while flex itself stays as it was.
    FlexWriter named = flex;
    named.recordSize = 21;
    FlexWriter plain;
    plain.add({9, 8, 7, 6}).add(Bytes(40, 1));
    c["flex"] = {{"named", named.build()}, {"plain", plain.build()}, {"nine", [&] {
                     FlexWriter w = flex;
                     w.recordSize = 9;
                     return w.build();
                 }()}};

    using namespace IFFWriter;
    // The odd payloads of 7, 5 and 3 bytes matter, because IFF pads a chunk to an even length. The
    // nesting puts a FORM directly in the CAT and another inside a LIST.
    c["iff"] = {{"nested", container("CAT ", "ALLS", {form("MESH", {chunk("VERT", Bytes(7, 3)), chunk("TRIS", Bytes(12, 1))}),
                                                      container("LIST", "MOTN", {form("POSE", {chunk("NAME", Bytes(5, 'a'))})})})},
                {"chunk", chunk("DATA", Bytes{1, 2, 3})}};

    const CAMFrame frame = sampleFrame();
    CAMFrame holes = frame;
    // Clears mask bytes 0, 3, 6 and so on up to 33, which is 12 of 36. As the width of 9 is a
    // multiple of 3, the holes form columns 0, 3 and 6 in each row.
    for (size_t i = 0; i < holes.mask.size(); i += 3) holes.mask[i] = 0;
    CAMFileWriter cam;
    // 768 bytes are 256 colours of three components.
    cam.palette = Bytes(768, 40);
    cam.add("A", CAMWriter::image({CAMWriter::encoded(frame), CAMWriter::encoded(holes, false)}));
    cam.add("B", CAMWriter::image({CAMWriter::encoded(holes, true, 2)}), 20);
    // The same two frames as entry "A" above, but without the file around them, for the target's
    // single image mode.
    const Bytes entry = CAMWriter::image({CAMWriter::encoded(frame), CAMWriter::encoded(holes, false)});
    // The first byte picks a whole file (even) or one image entry (odd).
    c["cam"] = {{"file", join({{0}, cam.build()})}, {"entry", join({{1}, entry})}};

    // Width (16 bits), height, hot spot (two 16-bit values), flags, minimum run, then
    // the bytes that fill pixels and mask.
    c["cam_encode"] = {{"runs", Bytes{9, 0, 4, 1, 0, 2, 0, 3, 4, 1, 1, 1, 1, 2, 3, 4, 4, 4, 0, 0, 5, 5, 5}},
                       {"wide", Bytes{0x2C, 1, 3, 0xFF, 0xFF, 0, 0x80, 1, 2, 0, 0, 0, 0, 0, 7, 7, 7, 7, 0, 0, 0}}};

    FNTWriter font;
    font.height = 8;
    font.add({{0, 3, 3, 0}, {5, 0, 0, 6}}, -1, 2);
    // One row of 300 pixels, more than a single byte can count, next to glyphs only a few pixels
    // wide.
    font.add({Bytes(300, 4)});
    font.add({{0, 0, 0}, {1, 2, 0}}, 0, 1);
    FNTWriter wide;
    wide.height = 10;
    wide.addBlank(32, 3, 2);
    wide.add({{1, 1, 0, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}}, 0, 2);
    c["fnt"] = {{"three", font.build()}, {"ascii", wide.build()}};
    FNTWriter pointer;
    pointer.height = 11;
    pointer.maxWidth = 12;
    pointer.add({{1, 2, 0}, {3, 4, 0}, {5, 0, 0}}, 0, 0);
    pointer.add({{0, 7, 0}, {7, 8, 7}, {0, 7, 0}}, 1, 1);
    pointer.add({Bytes(40, 9), Bytes(40, 9)}, -20, 30);
    c["mouse_shapes"] = {{"three", pointer.build()}, {"ascii", wide.build()}};

    // High-resolution pack images: the current and the previous magic; room names.
    const Bytes packImage = PixelPackBuilder::encode(frame.width, frame.height, frame.pixels, holes.mask);
    // Only the fourth byte differs from the current image, so both seeds carry the same picture
    // behind a different magic.
    Bytes previous = packImage;
    previous[3] = '2';
    c["pack_image"] = {{"image", packImage}, {"previous", previous}, {"names", text("HALL#@#DOOR")}};

    c["flc"] = {{"every", FLCWriter::everyChunkMovie(16, 6, 8, 5)}, {"small", FLCWriter::everyChunkMovie(4, 2, 3, 9)}};
}

void levels(Corpus& c) {
    // The two view cameras are the ones the first level adds below, so the names there lead to a
    // camera of the same file.
    LR::Figure figure;
    figure.type = "VOD";
    figure.instance = "PLAYER";
    figure.viewCameras = {"C1", "C2"};
    figure.aiName = "GUARD";
    const Bytes level = LevelWriter()
                            .version()
                            .camera({"C1", {1, 2, 3}})
                            .camera({"C2", {-1, 0, 900}, 1})
                            .add("PHYS", LR::phys("b", {0, 0, 0}, {9, 9, 9}, 1))
                            .add("IMAG", LR::imag("t", {0, 0, 0}, {5, 5, 5}, 1, "C1"))
                            .add("WAYP", LR::wayp("w1", {4, 4, 0}))
                            .figure(figure)
                            .build();
    // The copy keeps view cameras C1 and C2, but the level built from it adds only C3. This seed
    // therefore has a figure whose camera names are not found in its own level.
    LR::Figure other = figure;
    other.type = "GUARD";
    other.instance = "G1";
    other.tail = false;
    const Bytes second = LevelWriter().camera({"C3", {7, 7, 7}}).figure(other).build();
    c["level_objects"] = {{"level", level}, {"second", second}};
    // Two targets read the same format, so they share the seeds. Adding a key to a std::map does
    // not move its other values, so copying from one entry into a new one is sound.
    c["level"] = c["level_objects"];
    // "two" goes through the file separator, while "one" has none and gives the target a single
    // level.
    c["level_index"] = {{"two", join({level, second}, files)}, {"one", level}};

    // The position in this list becomes the selector byte in front of the record, so the order is
    // part of the input format: swapping two rows would send a record to the reader for another
    // tag.
    const std::vector<std::pair<std::string, std::string>> tags = {{"FIGR", "figure"}, {"PLAY", "player"}, {"ITEM", "item"}};
    std::vector<std::pair<std::string, Bytes>> records;
    for (size_t i = 0; i < tags.size(); ++i) {
        // A new plan for each tag, so the three records differ only in the tag and the selector
        // byte.
        ObjRecPlan plan;
        plan.tag = tags[i].first;
        plan.name = "VOD";
        plan.inst = "HERO";
        plan.pos = {1, -2, 300};
        plan.inTrig = {1, 2, 3};
        plan.aiName = "GUARD";
        plan.viewCams = {"C1", "C2"};
        plan.avoid = {{3, 40}, {5, 60}};
        plan.motion = "WALK";
        plan.playerClock = 77;
        // The first byte picks the tag: 0 FIGR, 1 PLAY, 2 ITEM.
        records.push_back({tags[i].second, join({{uint8_t(i)}, plan.build()})});
    }
    c["obj_rec"] = records;
}

void bodies(Corpus& c) {
    c["bed"] = {{"body", text(BW::bed({{"SKEL", {"HERO"}}, {"SKIN", {"HERO", "CAPE"}}, {"MTN", {"A", "B", "C"}}, {"SCALE", {"256"}}}))},
                {"unicode", text("Key = a+b\r\n// note\x0b\xc2\x85 X=+++\xe2\x80\xa8Y = 1")}};
    // The limbs mix small numbers with the ends of the signed 16-bit range, -32768 and 32767, and
    // with values that do not fit in 16 bits at all, 70000 and -100000.
    const Limb hip{"HIP", -1, {1, -2, 3}, {-4, 5, -6}, 70000, {-100000, 2, 3}};
    const Limb thigh{"LEFTTHIGH", 0, {-32768, 32767, 0}, {0, 0, 1}, -5, {7, 8, 9}};
    c["skeleton"] = {{"two", BW::skeleton({hip, thigh})}};
    c["skin"] = {{"five", BW::skin({0, 1, 2, 3, 4})}};
    c["col_volume"] = {{"three", BW::collision({{1, 2, 3}, {0, 0, -7}, {4, 1, 0}})}};

    BW::MotionPlan plan;
    plan.name = "Walk_Fast";
    plan.frameTime = 6;
    plan.flags = 0x81;
    plan.strength = 200;
    plan.strikeLimb = 3;
    plan.kind = 1;
    plan.codes = {7, 254};
    // Has to agree with the frames below: the last list of each one holds two triples, one per
    // limb.
    plan.limbCount = 2;
    plan.frames = {
        MotionFrame{{1, -2, 300000}, {0x1234, -2, 255}, {{-128, 0, 5}, {127, -7, 0}}},
        MotionFrame{{-70000, 0, 7}, {0, 0, 0}, {{0, 0, 0}, {1, 2, 3}}},
    };
    // Same frames and codes as the first plan, but with run lengths switched on, so one file holds
    // the same motion stored both ways.
    BW::MotionPlan runs = plan;
    runs.name = "RUN";
    runs.runLength = true;
    c["motion"] = {{"both", BW::motionFile({plan, runs})}};
    // Taken from the plan without run lengths; only the name and the list of codes change, nine
    // codes here against two.
    BW::MotionPlan events = plan;
    events.name = "Pick_Up";
    events.codes = {238, 239, 1, 240, 252, 2, 249, 254, 253};
    c["motion_events"] = {{"both", BW::motionFile({plan, events})}};

    EORBuilder b;
    // Five vertices, numbered 0 to 4. The triangles and the quad below name no vertex above 4, so
    // a vertex removed here means changing those lists too.
    b.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}};
    b.vtri = join({R::vtri(7, {0, 1, 2}, 40), R::vtri(8, {1, 3, 2}, 41)});
    b.uvxy = R::uvxy(1, 0, {1, 2, 3, 4, 5, 6});
    b.trisFaces = join({R::face(3, 50, {2, 3, 4}), R::face(4, 51, {0, 2, 4})});
    b.trisMaps = R::maps(0, 1, {10, 11, 12, 13, 14, 15});
    b.quadFaces = R::face(5, 60, {0, 1, 3, 2});
    b.quadMaps = R::maps(0, 0, {0, 300, 2, 3, 4, 5, 6, 65535});
    b.lines = join({R::line(1, 2, 3, 4), R::line(255, 0, 65535, 1000)});
    // The four bytes at the end are the 2 x 2 pixels.
    b.txmp.push_back(R::txmp("BRICK", 2, 2, {1, 2, 3, 4}));
    b.txma.push_back(R::txma("FLAME", 1, 2, 3, {{10, 11}, {20, 21}, {30, 31}}));
    b.lvl0 = {1, 65535, 3};
    b.attr = {9, 8, 7};
    // Takes over only the vertices, the plain faces and the picture texture. The other tables set
    // above stay at the builder's defaults, which gives the reader a model without maps, lines or
    // animated textures.
    EORBuilder faces;
    faces.verts = b.verts;
    faces.trisFaces = b.trisFaces;
    faces.quadFaces = b.quadFaces;
    faces.txmp = b.txmp;
    c["eor"] = {{"full", b.build()}, {"faces", faces.build()}};
}

void scripts(Corpus& c) {
    // The same names as the targets' own symbol lists.
    ScriptWriter w;
    // Values agree as well as names: _MAX is 9, _ON is 1 and _lives is defined through _MAX.
    // Sources encoded with this writer are decoded by the targets with the lists of ScriptFuzz.h,
    // so a change on one side needs the same change on the other.
    w.variable("_score").variable("_lives", "_MAX").define("_MAX", 9).define("_ON", 1).sound("STEP").sound("DOOR");
    // The first text leaves the brace of START and the timed section open when it ends; the second
    // closes each brace it opens. Both unfinished and finished blocks thus reach the parser.
    const std::vector<std::string> sources = {
        "{ START\nIF ~1 = RANDOM 1 6 THEN GO\nELSE\n{\nSWITCH _score\n{\nCASE 1: WAIT 1\nBREAK 0\n}\n}\n"
        "~2 += (3 * -_MAX)\n: AGAIN\nJUMP #3\n<SPEED = 1 \"x\">\n[ T\n0:15 CAMERA A\n1:00\nLOCALVAR ~4 = 2\n",
        "{ DOOR\n  IF PLAYER.~1 > 2 AND _lives != 0 THEN\n  {\n    PLAYSOUND STEP\n    _score ++\n  }\n  ELSE IF CURFIG.~3 IN 1 2 3 THEN WAIT 30 // later\n"
        "  DEFAULT: GOTO AGAIN\n: AGAIN\n  MOTION WALK RUN;\n}\n",
    };
    // Each source is kept twice under one name, as text and in tokens, because some targets read
    // script text and others start from the token form.
    std::vector<std::pair<std::string, Bytes>> plain, tokenised;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string name = "script" + std::to_string(i);
        plain.push_back({name, text(sources[i])});
        tokenised.push_back({name, w.encode(sources[i])});
    }
    // The tokeniser and the statement parser take the text itself.
    c["tokeniser"] = plain;
    c["script_parser"] = plain;
    // These two targets decode their input first, so they need the encoded form.
    c["detokenizer"] = tokenised;
    c["script_code"] = tokenised;
    // The first byte: bit 0 clear reads calls, bit 1 set reads statement arguments.
    c["expr_parser"] = {{"full", text(std::string("\x00") + "~1 = RANDOM 1 6 AND (_score + 3 * -_MAX) > CURFIG.~2 OR X IN 1 2")},
                        {"args", text(std::string("\x02") + "A -1, \"text\" (2 - 1) ABS(-4) _ON")}};
    // Covers the variations the line readers meet: both kinds of line end, no newline after the
    // last line, a negative number, spaces left out around "=", and words or a remark after the
    // value.
    c["script_defs"] = {{"defines", text("_A 1\r\n_B -22 x\n_C 3")}, {"vars", text("_v = _a\r\n_w=-4\n_x = 7 // n")}};
    // The second list adds a remark line, a tab before a name, and the bytes E9 and 85, which lie
    // outside ASCII, right beside names. This bears on the target's check that names hold
    // identifier bytes only.
    c["script_symbols"] = {{"vars", w.varsDef()}, {"sounds", text("_a = 1\r\n// x\r\n\t_b\xe9 5\n\x85_c\x0b")}};
}

void settingsAndSound(Corpus& c) {
    InstallOptWriter opt;
    opt.option("SoundVol", "80").option("MusicVol", "60").option("Gamma", "25").option("Subtitles", "0");
    // The third argument changes the text between name and value for this line alone, so the file
    // holds two spellings of an assignment. The section line and the lower-case keys of the second
    // seed add further forms.
    opt.option("MusicCardID", "2", " = ").option("Language", "german").line("[Other]").line("Music=Off");
    c["install_opt"] = {{"dos", text(opt.build())}, {"utf8", text("language=\xc3\xa9\nmusiccardid=0\xff\xfe\n")}};

    // Three samples with an empty one in the middle, at two different rates.
    SampleArchiveWriter bank;
    bank.add({1, 2, 3}, 11025, 1, 1).addEmpty().add({4, 5}, 8000);
    bank.names = {"A", "B", "C"};
    // Archive, first list, second list: the target writes the parts to its three files in exactly
    // this order. The second list defines _d through _a, a name that comes from the first.
    c["sound_bank"] = {{"bank", join({bank.build(), text("_a\n_b\n_c\n"), text("_d = _a\n")}, files)}};

    std::string words;
    // Builds 624 words, the state size of the Mersenne Twister. The product wraps at 32 bits on
    // purpose: word 0 is 0, word 1 is 2654435761 and word 2 is 5308871522 - 4294967296 =
    // 1013904226.
    for (int i = 0; i < 624; ++i) words += (i ? "," : "") + std::to_string(uint32_t(i) * 2654435761u);
    // In "mixed" the outer object is never closed, and "c" is 2^64 - 1, too large for a signed
    // 64-bit integer. Decoding is expected to cope with both, as the target treats any failure as
    // a finding.
    c["settings_file"] = {
        {"store", text("{\n  \"Gamma\": 30,\n  \"KeyBindingsHID\": {\"forward\": [82, -1]},\n"
                       "  \"Language\": \"G\",\n  \"Subtitles\": true\n}\n")},
        {"mixed", text("{\"a\": null, \"b\": [1, 2.5], \"c\": 18446744073709551615, \"d\": 3e1, \"e\": {\"f\": [[]]}")}};
    // The index equals the number of words, which in the Mersenne Twister means the block is used
    // up and the next draw has to make a new one. "short" has three words instead of 624.
    c["py_random"] = {{"state", text("{\"index\": 624, \"mt\": [" + words + "]}")},
                      {"short", text("{\"mt\": [1, 2, 3], \"index\": 0}")}};
    c["item_numbers"] = {{"words", text("10X -5Y 3 0 90I 5LENGTH")}, {"plain", text("0 0 0 10 -20 0 5")}};

    // Among ordinary keys stand an empty one, one padded with spaces, a bracketed x in the middle
    // of a line, and a last key cut off before its closing bracket.
    c["monitor_text"] = {
        {"records", monitorTexts({{"DIARY", "intro\n[] Diary\n[A] first %time%\n[ b ] /Etwo/Gzwei\nlines [x]\n[C"},
                                  {"doc", "[KEY] caf\u00e9\u00a0100%%"}})},
        {"plain", FlexWriter().add(text("[A] a\r\n[B]\tb")).build()}};
    c["options_text"] = {
        {"dialog", join({text(OptionsWriter::pimm()), text(OptionsWriter::creditsText(25)), OptionsWriter::font(70)},
                        files)},
        {"short font", join({text("<A = \"/Ga/Eb / c\"> < B=\"/F\">"), text("\x02Head\r\n\r\n\tTab\x01x\xe9\n"),
                             OptionsWriter::font(40)},
                            files)}};
}

// A monitor screen to build, define, draw and drive: a program (see the target), then
// the screen's CAM file, its pointer, its font and its text archive. The screen has two
// push buttons, a toggle button, a label, a list, a scale, a viewport and a picture of
// three frames over a palette whose colours 128 to 159 are a grey ramp.
void monitorScreens(Corpus& c) {
    // All components stay in the 0 to 63 range. Colour 140 lies in the grey ramp and becomes (24,
    // 24, 24); colour 100 lies outside it and becomes (36, 25, 27). The ramp itself climbs from 0
    // to 62 in steps of 2.
    Bytes palette(768);
    for (size_t i = 0; i < 256; ++i) {
        const bool grey = i >= 128 && i <= 159;
        palette[3 * i] = uint8_t(grey ? (i - 128) * 2 : i % 64);
        palette[3 * i + 1] = uint8_t(grey ? (i - 128) * 2 : (i / 4) % 64);
        palette[3 * i + 2] = uint8_t(grey ? (i - 128) * 2 : 63 - i % 64);
    }
    // 800 bytes are the 40 x 20 pixels of one button; the size and the count must change together.
    const auto button = [](int x, int y, uint8_t colour) { return MonitorWriter::frame(x, y, 40, 20, Bytes(800, colour)); };
    // A 1 x 1 frame that fills place 0 of an element, so that its drawn frames begin at place 1.
    const Bytes none = MonitorWriter::frame(0, 0, 1, 1);
    // The order of these calls is the order in which the programs below give their two bytes per
    // element, so an element added or moved here shifts those bytes. OKAL covers the same 40 x 20
    // area as the frames of OKAB, and the panel's colour 130 lies in the grey ramp.
    MonitorWriter panel;
    panel.palette = palette;
    panel.add("PANEL", {MonitorWriter::frame(0, 0, 160, 100, Bytes(16000, 130))})
        .add("OKAB", {none, button(100, 50, 11), button(100, 50, 12), button(100, 50, 13)})
        .box("OKAL", 100, 50, 40, 20, MonitorWriter::style({21, 22, 23, 24, 25}, 7))
        .add("TOGB", {none, button(200, 50, 31), button(200, 50, 32), button(200, 50, 33)})
        .add("FARB", {none, button(100, 150, 41)})
        .box("LSTT", 20, 100, 60, 40, MonitorWriter::style({51, 52, 53, 54, 55}, 7))
        .add("VOLS", {none, MonitorWriter::frame(200, 120, 50, 6, Bytes(300, 61)), MonitorWriter::frame(200, 120, 4, 6)})
        .box("VIEV", 220, 140, 64, 40)
        .add("LOGO", {none, MonitorWriter::frame(10, 20, 8, 8, Bytes(64, 70)), MonitorWriter::frame(10, 20, 8, 8, Bytes(64, 71)),
                      MonitorWriter::frame(12, 22, 4, 4, Bytes(16, 72))});
    MonitorWriter pointer;
    std::vector<Bytes> arrow;
    // Five frames at one position that differ only in colour, 200 to 204.
    for (int i = 0; i < 5; ++i) arrow.push_back(MonitorWriter::frame(122, 13, 3, 3, Bytes(9, uint8_t(200 + i))));
    pointer.add("ARROW", arrow);
    // The texts contain two names between percent signs, language marks, and a line made long
    // enough to need wrapping.
    const Bytes texts = monitorTexts({{"DIARY", "intro\n[A] first %time% %X%\n[B] /Etwo/Gzwei\n"
                                                "[C] a longer line that wraps round the list box more than once\n"
                                                "[KEY] the key\n[BOX] a box"}});
    // Both seeds use these four files unchanged and differ only in the program placed before them.
    const Bytes screenFiles = join({panel.build(), pointer.build(), monitorFont(7, 3), texts}, files);
    // Per element, in file order (OKAB OKAL TOGB FARB LSTT VOLS VIEV LOGO), two bytes.
    const Bytes press{1,  1, 0, 1, 0, 2, 0, 0, 0, 0, 'B', 50, 1, 1, 0, 0, 2,
                      0,  92, 80, 1, 0, 0, 7, 20, 0, 2, 0, 0, 7, 20, 0, 8, 4, 3, 5, 15, 0, 5, 28, 2,
                      7,  20, 0, 6, 28, 0, 3, 0, 0, 9, 'o', 0, 7, 31, 0};
    const Bytes inventory{14, 1, 0, 1, 0, 2, 0, 0, 0, 3, 0, 50, 1, 1, 0, 1, 2,
                          0,  57, 135, 1, 0, 0, 7, 20, 0, 2, 0, 0, 11, 4, 1, 12, 4, 2, 13, 1, 0, 14, 0, 1,
                          15, 2, 3, 10, 30, 20, 7, 31, 0, 13, 2, 0, 7, 5, 0};
    // The outer join adds one more separator, so each input has five parts: the program, then the
    // four files.
    c["monitor_screen"] = {{"press", join({press, screenFiles}, files)}, {"inventory", join({inventory, screenFiles}, files)}};
}

void music(Corpus& c) {
    // The loop opened by forLoop is closed by next, and the branch mark comes after it. Every
    // stream here finishes with endOfTrack.
    XMIDIWriter song;
    song.program(0, 5).controller(0, 7, 100).forLoop(0, 2).bar(0, 1).note(0, 60, 90, 30).delay(30);
    song.note(1, 64, 80, 10).bend(1, 0, 64).next(0).branch(0, 1).delay(5).endOfTrack();
    XMIDIWriter piece;
    piece.bar(0, 1).note(0, 48, 70, 15).delay(15).endOfTrack();
    MusicFlexWriter flex;
    // The same events go in once as a plain song and once as an AdLib song, at different places in
    // the archive.
    flex.song(0, song.bytes()).adlibSong(1, song.bytes());
    flex.transitions = {piece.bytes()};
    flex.adlibTransitions = {piece.bytes()};
    flex.rows[0] = "a.xmi GM 8 0";
    flex.rows[1] = "b.xmi GM 4 1";
    // The rows refer to the songs by the names given in the two lines above, so renaming a song
    // means changing both. There is one row for each direction, the second with a "!" before its
    // number.
    flex.transitionRows = {"a.xmi b.xmi 1", "b.xmi a.xmi !1"};
    c["music"] = {{"flex", flex.build()}};
    // The raw event streams, without the archive that wraps them for the other target.
    c["xmidi"] = {{"song", song.bytes()}, {"piece", piece.bytes()}};

    AdLibTimbreWriter melodic;
    melodic.transpose = -12;
    AdLibTimbreWriter drum;
    drum.transpose = 40;
    drum.extra = {1, 2};
    MusicFlexWriter adlib;
    // The pairs in front of each timbre are what the files below ask for: the song uses {68, 0}
    // and {36, 127}, the transition {5, 1}. Each pair named there must have its timbre here. The
    // melodic timbre serves two pairs.
    adlib.timbres = timbreLibrary({{68, 0, melodic.bytes()}, {36, 127, drum.bytes()}, {5, 1, melodic.bytes()}});
    adlib.adlibSongs[0] = xmidiFileUsing({{68, 0}, {36, 127}}, song.bytes());
    adlib.adlibTransitionFile = xmidiFileUsing({{5, 1}}, piece.bytes());
    c["adlib_bank"] = {{"flex", adlib.build()}};

    // Played to samples: song 0 loops a melody over a drum, song 1 plays in another
    // timbre bank, and a transition piece joins them. Each seed's program (volume,
    // steps of ticks to wait and a request: song s is s + 4, pause 2, resume 1, stop
    // all 0, a volume v is 212 + v / 3) comes before the archive.
    XMIDIWriter melody;
    // Controller 114 and the program number together match the pair {68, 0} named for this song.
    // Note 36 on channel 9 matches {36, 127}, the drum.
    melody.controller(1, 114, 0).program(1, 68).controller(1, 7, 110).forLoop(1, 0).bar(1, 1);
    melody.note(1, 60, 100, 20).note(9, 36, 127, 10).delay(20).bend(1, 0, 80).note(1, 64, 90, 30).delay(30);
    melody.controller(1, 64, 127).note(1, 67, 80, 10).delay(10).controller(1, 64, 0).next(1).endOfTrack();
    XMIDIWriter other;
    // Controller 114 set to 1 with program 5 matches the pair {5, 1}; the bridge below does the
    // same.
    other.controller(2, 114, 1).program(2, 5).bar(2, 1).note(2, 48, 90, 40).note(2, 55, 90, 40).delay(40);
    other.controller(2, 1, 100).bar(2, 2).note(2, 50, 70, 40).delay(40).endOfTrack();
    XMIDIWriter bridge;
    bridge.controller(2, 114, 1).program(2, 5).bar(2, 1).note(2, 52, 80, 15).delay(15).endOfTrack();
    MusicFlexWriter playing;
    // Reuses the library built for the bank target, which already holds all three pairs.
    playing.timbres = adlib.timbres;
    playing.adlibSongs[0] = xmidiFileUsing({{68, 0}, {36, 127}}, melody.bytes());
    playing.adlibSongs[1] = xmidiFileUsing({{5, 1}}, other.bytes());
    playing.adlibTransitionFile = xmidiFileUsing({{5, 1}}, bridge.bytes());
    playing.rows[0] = "a.xmi GM 2 1";
    playing.rows[1] = "b.xmi GM 2 0";
    playing.transitionRows = {"a.xmi b.xmi 1", "b.xmi a.xmi 1"};
    const Bytes archive = playing.build();
    // Traced for this seed: volume 100, then 3 steps. Song 0 starts at once (request 4), song 1
    // follows 40 ticks later (request 5), and 20 ticks after that comes 232, which is 212 + 60 / 3
    // and so sets volume 60. The archive follows directly with no separator, so the step count
    // must match the pairs written.
    c["music_playback"] = {{"two songs", join({Bytes{100, 3, 0, 4, 40, 5, 20, 232}, archive})},
                           {"pause", join({Bytes{80, 5, 0, 4, 20, 2, 20, 1, 30, 0, 10, 5}, archive})},
                           {"silent start", join({Bytes{0, 2, 0, 4, 30, 245}, archive})}};
}

void saves(Corpus& c) {
    // One list has a name with a comma inside and a negative value; the other has no entries.
    const Bytes lists = listsFile({{"DOORS", {{"HALL", 5}, {"B,C", -7}}}, {"EMPTY", {}}});
    SaveFlexPlan reordered;
    reordered.esz = 12;
    reordered.data = {text("alpha"), {}, text("gamma"), text("b")};
    reordered.tails = {{1, 2, 3, 4}, {5}};
    // Lists three of the four entries and leaves out number 1, the empty one.
    reordered.order = {0, 2, 3};
    c["save_flex"] = {{"script", scriptDatFile()}, {"lists", lists}, {"reordered", reordered.build()}};
    // The thumbnail here is just five letters, not a picture. "empty" is an archive with no files
    // in it.
    c["im1"] = {{"save", im1File({{"MISC.DAT", MiscPlan{}.build()},
                                  {"VARS.DEF", defFile("VARS", {{"_A", 1}})},
                                  {"HALL.IFF", saveLevelFile(sampleLevelChunks())}},
                                 text("thumb"))},
                {"empty", im1File({})}};
    c["misc_dat"] = {{"misc", MiscPlan{}.build()}};
    // GUARD ties the parts together: it has a place in the order, a record, a sound and a wait
    // that names it. ALEX appears in the order alone, so the seed also has a name without a
    // record.
    SaveExtras extras;
    extras.script = std::string(64, 'a');
    extras.nextHandle = 12;
    extras.figureOrder = {"GUARD", "ALEX"};
    extras.random = std::vector<uint32_t>(625, 7);
    extras.figures["GUARD"] = R"({"idx": 3, "pos": [1.5, 2.0, 0.0]})";
    extras.sounds.push_back(SaveExtras::Sound{9, 2, 1, 4, 200, 0, 180, 11025, std::nullopt, -3, 90, true, "GUARD", 180});
    // Indexing creates the record for process 3 on first use and the next lines fill in the same
    // one. Process 5 gets loops but no block or wait. The wake value 70000 does not fit in 16
    // bits.
    extras.processes[3].block = "GAME";
    extras.processes[3].wake = 70000;
    extras.processes[3].wait = SaveExtras::Wait{"motion", 0, "GUARD", 4, 7};
    extras.processes[5].loops = {{4, 2}, {9, 1}};
    c["save_extras"] = {{"extras", extras.encode()}, {"empty", SaveExtras{}.encode()}};
    c["def_file"] = {{"vars", defFile("VARS", {{"_GOLD", 12}, {"_KEY", -1}}, "head { x\r\n")},
                     {"empty", defFile("SOUNDS", {})}};
    c["lists_flx"] = {{"lists", lists}};
    // "ODD" has three bytes, so its chunk ends in a pad byte. Dropping the file's last byte
    // removes just that pad and leaves the data whole, which is why ITEM has to be the last chunk.
    Bytes cut = saveLevelFile({{"VERS", {1}}, {"ITEM", text("ODD")}});
    cut.pop_back();
    c["save_level"] = {{"level", saveLevelFile(sampleLevelChunks())}, {"short_pad", cut}};
    // The folder lasts until the function returns, which covers both writing the game and building
    // the snapshot from it.
    const TempDir taskGame;
    c["script_dat"] = {{"script", scriptDatFile()}, {"tasks", writeTaskGame(taskGame.path() / "GAME").build()}};
}

// The recording reader's seeds: a short recorded session of the synthetic game, and
// its header alone.
void recordings(Corpus& c) {
    SyntheticGame game;
    addRecordedSessionScripts(game);
    const TempDir temp;
    // The last argument is the number of ticks; 120 keeps this seed short.
    recordSession(game, temp.path() / "Session", 120);
    const Bytes session = readFile(temp.path() / "Session" / "session.jsonl");
    c["session_recording"].push_back({"session", session});
    // Stops before the newline, so the seed is the header line alone. If the file held no newline,
    // find would return the end and the seed would be the whole file.
    const auto end = std::find(session.begin(), session.end(), uint8_t('\n'));
    c["session_recording"].push_back({"header", Bytes(session.begin(), end)});

    // The report zip of that recording, as a bug report packs it (with a starting save
    // folder and the files around the recording that the reader leaves alone), and the
    // recording zipped at the top.
    const std::string report = "Quorvane Report 2026-12-17T10.00.00Z";
    std::filesystem::create_directories(temp.path() / report);
    // The report works on a copy, so the files added next do not get into the original Session
    // folder, which is zipped by itself further down.
    std::filesystem::copy(temp.path() / "Session", temp.path() / report / "Session",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(temp.path() / report / "Session" / "start.d");
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete on disk before the zip is written. The same holds for the next line.
    std::ofstream(temp.path() / report / "Session" / "start.d" / "GAME.DAT") << "saved";
    std::ofstream(temp.path() / report / "report.txt") << "Quorvane bug report\n";
    ReportZip::write(temp.path() / report, temp.path() / "report.zip");
    c["report_zip"].push_back({"report", readFile(temp.path() / "report.zip")});
    ReportZip::write(temp.path() / "Session", temp.path() / "top.zip");
    c["report_zip"].push_back({"top", readFile(temp.path() / "top.zip")});
}

// For the clang build's replay check: the synthetic game and a session of 3,000 ticks
// recorded by this build, in <root>/_replay.
void replayFixture(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    SyntheticGame game;
    // The scripts have to be in place before the game is copied: the copy must contain what the
    // recorded session runs.
    addRecordedSessionScripts(game);
    const fs::path dir = root / "_replay";
    // Clears what an earlier run left, so that no old file mixes with the new game or recording.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(game.builder.root(), dir / "game", fs::copy_options::recursive);
    recordSession(game, dir / "Session", 3000);
}

// For the clang build's replay check of the complete game: the game (its starting saves
// beside it) and its playthrough recorded by this build, in <root>/_replay_complete.
void completeReplayFixture(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const fs::path dir = root / "_replay_complete";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Built right inside the output folder, because the game has to remain there after the program
    // ends.
    const CompleteGame complete(dir / "game");
    recordPlaythrough(complete, dir / "Session");
}

// Saves of the complete game (the one of "_replay_complete") taken mid-way through its
// playthrough: walking on the title level, in the dock, on the lift, in the fight and
// with the bolt in the air. Without their thumbnails, to stay short.
void completeGameSaves(Corpus& c, const CompleteGame& complete) {
    const TempDir saves;
    for (const int64_t at : {20, 60, 105, 140, 190, 222}) {
        // Each save starts from a new game and plays the script from the beginning up to its tick,
        // so one seed does not depend on the one before it.
        const std::shared_ptr<GameSession> session = GameSession::newGame(complete.game.resources());
        session->world->saving.savesDir = saves.path();
        play(*session, CompleteGame::playthrough(), at);
        // A moment at which the game refuses to save just yields no seed.
        if (!session->world->saving.saveNative(1)) continue;
        // All rounds save to the same slot, so the file has to be read before the next round
        // writes over it. Packing the files again with nullopt is what drops the thumbnail.
        const Im1::Unpacked unpacked = Im1::unpack(readWholeFile(saves.path() / "GAME1.IM1"));
        c["save_game"].emplace_back("tick" + std::to_string(at), Im1::pack(unpacked.files, std::nullopt));
    }
}

// Recordings of the complete game for the replay target: its whole playthrough from a
// new game, and sessions begun from saves taken in the dock, in the fight and with the
// bolt in the air, each played on for 40 ticks (the save follows the recording, after
// the file separator).
void completeGameRecordings(Corpus& c, const CompleteGame& complete) {
    const TempDir temp;
    recordPlaythrough(complete, temp.path() / "New");
    c["session_replay"].emplace_back("playthrough", readFile(temp.path() / "New" / SessionRecorder::fileName));
    for (const int64_t at : {105, 140, 190}) {
        const std::string name = "from" + std::to_string(at);
        const std::shared_ptr<GameSession> played = GameSession::newGame(complete.game.resources());
        played->world->saving.savesDir = temp.path() / "saves";
        play(*played, CompleteGame::playthrough(), at);
        // Unlike the saves above, a refusal here stops the whole run: main prints the message and
        // returns 1.
        if (!played->world->saving.saveNative(1)) throw std::runtime_error("cannot save the complete game at " + name);
        // The thumbnail is removed before the session is loaded, so the recording starts from
        // exactly the bytes that are stored beside it in the seed.
        const Bytes save = Im1::pack(Im1::unpack(readWholeFile(temp.path() / "saves" / "GAME1.IM1")).files, std::nullopt);
        // The unpacked save goes to a folder ending in ".d", and the recording to the bare name,
        // so the two stay apart.
        Im1::unpack(save, temp.path() / (name + ".d"));

        const std::shared_ptr<GameSession> loaded =
            GameSession::fromNativeState(complete.game.resources(), temp.path() / (name + ".d"));
        const auto recorder = std::make_shared<SessionRecorder>(temp.path() / name, *loaded);
        // Attached after loading and before the first tick played on, so the recording covers the
        // ticks that follow the save.
        loaded->world->recorder = recorder;
        playFrom(*loaded, CompleteGame::playthrough(), at, at + 40, [&](World& world) {
            // Writes a checkpoint whenever the frame number is a multiple of 20, for example at
            // 120 and 140.
            if (world.frames % 20 == 0) recorder->checkpoint(world);
        });
        // Must come before the file is read back below, so that its last lines are included.
        recorder->close();
        loaded->world->recorder.reset();
        c["session_replay"].emplace_back(
            name, join({readFile(temp.path() / name / SessionRecorder::fileName), save}, files));
    }
}

// A small layers model of every kind the upscaler runs (model.json, then its weights):
// a 3 x 3 convolution, ReLU, Add, Concatenate, a 1 x 1 convolution, a 2x upsampling
// fused into the 3 x 3 convolution after it, and a plain 2x upsampling at the end.
void upscalerModel(Corpus& c) {
    // Puts one layer together as JSON text without escaping, so names and settings must not need
    // any. Inputs "B" and "LR" give [[["B",0,0,{}],["LR",0,0,{}]]]; a layer with no inputs gives
    // [].
    auto layer = [](const std::string& cls, const std::string& name, const std::string& config,
                    const std::vector<std::string>& inputs) {
        std::string inbound;
        for (const std::string& in : inputs) inbound += std::string(inbound.empty() ? "" : ",") + "[\"" + in + "\",0,0,{}]";
        return "{\"class_name\":\"" + cls + "\",\"name\":\"" + name + "\",\"config\":" + config +
               ",\"inbound_nodes\":" + (inputs.empty() ? std::string("[]") : "[[" + inbound + "]]") + "}";
    };
    // Stride 1 with "same" padding keeps width and height, so only the upsampling layers change
    // the picture's size.
    auto conv = [](int filters, int kernel, const char* activation) {
        const std::string k = std::to_string(kernel);
        return "{\"filters\":" + std::to_string(filters) + ",\"kernel_size\":[" + k + "," + k +
               "],\"strides\":[1,1],\"padding\":\"same\",\"data_format\":\"channels_last\",\"dilation_rate\":[1,1],"
               "\"activation\":\"" + activation + "\",\"use_bias\":true}";
    };
    // Used twice, so a 1 x 1 picture grows to 2 x 2 and then 4 x 4, the size the target checks
    // for.
    const std::string up = "{\"size\":[2,2],\"interpolation\":\"nearest\"}";
    // Channels have to agree along the chain: Add needs its inputs alike, 3 and 3, and Concatenate
    // makes 3 + 3 = 6, which is why the kernel of E below takes 6 in and gives 3 out.
    const std::vector<std::string> layers{
        layer("InputLayer", "LR", "{\"batch_input_shape\":[null,null,null,3]}", {}),
        layer("Conv2D", "A", conv(3, 3, "linear"), {"LR"}),
        layer("ReLU", "B", "{}", {"A"}),
        layer("Add", "C", "{}", {"B", "LR"}),
        layer("Concatenate", "D", "{\"axis\":-1}", {"C", "LR"}),
        layer("Conv2D", "E", conv(3, 1, "relu"), {"D"}),
        layer("UpSampling2D", "F", up, {"E"}),
        layer("Conv2D", "G", conv(3, 3, "linear"), {"F"}),
        layer("UpSampling2D", "H", up, {"G"}),
    };
    std::string all;
    for (const std::string& l : layers) all += (all.empty() ? "" : ",") + l;
    // name, shape, value count
    const std::vector<std::tuple<std::string, std::string, size_t>> weights{
        {"A/kernel", "[3,3,3,3]", 81}, {"A/bias", "[3]", 3}, {"E/kernel", "[1,1,6,3]", 18},
        {"E/bias", "[3]", 3},          {"G/kernel", "[3,3,3,3]", 81}, {"G/bias", "[3]", 3}};
    std::string manifest;
    Bytes shard;
    // Manifest and weight bytes grow in the same loop because the manifest states no offsets: a
    // weight's place in the file follows from its order. The six weights make 189 values, or 756
    // bytes.
    for (const auto& [name, shape, count] : weights) {
        manifest += std::string(manifest.empty() ? "" : ",") + "{\"name\":\"" + name + "\",\"shape\":" + shape +
                    ",\"dtype\":\"float32\"}";
        for (size_t i = 0; i < count; ++i) {
            // Gives -0.375 to 0.375 in steps of 0.125, starting again every seven values and at
            // each weight. The cast to int comes before the subtraction because an unsigned 0 - 3
            // would wrap round.
            const float v = float(int(i % 7) - 3) / 8.0f;
            const auto* b = reinterpret_cast<const uint8_t*>(&v);
            // Copies the four bytes of the float as they lie in memory, in the byte order of the
            // machine that runs this.
            shard.insert(shard.end(), b, b + 4);
        }
    }
    // The graph begins at "LR" and ends at "H", so those names must match the layers above. The
    // path "w.bin" is the name under which the target writes the second part.
    const std::string model =
        "{\"format\":\"layers-model\",\"modelTopology\":{\"model_config\":{\"class_name\":\"Model\",\"config\":{"
        "\"layers\":[" + all + "],\"input_layers\":[[\"LR\",0,0]],\"output_layers\":[[\"H\",0,0]]}}},"
        "\"weightsManifest\":[{\"paths\":[\"w.bin\"],\"weights\":[" + manifest + "]}]}";
    c["upscaler_model"] = {{"model", join({text(model), shard}, files)}};
}

// One check covers both steps, since a stream that could not be opened also fails the write. The
// exception ends the run through main.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 when anything throws, and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane_fuzz_seeds FOLDER\n");
        return 2;
    }
    try {
        // The whole corpus is built in memory first, so an error in one of the builders leaves the
        // seed folders on disk untouched.
        Corpus corpus;
        images(corpus);
        levels(corpus);
        bodies(corpus);
        scripts(corpus);
        settingsAndSound(corpus);
        music(corpus);
        monitorScreens(corpus);
        saves(corpus);
        recordings(corpus);
        upscalerModel(corpus);
        {
            // One game in its own scope serves both builders and is gone before the writing
            // starts.
            const CompleteGame complete;
            completeGameSaves(corpus, complete);
            completeGameRecordings(corpus, complete);
        }
        const std::filesystem::path root(argv[1]);
        for (const auto& [target, seeds] : corpus) {
            const std::filesystem::path dir = root / target;
            // Empties a target's folder first, so that a seed no longer made does not linger. Only
            // folders of targets in the corpus are replaced; others under the root stay.
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            for (const auto& [name, bytes] : seeds) writeFile(dir / name, bytes);
        }
        // The two fixtures come last and write their own folders, beside those of the targets.
        replayFixture(root);
        completeReplayFixture(root);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
