// One run of the high-resolution art pack builder. The work lists come first (the base
// palette, the textures, the room and monitor names, each monitor's missing images and
// the number of every room's missing images), so the progress total is known before
// the first image; then the textures, the first level's rooms, the monitors and the
// other rooms are built in that order, each image after a cancel check and a memory
// check, and the completion marker is written last. The memory stop is also checked
// before each file is decoded, so that it holds while the work lists are made.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

#include "core/formats/EORMesh.h"
#include "core/formats/FormatError.h"
#include "core/formats/IFF.h"
#include "core/formats/Level.h"
#include "core/picture/HDArt.h"
#include "core/picture/PixelPackBuilder.h"
#include "core/picture/Upscaler.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

constexpr int screenWidth = 320, screenHeight = 200;

// The decoded room pictures a run keeps from its counting to its building (32 MB).
constexpr size_t keptRoomBytes = size_t(32) << 20;

// The first chunk of that id in a depth-first walk: children before the next sibling.
const IFFNode* findChunk(const std::vector<IFFNode>& nodes, std::string_view id) {
    for (const IFFNode& node : nodes) {
        if (node.id == id) return &node;
        if (const IFFNode* inner = findChunk(node.children, id)) return inner;
    }
    return nullptr;
}

// A palette of 768 bytes whatever the file held, so that every index has a colour.
Bytes fullPalette(Bytes palette) {
    palette.resize(768, 0);
    return palette;
}

// File names of a folder with one extension, without it and upper-cased, in listing order.
std::vector<std::string> stems(const GameFolder& game, std::string_view dir, std::string_view ext) {
    std::vector<std::string> out;
    for (const std::string& file : game.list(dir, ext)) out.push_back(pyUpper(file.substr(0, file.size() - ext.size() - 1)));
    return out;
}

bool anyNonZero(ByteView bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
}

// The 320 x 200 screen with the first frame of every entry drawn in order, where its
// mask is set.
Bytes composeScreen(const PixelPackBuilder::Entries& entries) {
    Bytes screen(size_t(screenWidth) * screenHeight, 0);
    for (const auto& [name, frames] : entries) {
        if (frames.empty()) continue;
        const CAMFrame& f = frames.front();
        const int x0 = -f.hotX, y0 = -f.hotY;
        for (int y = std::max(0, y0); y < std::min(screenHeight, y0 + f.height); ++y) {
            for (int x = std::max(0, x0); x < std::min(screenWidth, x0 + f.width); ++x) {
                const size_t at = size_t(y - y0) * size_t(f.width) + size_t(x - x0);
                if (f.mask[at]) screen[size_t(y) * screenWidth + size_t(x)] = f.pixels[at];
            }
        }
    }
    return screen;
}

std::optional<std::set<std::string>> upperSet(const std::optional<std::vector<std::string>>& names) {
    if (!names) return std::nullopt;
    std::set<std::string> out;
    for (const std::string& name : *names) out.insert(pyUpper(name));
    return out;
}

}  // namespace

PixelPackBuilder::PixelPackBuilder(GameFolder game, std::filesystem::path root, Upscaler& upscaler, Options options)
    : root_(std::move(root)), game_(std::move(game)), upscaler_(&upscaler), options_(std::move(options)),
      rooms_(upperSet(options_.rooms)), monitors_(upperSet(options_.monitors)) {
    if (options_.factor != 2 && options_.factor != 4) throw std::invalid_argument("pack builder: factor must be 2 or 4");
    if (options_.pad < 0) throw std::invalid_argument("pack builder: negative pad");
}

void PixelPackBuilder::checkMemory() const {
    const uint64_t used = footprint_ ? footprint_() : 0;
    if (used > options_.memoryLimit) {
        throw FormatError("stopped building art: Quorvane was using " + std::to_string(used / 1048576) + " MB of memory");
    }
}

