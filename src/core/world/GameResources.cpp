// GameResources: construction, the members built on first use and the caches.
#include "core/world/GameResources.h"

#include "core/picture/Compositor.h"
#include "core/script/ScriptParser.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "core/formats/FormatError.h"
#include "core/monitor/InstallOptions.h"
#include "core/text/Decimal.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// Must stay in upper case: font compares it with an upper-cased path to recognise the caption
// font.
constexpr const char* captionFontPath = "DATA/1.FNT";

// The caption font, "DATA/1.FNT", which the resources cannot be made without.
std::shared_ptr<const CaptionFont> readCaptionFont(const GameFolder& game) {
    return std::make_shared<const CaptionFont>(CaptionFont::load(game, captionFontPath));
}

// A value as part of a property name: an integer's digits, a text itself, a list
// nothing.
std::string nameText(const ScriptValue& value) {
    // The integer 12 gives "12". A list gives an empty text, yet figurePropsOf still puts a space
    // before it when it is not the first part.
    if (value.isInt()) return std::to_string(value.asInt());
    if (value.isStr()) return value.asStr();
    return std::string();
}

// The engine's own services where the caller gives none.
GameResources::Services withDefaults(GameResources::Services services) {
    // Each service is filled in on its own, so a caller may replace the parser and keep the
    // engine's compositor, or the reverse.
    if (!services.parseScript) {
        services.parseScript = [](std::shared_ptr<const DecodedScript> script, ScriptDefs& defs) {
            return ScriptParser::parse(std::move(script), defs);
        };
    }
    if (!services.makeCompositor) {
        services.makeCompositor = [](const CAMFile& room) { return std::make_shared<Compositor>(room); };
    }
    return services;
}

// What a room's compositor holds, for the cache's budget: the frames its picture
// decodes to (CAMFile::allFrames: 2 bytes a pixel, an entry listed many times once),
// counted from the frame headers so that the compositor itself is not looked into,
// and a little for the entry itself, so that remembered failures count too.
int64_t compositorBytes(const CAMFile* picture, const std::string& room) {
    // Without a picture only this fixed part and the room name's length are charged, as for a room
    // that could not be loaded.
    int64_t bytes = 256 + int64_t(room.size());
    if (!picture) return bytes;
    std::set<std::pair<uint32_t, uint32_t>> counted;  // entries' offset and size
    for (const FlexEntry& image : picture->images) {
        // Entries with the same offset and size are the same image data, so a picture listing one
        // 100-pixel frame three times is charged 200 bytes and not 600.
        if (counted.insert({image.offset, image.size}).second) {
            bytes += 2 * CAMImage::claimedPixels(picture->flex.view(image));
        }
    }
    return bytes;
}

}  // namespace

// A failure to load the caption font or the English sound bank leaves the constructor as an
// exception, whereas the problems reported afterwards are only noted. No lock is taken, as no
// other thread can have the object yet.
GameResources::GameResources(GameFolder game, Services services)
    : game_(std::move(game)),
      services_(withDefaults(std::move(services))),
      library_(game_),
      captionFont_(readCaptionFont(game_)),
      sounds_(std::make_shared<const SoundBank>(game_, "E")),
      identity_(GameIdentity::of(game_)) {
    for (const std::string& problem : sounds_->problems) noteProblem(problem);
    if (captionFont_->drawsNothing()) noteProblem("DATA/1.FNT has no visible glyphs: captions and subtitles show nothing");
    // The settings read the file on their own and fall back field by field; what they
    // fell back for is said here, once per folder, for every front end.
    for (const std::string& problem : installOptProblems(game_)) noteProblem(problem);
}

// Paths differing only in case share one cached font. The caption font is answered before the lock
// is taken, since it is set in the constructor and needs no cache entry. If loading throws,
// nothing is stored and the next request tries again.
std::shared_ptr<const CaptionFont> GameResources::font(const std::string& path) {
    const std::string key = pyUpper(path);
    if (key == captionFontPath) return captionFont_;
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    if (const auto* found = fonts_.find(key)) return *found;
    auto made = std::make_shared<const CaptionFont>(CaptionFont::load(game_, path));
    fonts_.insert(key, made, made->heldBytes());
    return made;
}

// The returned function owns a reference to the resources and so keeps them alive for as long as
// it exists itself.
FontSource GameResources::fontSource(std::shared_ptr<GameResources> resources) {
    return [resources = std::move(resources)](const std::string& path) { return resources->font(path); };
}

