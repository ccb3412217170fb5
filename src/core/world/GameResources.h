// GameResources: what the engine reads once per game folder and shares between every
// session made from it: the folder, the decoded scripts, the caption font and the
// English sound bank; the game's other fonts, each read once and shared by every reader
// (the caption font is one of them); and, built on first demand and kept for good, other languages'
// sound banks, the cosine table of the DOS executable, the level index, the figure
// extents and properties of FIGURES.scr; and, each kept within a budget of bytes with
// the least recently used dropped, each figure type's assets (with the posed frames of
// every type) and the rooms' compositors (what is dropped is built again, the same,
// when it is wanted again). Every cache sits behind one recursive lock, but the posed
// frames behind their own.
//
// Two services can be handed in as Services (tests replace them): parsing a decoded
// script (for FIGURES.scr) and building a room's compositor from its picture. Where
// one is not given, the engine's own script parser or the room's own Compositor is used.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio/SoundBank.h"
#include "core/formats/CAMImage.h"
#include "core/formats/CaptionFont.h"
#include "core/formats/CosTable.h"
#include "core/formats/GameFolder.h"
#include "core/formats/LRUCache.h"
#include "core/formats/Level.h"
#include "core/replay/GameIdentity.h"
#include "core/script/ScriptDefs.h"
#include "core/script/ScriptFile.h"
#include "core/script/ScriptLibrary.h"
#include "core/script/ScriptValue.h"
#include "core/world/WorldTypes.h"

namespace quorvane {

struct Compositor;  // a room's layered picture, from the picture code

class GameResources final {
public:
    // Figure extents in centimetres (x, y, z) by upper-cased block name.
    using Extents = std::map<std::string, std::array<double, 3>>;
    // Property name (upper-cased) to its values.
    using PropertyMap = std::map<std::string, std::vector<ScriptValue>>;
    // Block name (upper-cased) to its properties.
    using FigureProps = std::map<std::string, PropertyMap>;

    struct Services {
        // Parses a decoded script with the given definitions; its failure is thrown.
        std::function<ScriptFilePtr(std::shared_ptr<const DecodedScript>, ScriptDefs&)> parseScript;
        // Builds a room's compositor from its decoded picture; its failure is thrown.
        std::function<std::shared_ptr<Compositor>(const CAMFile&)> makeCompositor;
    };

    // Reads the scripts, the caption font "DATA/1.FNT" and the "E" sound bank. Throws
    // the failure of any of them, or FormatError "DATA/1.FNT not found in <folder>".
    explicit GameResources(GameFolder game, Services services = {});
    GameResources(const GameResources&) = delete;
    GameResources& operator=(const GameResources&) = delete;

    const GameFolder& game() const { return game_; }
    const ScriptLibrary& library() const { return library_; }
    const CaptionFont& captionFont() const { return *captionFont_; }

    // A font file of the game folder by its path ("DATA/3.FNT", any letter case), read
    // once and shared by every reader: the captions, the options dialog's credits and
    // each monitor screen get the same decoded font ("DATA/1.FNT" is the caption font
    // itself). Throws CaptionFont::load's FormatError, which names the file; a failure
    // is not kept, so the next call reads the file again. Fonts other than the caption
    // font are kept, the most recently used first, within fontBudget bytes.
    std::shared_ptr<const CaptionFont> font(const std::string& path);
    // `font` for the readers that take a FontSource; it holds these resources.
    static FontSource fontSource(std::shared_ptr<GameResources> resources);

    // What the fonts besides the caption font may hold together: each font is at most
    // CaptionFont::maxHeldBytes, and a game's fonts hold a few tens of KB each.
    static constexpr int64_t fontBudget = int64_t(8) << 20;
    const SoundBank& sounds() const { return *sounds_; }
    // Which game the folder holds (its scripts' and starting levels' digest), read once.
    const GameIdentity& identity() const { return identity_; }

    // Built on the first read; a failed first build stays absent. A cosine table that
    // reads but does not fall from its first entry to its last is kept as read and
    // noted among the `problems`.
    const std::optional<CosTable>& cosTable();
    const std::optional<LevelIndex>& levelIndex();
    const Extents& extents();
    const FigureProps& figureProps();