Bytes PixelPackBuilder::basePalette() const {
    const Bytes file = game_.read("DATA/PALETTE.IFF");
    const std::vector<IFFNode> tree = IFF::parse(file);
    const IFFNode* palt = findChunk(tree, "PALT");
    if (!palt || palt->offset < 0 || int64_t(file.size()) - palt->offset < 772) {
        throw FormatError("no PALT chunk in DATA/PALETTE.IFF");
    }
    return CAMImage::palette(ByteView(file).subspan(size_t(palt->offset) + 4, 768));
}

std::vector<PixelPackBuilder::Texture> PixelPackBuilder::textureFrames() const {
    std::vector<std::string> paths;
    for (const std::string& f : game_.list("BODY", "EOR")) paths.push_back("BODY/" + f);
    for (const std::string& f : game_.list("ITEMS", "IFF")) paths.push_back("ITEMS/" + f);
    std::vector<Texture> out;
    std::set<std::string> kept;
    for (const std::string& path : paths) {
        checkMemory();
        std::optional<EORMesh> mesh;
        try {
            mesh.emplace(game_.read(path));
        } catch (const std::exception&) {
            continue;  // not a mesh: no textures from it
        }
        for (size_t t = 0; t < mesh->textures.size(); ++t) {
            const EORTexture& texture = mesh->textures[t];
            const auto animated = mesh->frames.find(int(t));
            const std::vector<Bytes> own{texture.pixels};
            const std::vector<Bytes>& frames = animated != mesh->frames.end() ? animated->second : own;
            for (const Bytes& pixels : frames) {
                if (pixels.size() != size_t(texture.width) * size_t(texture.height)) continue;
                if (std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 255; })) continue;
                std::string key = HDArt::textureKey(pixels);
                if (!kept.insert(key).second) continue;
                out.push_back({std::move(key), texture.width, texture.height, pixels});
            }
        }
    }
    if (options_.textureLimit && int64_t(out.size()) > *options_.textureLimit) {
        out.resize(size_t(std::max<int64_t>(0, *options_.textureLimit)));
    }
    return out;
}

std::pair<std::vector<std::string>, std::vector<std::string>> PixelPackBuilder::roomNames() const {
    std::vector<std::string> names;
    for (std::string& name : stems(game_, "ROOMS", "CAM")) {
        if (!rooms_ || rooms_->count(name)) names.push_back(std::move(name));
    }
    std::set<std::string> cameras;
    bool haveLevel = false;
    if (options_.firstLevel) {
        const std::string level = pyUpper(*options_.firstLevel);
        try {
            const Level parsed(level, game_.read("INITGAME/" + level + ".IFF"));
            for (const auto& [camera, unused] : parsed.cameras) cameras.insert(camera);
            haveLevel = true;
        } catch (const std::exception&) {
            // A missing or damaged level only loses the preference.
        }
    }
    std::vector<std::string> first, rest;
    for (std::string& name : names) (haveLevel && cameras.count(name) ? first : rest).push_back(std::move(name));
    return {std::move(first), std::move(rest)};
}

std::vector<std::string> PixelPackBuilder::monitorNames() const {
    std::vector<std::string> out;
    for (std::string& name : stems(game_, "MONITORS", "CAM")) {
        if (!monitors_ || monitors_->count(name)) out.push_back(std::move(name));
    }
    return out;
}

PixelPackBuilder::Room PixelPackBuilder::roomEntries(const std::string& room) const {
    const std::string path = "ROOMS/" + room + ".CAM";
    Bytes data = game_.read(path);  // its failure names the file
    try {
        const CAMFile cam(std::move(data));
        std::map<std::string, int32_t> depths;
        for (const FlexEntry& entry : cam.flex.entries) {
            if (entry.depth) depths[pyUpper(entry.name)] = *entry.depth;
        }
        // (depth, index in the file's images)
        std::vector<std::pair<int32_t, size_t>> order;
        for (size_t i = 0; i < cam.images.size(); ++i) {
            const auto depth = depths.find(pyUpper(cam.images[i].name));
            order.emplace_back(depth == depths.end() ? 99999 : depth->second, i);
        }
        std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : cam.images[a.second].index < cam.images[b.second].index;
        });
        // Entries may overlap, so that a small file lists one large picture many times:
        // each is decoded once and shared, within the file's limit.
        const auto decoded = cam.allFrames();
        Room out{fullPalette(cam.palette), {}};
        for (const auto& [depth, i] : order) out.entries.emplace_back(pyUpper(cam.images[i].name), SharedFrames(decoded[i]));
        return out;
    } catch (const FormatError& failure) {
        throw FormatError(path + ": " + failure.what());
    }
}