// Built on the first request and then kept, including a failure. The reference stays good after
// the lock is released because the table is not changed again once built.
const std::optional<CosTable>& GameResources::cosTable() {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!cosTableBuilt_) {
        // Set before the attempt, so that a missing or unreadable file is not read again at every
        // call.
        cosTableBuilt_ = true;
        try {
            // The qualified name is needed: inside this class a plain cosTable would mean the
            // method itself.
            cosTable_ = quorvane::cosTable(game_.read("QUORVANE.EXE"));
            // A table that reads but looks odd is noted as a problem and still used; only an
            // exception leaves none.
            if (const std::string problem = cosTableProblem(*cosTable_); !problem.empty()) {
                noteProblem("QUORVANE.EXE: the cosine table at " + std::to_string(cosTableOffset) + ": " + problem);
            }
        } catch (const std::exception& failure) {
            cosTable_.reset();
            noteProblem(failure.what());
        }
    }
    return cosTable_;
}

// Follows the same pattern as cosTable: one attempt, whose failure is noted and remembered as an
// empty result.
const std::optional<LevelIndex>& GameResources::levelIndex() {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!levelIndexBuilt_) {
        levelIndexBuilt_ = true;
        try {
            levelIndex_.emplace(game_);
        } catch (const std::exception& failure) {
            levelIndex_.reset();
            noteProblem(std::string("level index: ") + failure.what());
        }
    }
    return levelIndex_;
}

// Parses the figures script anew at each call and keeps nothing. extents and figureProps each call
// it once, and noteProblem drops the messages that the second parse repeats. The caller must hold
// the lock, because problems are noted here.
ScriptFilePtr GameResources::parseFigures() {
    if (!services_.parseScript) return nullptr;
    const auto script = library_.script("FIGURES.scr");
    if (!script) {
        // Without it every figure has neither extents nor properties of its own.
        noteProblem("SCRIPT/FIGURES.SCP not found");
        return nullptr;
    }
    try {
        ScriptDefs defs(game_);
        ScriptFilePtr file = services_.parseScript(script, defs);
        if (file) {
            // Parts of the script that failed are reported, but the file is still returned with
            // what could be read.
            for (const std::string& line : file->failureReport()) noteProblem(line);
        }
        return file;
    } catch (const std::exception& failure) {
        noteProblem(std::string("FIGURES.scr: ") + failure.what());
        return nullptr;
    }
}

const GameResources::Extents& GameResources::extents() {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!extentsBuilt_) {
        extentsBuilt_ = true;
        // If the script cannot be had, the map stays empty and is not tried again, so callers find
        // no extents rather than an error.
        if (const ScriptFilePtr file = parseFigures()) extents_ = extentsOf(*file);
    }
    return extents_;
}

const GameResources::FigureProps& GameResources::figureProps() {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!figurePropsBuilt_) {
        figurePropsBuilt_ = true;
        if (const ScriptFilePtr file = parseFigures()) figureProps_ = figurePropsOf(*file);
    }
    return figureProps_;
}

// Collects the tables named exactly EXTENT that begin with three integers; further values are
// ignored. When a block name has several, the last one read stays, unlike the properties below.
GameResources::Extents GameResources::extentsOf(const ScriptFile& file) {
    Extents out;
    for (const auto& block : file.blocks()) {
        for (const ScriptTable& table : block->tables) {
            if (table.name != "EXTENT" || table.values.size() < 3) continue;
            const auto& v = table.values;
            if (!v[0].isInt() || !v[1].isInt() || !v[2].isInt()) continue;
            out[pyUpper(block->name)] = {double(v[0].asInt()), double(v[1].asInt()), double(v[2].asInt())};
        }
    }
    return out;
}

// Gathers each block's tables as properties under upper-cased block and property names.
GameResources::FigureProps GameResources::figurePropsOf(const ScriptFile& file) {
    FigureProps out;
    for (const auto& block : file.blocks()) {
        const std::string blockName = pyUpper(block->name);
        // Starts from what an earlier block of the same name left, so that blocks with equal names
        // are merged and the earlier one's definitions still win.
        PropertyMap props = out[blockName];
        for (const ScriptTable& table : block->tables) {
            std::string name;
            std::vector<ScriptValue> values;
            if (table.name) {
                name = *table.name;
                values = table.values;
            } else {
                // A table without a name is split at its first "=" string: the values WALK, 2, =,
                // 5 give the property "WALK 2" with the single value 5. A table without "=" is
                // skipped.
                size_t eq = 0;
                while (eq < table.values.size() && !(table.values[eq].isStr() && table.values[eq].asStr() == "=")) ++eq;
                if (eq == table.values.size()) continue;
                for (size_t i = 0; i < eq; ++i) {
                    if (i > 0) name += ' ';
                    name += nameText(table.values[i]);
                }
                values.assign(table.values.begin() + std::ptrdiff_t(eq) + 1, table.values.end());
            }
            props.emplace(pyUpper(name), std::move(values));  // the first definition wins
        }
        out[blockName] = std::move(props);
    }
    return out;
}

