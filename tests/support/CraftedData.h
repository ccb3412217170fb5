// Crafted game files of a few KB that claim far more memory than they take: fonts
// (DATA/1.FNT and the pointer shapes of DATA/MOUSE.SHP share the font format) whose
// glyph records share or overlap their glyphs, and room pictures for the art build
// whose entries name one picture many times or overlap past the file's limit. Tests
// read them with the engine's readers and hold what the decoded objects keep small;
// a memory test runs the program over a game folder that holds them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test::CraftedData {

// An FNT file of `records` glyph records that all name one glyph, 1 pixel wide and
// `height` rows tall (each row a single skip byte).
Bytes fontOfOneTallGlyph(int records, int height);

// An FNT file of `count` distinct glyphs `width` pixels wide (1 to 255) laid over one
// another: glyph k starts 10 bytes after glyph k - 1, inside the row offsets that the
// reader passes over, and is 5 rows shorter, so that every glyph's rows are the same
// `height` skip bytes at the end of the file. Needs count <= height / 5 + 1.
Bytes fontOfOverlappingGlyphs(int count, int height, int width);

// A room picture whose `entries` image entries (IMG0, IMG1, ...) all name the same
// bytes: one image of four transparent 1024 x 1024 frames, as many pixels as one
// picture file may hold, and nothing for the art build to make.
Bytes roomListingOnePicture(int entries);

// A room picture of `distinct` images overlapping in one entry, each as large as one
// picture file may hold: together past the file's limit.
Bytes roomOverlappingPastItsLimit(int distinct);

// One crafted file: where it goes in a game folder, its bytes, what it is.
struct File {
    std::string path;  // relative to the game folder, e.g. "DATA/MOUSE.SHP"
    Bytes bytes;
    std::string what;
};

// The fonts' and the art build's crafted cases, each placed over a game's own file
// (DATA/1.FNT, DATA/MOUSE.SHP, DATA/3.FNT) or beside its rooms (ROOMS/CRAFT*.CAM). Of
// the fonts, the caption font and the pointer shapes still read (they hold a few
// hundred KB at most); DATA/3.FNT, a monitor font, is refused by name.
std::vector<File> fontAndArtCases();

// Writes each file into the game folder at `root`, replacing what is there.
void write(const std::filesystem::path& root, const std::vector<File>& files);

}  // namespace quorvane::test::CraftedData