int64_t PixelPackBuilder::Room::heldBytes() const {
    int64_t bytes = int64_t(palette.capacity());
    std::set<const std::vector<CAMFrame>*> counted;  // only counts: the order does not matter
    for (const auto& [name, frames] : entries) {
        bytes += int64_t(sizeof(entries.front()) + name.capacity());
        if (frames.list() && counted.insert(frames.list().get()).second) bytes += CAMImage::decodedBytes(*frames.list());
    }
    return bytes;
}

std::vector<std::pair<size_t, size_t>> PixelPackBuilder::roomTodo(const std::string& room, const Entries& entries) const {
    std::vector<std::pair<size_t, size_t>> out;
    // Art keys are made of the room's and the entries' names: names that are not plain
    // file-name components get no art. Of several entries of one name (which the game's
    // pictures draw with one key) only the first with frames is built.
    if (!HDArt::isSafeName(room)) return out;
    std::set<std::string> named;
    for (size_t e = 0; e < entries.size(); ++e) {
        const auto& [name, frames] = entries[e];
        if (frames.empty()) continue;
        if (!named.insert(name).second || !HDArt::isSafeName(name)) continue;
        for (size_t k = 0; k < frames.size(); ++k) {
            if (!anyNonZero(frames[k].mask)) continue;
            if (exists("rooms/" + room + "/" + name + "." + std::to_string(k))) continue;
            out.emplace_back(e, k);
        }
    }
    return out;
}

std::vector<PixelPackBuilder::MonitorImage> PixelPackBuilder::monitorTodo(const std::string& name, const CAMFile& cam) const {
    std::vector<MonitorImage> out;
    if (!HDArt::isSafeName(name) || cam.images.empty()) return out;
    const std::string prefix = "monitors/" + name + "/";
    for (const FlexEntry& entry : cam.images) {
        if (pyUpper(entry.name) != name) continue;
        std::vector<CAMFrame> frames = cam.frames(entry);
        if (frames.empty()) return out;
        const std::string key = prefix + name + ".0";
        if (anyNonZero(frames.front().mask) && !exists(key)) out.push_back({key, true, std::move(frames.front())});
        return out;
    }
    const FlexEntry& first = cam.images.front();
    const std::string entryName = pyUpper(first.name);
    if (!HDArt::isSafeName(entryName)) return out;
    std::vector<CAMFrame> frames = cam.frames(first);
    for (size_t k = 0; k < frames.size(); ++k) {
        CAMFrame& f = frames[k];
        const std::string key = prefix + entryName + "." + std::to_string(k);
        if (int64_t(f.width) * f.height > 1 && anyNonZero(f.mask) && !exists(key)) out.push_back({key, false, std::move(f)});
    }
    return out;
}

void PixelPackBuilder::run(const std::function<bool()>& isCancelled, const std::function<void(double)>& progress,
                           const std::function<void(const std::string&)>& roomDone,
                           const std::function<void(const std::string&)>& monitorDone) const {
    if (!upscaler_) throw std::logic_error("pack builder: no upscaler");
    // A cancel also stops the picture being upscaled, between its pieces of work; the
    // image is then left unwritten, as one not reached.
    struct StopGuard {
        Upscaler& upscaler;
        ~StopGuard() { upscaler.stopWhen = nullptr; }
    } guard{*upscaler_};
    upscaler_->stopWhen = isCancelled;
    try {
        buildAll(isCancelled, progress, roomDone, monitorDone);
    } catch (const UpscaleStopped&) {
    }
}