// Looks for the property under the figure's own name first, then under its type, and takes its
// first value. prop is not upper-cased here, although the stored keys are, so the caller must pass
// it in upper case.
int64_t GameResources::figureProp(const std::string& name, const std::string& type, const std::string& prop,
                                  int64_t fallback) {
    for (const std::string& candidate : {pyUpper(name), pyUpper(type)}) {
        const std::lock_guard<std::recursive_mutex> guard(lock_);
        const FigureProps& all = figureProps();
        const auto block = all.find(candidate);
        if (block == all.end()) continue;
        const auto property = block->second.find(prop);
        // An absent or empty property does not end the search, so the type can still supply what
        // the name lacks.
        if (property == block->second.end() || property->second.empty()) continue;
        const ScriptValue& first = property->second.front();
        if (first.isInt()) return first.asInt();
        if (first.isStr()) {
            // A string counts only if all of it is a whole number: "12" gives 12, while "12a" is
            // passed over and the search goes on.
            if (const auto number = parseDecimal(first.asStr())) return *number;
        }
    }
    return fallback;
}

// English is the bank loaded in the constructor and needs no lock. Others are loaded on first
// request and kept, so the returned reference stays valid with the resources.
const SoundBank& GameResources::soundBank(const std::string& language) {
    if (language == "E") return *sounds_;
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto found = languageSounds_.find(language);
    if (found != languageSounds_.end()) return *found->second;
    std::shared_ptr<const SoundBank> bank;
    try {
        bank = std::make_shared<const SoundBank>(game_, language);
        for (const std::string& problem : bank->problems) noteProblem(problem);
    } catch (const std::exception& failure) {
        // The English bank is stored under the failed language, so the load is not repeated and
        // the problem is noted once.
        bank = sounds_;
        noteProblem("sound bank " + language + ": " + failure.what() + "; English is used");
    }
    return *languageSounds_.emplace(language, std::move(bank)).first->second;
}

// Returns a figure type's assets from the cache, from figures still holding them, or by loading
// them, while keeping all live types within figureBudget. On failure it returns null and leaves
// the reason for assetFailure. The nested calls that take the lock again rely on its being
// recursive.
std::shared_ptr<WorldAssets> GameResources::asset(const std::string& type) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    if (const auto* found = assets_.find(type)) return *found;
    // Dropped from the cache while figures still hold it: the same object comes back, so
    // that a type is never held twice.
    if (const auto held = heldTypes_.find(type); held != heldTypes_.end()) {
        // heldTypes_ refers to the assets weakly, so this succeeds only while someone still owns
        // them; otherwise the entry is stale and is removed below.
        if (std::shared_ptr<WorldAssets> again = held->second.assets.lock()) {
            assets_.insert(type, again, held->second.bytes);
            // Putting the type back may have displaced nothing else, so older cached types are
            // dropped now if the total is over the budget.
            fitFigureTypes(type);
            return again;
        }
        heldTypes_.erase(held);
    }
    const std::optional<CosTable>& table = cosTable();
    if (!table) {
        assetFailures_[type] = "no cosine table (QUORVANE.EXE)";
        return nullptr;
    }
    // Room for the type's motions first, as far as their heads tell, so that the load
    // does not come on top of a full cache.
    const int64_t expected = std::min(FigureAssets::claimedMotionBytes(type, game_), figureBudget);
    while (figureBytes() + expected > figureBudget) {
        const std::string* oldest = assets_.leastRecent();
        // Dropping a type from the cache frees nothing while a figure holds it, so the total may
        // stay too high until the cache is empty. This is what ends the loop then.
        if (!oldest) break;
        // The name is copied first because oldest points into the cache entry that is being
        // erased.
        assets_.erase(std::string(*oldest));
    }
    // What figures hold outside the cache stays whatever the cache drops.
    int64_t outside = 0;
    // Only live types missing from the cache are counted; cached ones can still be dropped by
    // fitFigureTypes after the load.
    for (const auto& [name, held] : heldTypes_) {
        if (!held.assets.expired() && !assets_.contains(name)) outside += held.bytes;
    }
    // A type refused for its size is not decoded again until figures let go of some of
    // what they held then (one too large alone, never): asked for by every figure of
    // the type, it would be decoded each time for nothing.
    if (const auto refused = tooLarge_.find(type); refused != tooLarge_.end()) {
        // With a budget of 100, a type refused while 60 was held outside is tried again once that
        // falls below 60. One refused at 0 never is. The earlier reason remains in assetFailures_.
        if (outside >= refused->second) return nullptr;
        tooLarge_.erase(refused);
    }
    std::shared_ptr<WorldAssets> made;
    int64_t bytes = 0;
    try {
        // Counted before the load, so failed attempts are included.
        ++figureLoads_;
        // The loader is given only what the types outside the cache leave free, so it can give up
        // with FigureBudgetError before holding too much.
        FigureAssets loaded(type, game_, figureBudget - outside);
        for (const std::string& problem : loaded.problems) noteProblem("figure type " + type + ": " + problem);
        const int64_t foot = loaded.skeleton.footDepth(*table);
        bytes = loaded.heldBytes();
        made = std::make_shared<WorldAssets>(std::move(loaded), foot, poses_);
    } catch (const FigureBudgetError& failure) {
        std::string why = failure.what();
        if (outside > 0) why += " (" + std::to_string(outside) + " bytes of figure types in use beside it)";
        assetFailures_[type] = std::move(why);
        tooLarge_[type] = outside;
        return nullptr;
    } catch (const std::exception& failure) {
        assetFailures_[type] = failure.what();
        return nullptr;
    }
    assets_.insert(type, made, bytes);
    // The size is stored beside the weak pointer, so that figureBytes can count the type even
    // after the cache has dropped it.
    heldTypes_[type] = HeldType{made, bytes};
    if (const int64_t held = fitFigureTypes(type); held > figureBudget) {
        // The types the cache let go of are all still in use.
        assets_.erase(type);
        // The entry must go along with the cached one, so that the refused type is no longer
        // counted.
        heldTypes_.erase(type);
        assetFailures_[type] = "BODY/" + type + ".BED: the figure type's " + std::to_string(bytes) +
                               " bytes do not fit beside " + std::to_string(held - bytes) +
                               " bytes of figure types in use (at most " + std::to_string(figureBudget) + ")";
        // held includes the new type, so its own bytes are taken off to leave what the others
        // hold, the figure a later request compares with.
        tooLarge_[type] = held - bytes;
        return nullptr;
    }
    // A reason left by an earlier failed attempt would otherwise still be reported for a type that
    // is now loaded.
    assetFailures_.erase(type);
    return made;
}

