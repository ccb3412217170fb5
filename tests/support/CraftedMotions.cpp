// The crafted motion cases: motion files of size-0 records and the BED lines that
// bring them into a figure type.
#include "support/CraftedMotions.h"

#include <utility>
#include <vector>

#include "core/formats/Bed.h"
#include "support/BodyWriter.h"
#include "support/IFFWriter.h"

namespace quorvane::test::CraftedMotions {

namespace {

Bed bedOf(const GameFolderBuilder& game, const std::string& type) {
    return Bed(ByteView(game.folder().read("BODY/" + type + ".BED")));
}

// A key the BED lacks gives an empty list rather than an error.
std::vector<std::string> valuesOf(const Bed& bed, const std::string& key) {
    const auto found = bed.entries.find(key);
    return found == bed.entries.end() ? std::vector<std::string>{} : found->second;
}

// The motion files the type's BED names now: LIST, else MOTN.
std::vector<std::string> ownMotionFiles(const Bed& bed) {
    // A LIST entry wins even when it is empty; MOTN is then not looked at.
    return bed.entries.count("LIST") ? valuesOf(bed, "LIST") : valuesOf(bed, "MOTN");
}

// Only these four keys are carried over. The motion files go under LIST even if the type used
// MOTN, so a later ownMotionFiles on the new text finds them all.
std::string bedText(const Bed& bed, const std::vector<std::string>& motionFiles) {
    return BodyWriter::bed({{"REAL", valuesOf(bed, "REAL")},
                            {"SKEL", valuesOf(bed, "SKEL")},
                            {"SKIN", valuesOf(bed, "SKIN")},
                            {"LIST", motionFiles}});
}

// The type's STAND replaced by `stand`, written as BODY/<type>_STD.MTN ahead of the
// type's own motion files.
void standFirst(GameFolderBuilder& game, const std::string& type, const Bytes& stand) {
    // The old BED is read before it is overwritten below, since its own motion files have to
    // follow the new stand in the list.
    const Bed bed = bedOf(game, type);
    std::vector<std::string> files{type + "_STD.MTN"};
    for (const std::string& file : ownMotionFiles(bed)) files.push_back(file);
    game.file("BODY/" + type + "_STD.MTN", stand);
    game.file("BODY/" + type + ".BED", bedText(bed, files));
}

}  // namespace

Bytes overlappingMotion(const std::string& name, int frames, int limbs, int frameTime, bool loops) {
    BodyWriter::MotionPlan plan;
    plan.name = name;
    plan.frameTime = frameTime;
    if (loops) plan.codes = {254};
    plan.limbCount = limbs;
    // The plan holds this single frame, so the POSE chunk stays one record long whatever `frames`
    // claims.
    MotionFrame record{{0, 0, 50}, {0, 0, 0}, std::vector<Int3>(size_t(limbs), Int3{1, 2, 3})};
    plan.frames = {record};
    Bytes head = BodyWriter::motionHead(plan);
    // Record size 0 and the crafted frame count: every frame is the one record.
    head[79] = 0;
    // The count is stored low byte first in 16 bits: 1000 frames become 232 and 3. The patch has
    // to follow motionHead, which builds the head from the one-frame plan.
    head[80] = 0;
    head[81] = uint8_t(frames);
    head[82] = uint8_t(frames >> 8);
    return IFFWriter::form("MTN ", {IFFWriter::chunk("HEAD", head), IFFWriter::chunk("POSE", BodyWriter::motionPose(plan))});
}

// Replaces the whole list: a caller that wants to keep the type's own motions has to pass them
// too, as manyMotionFiles does.
void relist(GameFolderBuilder& game, const std::string& type, const std::vector<std::string>& motionFiles) {
    game.file("BODY/" + type + ".BED", bedText(bedOf(game, type), motionFiles));
}

// Ten files, CRAFT0 to CRAFT9, each with a motion of its own name, are listed ahead of the type's
// own files, which stay in use.
void manyMotionFiles(GameFolderBuilder& game, const std::string& type) {
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        const std::string file = "CRAFT" + std::to_string(i) + ".MTN";
        game.file("BODY/" + file, overlappingMotion("CRAFT" + std::to_string(i)));
        files.push_back(file);
    }
    for (const std::string& file : ownMotionFiles(bedOf(game, type))) files.push_back(file);
    relist(game, type, files);
}

// Each new type, `type` with a number added, shares the original's REAL, SKEL and SKIN values but
// lists just one motion file of its own, holding a STAND. The original type is left as it was.
void manyFigureTypes(GameFolderBuilder& game, const std::string& type, int count) {
    const Bed bed = bedOf(game, type);
    for (int i = 0; i < count; ++i) {
        const std::string made = type + std::to_string(i);
        game.file("BODY/" + made + ".MTN", overlappingMotion("STAND"));
        game.file("BODY/" + made + ".BED", bedText(bed, {made + ".MTN"}));
    }
}

void heavyStand(GameFolderBuilder& game, const std::string& type) {
    standFirst(game, type, overlappingMotion("STAND"));
}

// Differs from heavyStand in its frame time of 0; the frame and limb counts are spelled out only
// to reach that parameter.
void endlessStand(GameFolderBuilder& game, const std::string& type) {
    standFirst(game, type, overlappingMotion("STAND", maxFrames, heavyLimbs, 0));
}

void crowd(LevelWriter& level, const std::string& type, int count, LevelPoint corner) {
    for (int i = 0; i < count; ++i) {
        LevelRecords::Figure figure;
        figure.type = type;
        figure.instance = "CROWD" + std::to_string(i);
        // Rows of ten, 300 units apart, all at the corner's height: figure 23 stands at the corner
        // plus 900 and 600.
        figure.pos = {corner[0] + 300 * (i % 10), corner[1] + 300 * (i / 10), corner[2]};
        level.figure(figure);
    }
}

// Adds figures to a level file that already exists. The other overload lays them out in a separate
// writer, and its records are then appended as chunks behind the file's own.
void crowd(GameFolderBuilder& game, const std::string& level, const std::string& type, int count, LevelPoint corner) {
    const std::string path = "INITGAME/" + level + ".IFF";
    Bytes file = game.folder().read(path);
    LevelWriter added;
    crowd(added, type, count, corner);
    for (const auto& [tag, data] : added.records) {
        const Bytes chunk = IFFWriter::chunk(tag, data);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    // The FORM's size (big-endian, after its id) covers everything after it.
    const auto size = uint32_t(file.size() - 8);
    // The size is taken after the chunks are appended, or readers would stop before the new
    // figures. A file of 1000 bytes stores 992, as 0, 0, 3, 224.
    for (int i = 0; i < 4; ++i) file[size_t(4 + i)] = uint8_t(size >> (24 - 8 * i));
    game.file(path, file);
}

}  // namespace quorvane::test::CraftedMotions