    // A figure's integer property: the figure's own block, then its type's; a text
    // counts when it is a decimal number. `prop` is matched as given (stored names are
    // upper case). `fallback` when neither block gives a number.
    int64_t figureProp(const std::string& name, const std::string& type, const std::string& prop, int64_t fallback);
    // The bank of a language letter; "E" at once, another letter built once, falling
    // back to English for good when its files fail.
    const SoundBank& soundBank(const std::string& language);
    // The prepared assets of a figure type; none while the cosine table is absent or the
    // type does not load (tried again on the next call; `assetFailure` then says why).
    // Every figure of a type shares its assets. The types are kept within
    // `figureBudget`, counted in the bytes of every type still held (by the cache or by
    // figures): the least recently used are dropped from the cache, and a type that
    // would take more than the budget beside the types held outside it is refused,
    // naming its body description. A type asked for again while figures still hold it
    // is that same object; one dropped for good is loaded again, the same.
    std::shared_ptr<WorldAssets> asset(const std::string& type);
    // Why the type's last load failed (the loader's message, which names the file), or
    // none when it did not fail.
    std::optional<std::string> assetFailure(const std::string& type);
    // The compositor of a room, from "ROOMS/<room>.CAM"; a room that fails is
    // remembered (while it stays in the cache) and not tried again, and its file noted
    // among the `problems`.
    std::shared_ptr<Compositor> compositor(const std::string& room);

    // What the rooms' compositors may hold together: room pictures are at most
    // CAMImage::maxFilePixels pixels (8 MB decoded), so the cache holds a room near that
    // limit beside another, or the tens of rooms a level of ordinary ones shows.
    static constexpr int64_t compositorBudget = int64_t(16) << 20;

    // What the figure types may hold together (FigureAssets::heldBytes): decoded, a
    // type of the DOS game takes a few hundred KB to a few MB (a motion file alone may
    // take Motion::maxFrameBytes), so a level's types fit several times over.
    static constexpr int64_t figureBudget = int64_t(32) << 20;
    // The bytes of the figure types held now: in the cache or by figures.
    int64_t figureBytes();
    // How many times a figure type's files were decoded (loaded or refused).
    int64_t figureLoads();
    // The posed frames of every figure type of the folder, within their own budget.
    PoseCache& poses() { return *poses_; }
    // The damaged or missing files met so far while building the members and caches
    // above, each once and in the order met, each naming its file ("ROOMS/HALL.CAM: CAM
    // frame 0 is outside the file"). What was built from them falls back as each member
    // says; the worlds made from these resources report the problems as warnings.
    std::vector<std::string> problems();
    // The problems after the first `seen`, for a reader that keeps its place (a world
    // asks every tick, and there are seldom new ones).
    std::vector<std::string> problemsSince(size_t seen);

    // The two figure tables of a parsed FIGURES.scr.
    static Extents extentsOf(const ScriptFile& file);
    static FigureProps figurePropsOf(const ScriptFile& file);

private:
    // The parsed FIGURES.scr, or null when it is missing or cannot be parsed.
    ScriptFilePtr parseFigures();
    // Adds a problem unless it is already listed; the lock is held.
    void noteProblem(std::string problem);

    const GameFolder game_;
    const Services services_;
    const ScriptLibrary library_;
    const std::shared_ptr<const CaptionFont> captionFont_;
    const std::shared_ptr<const SoundBank> sounds_;
    const GameIdentity identity_;
    std::map<std::string, std::shared_ptr<const SoundBank>> languageSounds_;
    std::recursive_mutex lock_;
    // A type loaded and held, by the cache or by figures only.
    struct HeldType {
        std::weak_ptr<WorldAssets> assets;
        int64_t bytes = 0;
    };
    // Drops the least recently used types from the cache until the held types fit the
    // budget or only `keep` is left there. Answers the bytes held then.
    int64_t fitFigureTypes(const std::string& keep);

    LRUCache<std::string, std::shared_ptr<WorldAssets>> assets_{figureBudget};
    std::map<std::string, HeldType> heldTypes_;  // by type; types of no holder are removed
    // Types refused for their size, with the bytes figures held outside the cache then.
    std::map<std::string, int64_t> tooLarge_;
    int64_t figureLoads_ = 0;
    const std::shared_ptr<PoseCache> poses_ = std::make_shared<PoseCache>();
    std::map<std::string, std::string> assetFailures_;
    LRUCache<std::string, std::shared_ptr<Compositor>> compositors_{compositorBudget};
    LRUCache<std::string, std::shared_ptr<const CaptionFont>> fonts_{fontBudget};  // by upper-cased path
    bool cosTableBuilt_ = false;
    std::optional<CosTable> cosTable_;
    bool levelIndexBuilt_ = false;
    std::optional<LevelIndex> levelIndex_;
    bool extentsBuilt_ = false;
    Extents extents_;
    bool figurePropsBuilt_ = false;
    FigureProps figureProps_;
    std::vector<std::string> problems_;
};

}  // namespace quorvane