// Drops the least recently used types until the total fits, the cache is empty or keep is next in
// line. The returned total can still exceed the budget if figures hold the dropped types, and
// asset checks for that.
int64_t GameResources::fitFigureTypes(const std::string& keep) {
    for (;;) {
        const int64_t held = figureBytes();
        const std::string* oldest = assets_.leastRecent();
        if (held <= figureBudget || !oldest || *oldest == keep) return held;
        assets_.erase(std::string(*oldest));
    }
}

int64_t GameResources::figureLoads() {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    return figureLoads_;
}

// Sums each live type once, whether the cache, a figure or both hold it, and removes the entries
// of types that nobody holds any more.
int64_t GameResources::figureBytes() {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    int64_t bytes = 0;
    for (auto it = heldTypes_.begin(); it != heldTypes_.end();) {
        if (it->second.assets.expired()) {
            it = heldTypes_.erase(it);
        } else {
            bytes += it->second.bytes;
            ++it;
        }
    }
    return bytes;
}

// Returns a copy, so the caller can read it while other threads note more.
std::vector<std::string> GameResources::problems() {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    return problems_;
}

// seen is the number of problems the caller has already read. This works because the list only
// grows at its end: with 5 noted and 3 seen, the last two are returned.
std::vector<std::string> GameResources::problemsSince(size_t seen) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    if (seen >= problems_.size()) return {};
    return std::vector<std::string>(problems_.begin() + std::ptrdiff_t(seen), problems_.end());
}

// Takes no lock itself, so callers hold it, except in the constructor. A message already listed is
// not added again, and problemsSince therefore does not repeat it.
void GameResources::noteProblem(std::string problem) {
    if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end()) problems_.push_back(std::move(problem));
}

// Gives the reason the last attempt at this type failed, or none if it was never tried or has
// since loaded.
std::optional<std::string> GameResources::assetFailure(const std::string& type) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto found = assetFailures_.find(type);
    if (found == assetFailures_.end()) return std::nullopt;
    return found->second;
}

// Returns the room's compositor, or null if its picture is missing or cannot be read. Null is
// cached as well, so while that entry lasts the file is not looked for again.
std::shared_ptr<Compositor> GameResources::compositor(const std::string& room) {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    if (const auto* found = compositors_.find(room)) return *found;
    std::shared_ptr<Compositor> made;
    int64_t bytes = compositorBytes(nullptr, room);
    const std::string file = "ROOMS/" + room + ".CAM";
    try {
        const auto path = game_.resolve(file);
        if (!path) {
            noteProblem(file + " not found");
        } else if (services_.makeCompositor) {
            const CAMFile picture(readWholeFile(*path));
            made = services_.makeCompositor(picture);
            bytes = compositorBytes(&picture, room);
        }
    } catch (const std::exception& failure) {
        // The compositor may already exist when counting its size fails, so both values are put
        // back to those of a failed room.
        made = nullptr;
        bytes = compositorBytes(nullptr, room);
        noteProblem(file + ": " + failure.what());
    }
    compositors_.insert(room, made, bytes);
    return made;
}

}  // namespace quorvane