void PixelPackBuilder::buildAll(const std::function<bool()>& isCancelled, const std::function<void(double)>& progress,
                                const std::function<void(const std::string&)>& roomDone,
                                const std::function<void(const std::string&)>& monitorDone) const {
    const Bytes base = basePalette();
    std::vector<Texture> textures = textureFrames();
    std::erase_if(textures, [&](const Texture& t) { return exists(t.key); });
    const auto [first, rest] = roomNames();

    std::vector<Monitor> monitors;
    for (const std::string& name : monitorNames()) {
        checkMemory();
        const std::string path = "MONITORS/" + name + ".CAM";
        Bytes data = game_.read(path);  // its failure names the file
        try {
            const CAMFile cam(std::move(data));
            std::vector<MonitorImage> todo = monitorTodo(name, cam);
            if (!todo.empty()) monitors.push_back({name, fullPalette(cam.palette), std::move(todo)});
        } catch (const FormatError& failure) {
            throw FormatError(path + ": " + failure.what());
        }
    }

    // Each room is read and decoded once: for the total here, and the rooms with work
    // keep their pictures for the build while they fit in keptRoomBytes; a room beyond
    // that is read again when its turn comes.
    size_t total = textures.size();
    for (const Monitor& m : monitors) total += m.todo.size();
    size_t kept = 0;
    auto plan = [&](const std::vector<std::string>& names) {
        std::vector<RoomPlan> out;
        for (const std::string& room : names) {
            checkMemory();
            Room r = roomEntries(room);
            RoomPlan p{room, roomTodo(room, r.entries), std::nullopt};
            total += p.todo.size();
            if (p.todo.empty()) continue;
            const auto bytes = size_t(r.heldBytes());
            if (kept + bytes <= keptRoomBytes) {
                kept += bytes;
                p.room = std::move(r);
            }
            out.push_back(std::move(p));
        }
        return out;
    };
    std::vector<RoomPlan> firstPlans = plan(first), restPlans = plan(rest);

    size_t built = 0;
    // The checks before an image; false when the run is to end.
    auto beforeImage = [&] {
        if (isCancelled && isCancelled()) return false;
        checkMemory();
        return true;
    };
    auto afterImage = [&] {
        ++built;
        if (progress) progress(double(built) / double(total));
    };

    for (const Texture& t : textures) {
        if (!beforeImage()) return;
        std::vector<bool> solid(t.pixels.size());
        for (size_t i = 0; i < solid.size(); ++i) solid[i] = t.pixels[i] != 255;
        buildStandalone(t.key, t.width, t.height, t.pixels, solid, base);
        afterImage();
    }
    if (!textures.empty() && roomDone) roomDone("");

    auto buildRooms = [&](std::vector<RoomPlan>& plans) {
        for (RoomPlan& p : plans) {
            if (!p.room) checkMemory();
            const Room r = p.room ? std::move(*p.room) : roomEntries(p.name);
            p.room.reset();
            const std::string& room = p.name;
            const Bytes screen = composeScreen(r.entries);
            for (const auto& [entry, frame] : p.todo) {
                // A room read again is the file counted, unless it changed in between.
                if (entry >= r.entries.size() || frame >= r.entries[entry].second.size()) continue;
                if (!beforeImage()) return false;
                buildRoomFrame("rooms/" + room, r.palette, r.entries, screen, entry, frame);
                afterImage();
            }
            if (roomDone) roomDone(room);
        }
        return true;
    };

    if (!buildRooms(firstPlans)) return;
    for (const Monitor& m : monitors) {
        for (const MonitorImage& image : m.todo) {
            if (!beforeImage()) return;
            if (image.background) {
                const Entries single{{m.name, {image.frame}}};
                buildRoomFrame("monitors/" + m.name, m.palette, single, composeScreen(single), 0, 0);
            } else {
                std::vector<bool> solid(image.frame.mask.size());
                for (size_t i = 0; i < solid.size(); ++i) solid[i] = image.frame.mask[i] != 0;
                buildStandalone(image.key, image.frame.width, image.frame.height, image.frame.pixels, solid, m.palette);
            }
            afterImage();
        }
        if (monitorDone) monitorDone(m.name);
    }
    if (!buildRooms(restPlans)) return;
    markComplete();
}

}  // namespace quorvane
