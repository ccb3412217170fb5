// CombatPart: the world's combat and its items in play — the item rules of hands and poses
// (WorldItemRules), the scripts' item registry (WorldItemRegistry), pick-up and stowing
// (WorldPickup), free items' flight and throwing (WorldFreeItems), missiles (WorldMissiles),
// flat sprite objects and explosions (WorldEffects), damage (WorldDamage), the strike test
// (WorldHits), motion event lists (WorldMotionEvents) and the items a view draws
// (WorldItemDrawing), with the state only they keep: the hit log, the flat objects and
// fragments in the level and the tests' label and block probes. One World holds one
// CombatPart as `world.combat`, made with the world and gone with it; the items map, the
// parked items and the item bookkeeping (`itemState`) stay the world's shared core, which
// the part reaches with the figures, level and other parts through that world.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/combat/Missile.h"
#include "core/combat/MotionEvents.h"
#include "core/formats/Bytes.h"
#include "core/formats/Camera.h"
#include "core/formats/EORMesh.h"
#include "core/formats/Mat3.h"
#include "core/picture/Compositor.h"
#include "core/script/ScriptValue.h"
#include "core/world/WorldRecords.h"
#include "core/world/WorldTypes.h"

namespace quorvane {

class World;
class ScriptProcess;  // see core/script/ScriptProcess.h

class CombatPart {
public:
    explicit CombatPart(World& world) : world(world) {}
    CombatPart(const CombatPart&) = delete;
    CombatPart& operator=(const CombatPart&) = delete;

    World& world;

    // Drops the old level's flying fragments and flat objects; the world's level load
    // calls it once the new level's data stands.
    void enterLevel();

    // The world's records under the names the combat code has always used.
    using Hit = quorvane::Hit;
    using Referent = quorvane::Referent;
    using Hull = quorvane::Hull;
    using ItemPose = quorvane::ItemPose;

    // The pieces of exploded figures; written also by a restore.
    std::vector<std::shared_ptr<Fragment>> fragments;
    // The flat sprite objects.
    std::vector<std::shared_ptr<FlatObject>> flatObjects;
    // Every resolved blow, in order (`damage`, and the strike test's guarded blows).
    const std::vector<Hit>& hits() const { return hits_; }
    // Observation hooks of the tests: the labels asked for (see raiseLabel) and the
    // figure blocks started by runFigureBlock. Absent by default.
    std::function<bool(const std::string&, const std::string&, int64_t)> labelProbe;
    std::function<void(const std::string&, const std::string&)> blockProbe;

    // ---- Items: properties, hands, registry, pick-up, free flight ----

    // A property of an item type (the table of that name in the type's block) as
    // texts; none without a machine, such a block or such a table.
    std::optional<std::vector<std::string>> itemProp(const std::string& type, const std::string& name) const;
    // The item type's "HANDEDNESS", upper-cased; "LTHAND" when absent or empty.
    std::string itemHand(const Item& item) const;
    // "ITEMS/<type>.IFF" as a mesh, read once per world; null when it cannot be read.
    std::shared_ptr<const EORMesh> itemMesh(const std::string& type);
    // The figure's own "MY_HAND" (by name, then by type), upper-cased.
    std::optional<std::string> myHand(const Figure& figure);
    // The item's hand, or the figure's own when its skeleton has limbs but not that one.
    std::string attachHand(const Figure& figure, const Item& item);
    // The item lying on the ground, turned by its "ON_GROUND" angles.
    Mat3 groundMatrix(const Item& item) const;
    // Puts the item on the floor (or at foot level without one) under the figure's hand.
    void dropItem(Figure& figure, Item& item);
    // The item in its slot's limb of the figure's current frame; none without frames, a
    // frame index below 0, a slot or such a limb.
    std::optional<ItemPose> handPose(const Figure& figure, const Item& item) const;
    // Where the item is and how it is turned in the world, also while held in a hand.
    std::optional<ItemPose> itemWorldPose(const Item& item) const;

    // The registry as the scripts use it (WorldItemRegistry).
    // INDIVIDUALIZE: a new name and key in place; record, processes, pick-up targets and
    // the monitor screen follow.
    void renameItem(Item& item, const std::string& name);
    // PLACEITEM <word> [values]; false (nothing changed) when it cannot be placed.
    bool placeItem(const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item, const std::string& word,
                   const std::vector<ScriptValue>& where);
    int64_t setCurrentItem(ScriptProcess& process, const std::shared_ptr<Figure>& figure, const std::string& name);
    // The item in the figure's hand, else the item of that type or name nearest the player.
    std::shared_ptr<Item> findItem(const Figure* figure, const std::string& name) const;
    bool isCarryingItem(const Figure* figure, const std::string& place, const std::optional<std::string>& name) const;
    std::shared_ptr<Item> itemByType(const std::string& type) const;
    std::optional<Vec3> itemEnginePos(const Item& item) const;

    // Pick-up and stowing (WorldPickup).
    // Whether a dead figure with something to search lies within 2048 of the figure.
    bool nearSearchableBody(const Figure& figure) const;
    // The free item the figure would take within reach and cone (degrees), or null.
    std::shared_ptr<Item> pickupCandidate(Figure& figure, int64_t reach, double cone);
    // A pick-up or put-down motion, or the "<type>_<motion>" block that replaces it.
    bool startItemMotion(Figure& figure, const std::string& motion);
    // The pick-up key: puts down or picks up an item; true when something started.
    bool playerPickup(Figure& player);
    // Puts an item the figure holds in a hand into its inventory; false when the figure
    // does not hold it in a hand.
    static bool stowItem(const Figure& figure, Item& item);

    // Free items: physics, flight, bouncing and throwing (WorldFreeItems).
    void loadItemPhysics(Item& item);
    // The position cut toward zero (the origin when it has none).
    Int3L ipos(const Item& item) const;
    // Whether the item's box at the point scores against the level's boxes.
    bool itemBlockedAt(const Item& item, const Int3L& at);
    void moveFreeItem(Item& item);
    // A blocked move: bounce (reflecting the first axes that free the item) or stop at
    // the last free point, with the bounce and impact sounds.
    void itemBlocked(Item& item, const Int3L& start, const Int3L& blocked, const Int3L& lastFree,
                     const std::optional<Int3L>& stoppedStep);
    void cmdThrowCurItem(ScriptProcess& process, const std::vector<ScriptValue>& args);

    // ---- Combat: damage, hit tests and motion events ----

    // Missiles (WorldMissiles): FIRE and MAKEMISSILE, the script words that name objects
    // and points, and each missile's move, hits, carrying, tick and end.
    int64_t cmdFire(ScriptProcess& process, const std::vector<ScriptValue>& args);
    int64_t cmdMakeMissile(ScriptProcess& process, const std::vector<ScriptValue>& args);
    // CURITEM, a figure (CURFIG, PLAYER or a name) or the first item of the word's type.
    Referent scriptObject(ScriptProcess& process, const ScriptValue& value);
    // A way point, a physics box's or trigger box's centre, or an object's position, in
    // integer engine units; none when the word names nothing with a place.
    std::optional<Int3L> scriptPoint(ScriptProcess& process, const ScriptValue& value);
    // Creates and registers a missile flying along rows[1]; see WorldMissiles.cpp.
    std::shared_ptr<Missile> spawnMissile(const std::string& type, const Int3L& start, const MissileRows& rows,
                                          int64_t speed, int64_t distance, const std::vector<int64_t>& spin,
                                          const std::shared_ptr<Figure>& owner);
    // The missile type's physics flags, elasticity and extent.
    void missileTypeProps(Missile& missile);
    // An item's box around a point.
    static Hull missileBox(const Item& item, const Int3L& at);
    // Whether the item's box at the point collides with the level's physics boxes.
    bool missileBlocked(const Item& item, const Int3L& at);
    void moveMissile(Missile& missile);
    // Notes in `hit` the first figure whose body the missile's box touches at the point.
    void missileTouch(Missile& missile, const Int3L& at);
    void placeCarried(Missile& missile);
    // A carried load's place and turn in the world.
    ItemPose carryPose(const Missile& missile, const Missile::Carried& load);
    // Rows turned so that row 1 points against the velocity; unchanged without one.
    MissileRows aimRows(const Missile& missile);
    void tickMissile(Missile& missile);
    // Runs the hit block of the touched figure and destroys the missile (true), or
    // reflects it off a reflecting figure (false); false without a live touched figure.
    bool missileHit(Missile& missile);
    void runMissileBlock(Missile& missile, const std::string& block, const Figure* figure);
    // Stops its sound, releases its load, takes it out of the items and ends its
    // processes; a second call does nothing.
    void destroyMissile(Missile& missile);
    void detachCarried(Missile& missile);
    // A level change: every live missile's touched figure is hit, the rest destroyed.
    void settleMissiles();

    // Flat sprite objects and explosions (WorldEffects).
    void cmdMakeFlatObject(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void tickFlatObjects();
    void cmdExplode(ScriptProcess& process, const std::vector<ScriptValue>& args);
    // Cuts the figure's posed mesh into fragments, four random draws each.
    void spawnShrapnel(Figure& figure);
    void tickFragments();


    // Damage and the scripts' combat reactions (WorldDamage).
    // The hit zones by index: height band (0 top, 2 middle, 4 bottom) plus side (0 left,
    // 1 right); any other index is a blow without a zone.
    static const std::array<std::string, 6> hitZones;
    // Resolves one blow or dose of damage: the void rule of "ELITE" attackers, the
    // difficulty bias, nullified blows, armour, the labels of the figures involved,
    // impact sound, recoil, wounds and death; every resolved blow is logged in `hits`.
    // `kind` 1 is energy damage, any other impact; `zone` indexes `hitZones`.
    void damage(Figure& target, Figure* attacker, int64_t amount, int64_t kind, int64_t zone, bool superRecoil);
    // Runs the label of the figure's "<NAME>_STIMULUS" block at once with the value as
    // its argument; true when it ran.
    bool raiseLabel(Figure& figure, const std::string& label, int64_t value);
    // Starts the block (exactly that name) for the figure at once; true when started.
    bool runFigureBlock(Figure& figure, const std::string& block);
    // Slot `slot` of the figure's script object record (0 for a non-integer), and a
    // write of it through the god-mode guard.
    int64_t local(const Figure& figure, int64_t slot) const;
    void setLocal(const Figure& figure, int64_t slot, int64_t value);
    // The figure type's "MATERIAL" word upper-cased, or none.
    std::optional<std::string> material(const Figure& figure);
    // A figure property: `propOverrides` first, else the type's value, else `fallback`.
    int64_t prop(const Figure& figure, const std::string& name, int64_t fallback);

    using LimbGeometry = quorvane::LimbGeometry;
    // Every limb of the posed figure in the world. The figure must have a position and
    // at least one frame.
    LimbGeometry limbGeometry(const Figure& figure) const;
    // Whether the point lies strictly inside one of the target's collision volumes.
    static bool colHit(const Figure& target, const Vec3& point, const LimbGeometry& geometry);
    // The strike test of a figure in the striking window of a strike motion.
    void updateHit(Figure& figure);
    // Turns the player toward its enemy, once every "AUTO_TURN_SPEED" ticks, while it
    // stands in "atk_stand" or "shoot".
    void autoTurn(Figure& figure);

    // Motion event lists (WorldMotionEvents).
    // The events of every motion of a figure type, its files read on first use.
    const std::map<std::string, std::vector<MotionEventCode>>& figureEvents(const std::string& type);
    // The event bytes of one motion of the type; empty when it has none.
    const Bytes& eventList(const std::string& type, const std::optional<std::string>& motion);
    // The tick's entry: walks the figure's events; a finished pick-up or put-down
    // motion of the player goes back to "STAND".
    void motionEvents(Figure& figure);
    // Carries out the events between where the last walk stopped and the next frame mark.
    void eventWalk(Figure& figure);
    // The TAKE event: the recorded pick-up target, else the best candidate.
    void grabEvent(Figure& figure);
    // The FIRE event: the block "<weapon>_FIRE" or "<figure>_FIRE".
    void fireEventItem(Figure& figure);
    // Starts "<figure>_<item>_<suffix>" with figure and item current, logged in `keyLog`.
    void spawnItemBlock(Figure& figure, Item& item, const std::string& suffix);
    // Puts the item into the figure's hand; false when that hand is full.
    bool attachItem(Figure& figure, Item& item);

    // What the picture draws of this part: the flat objects and fragments of a view
    // (WorldEffects.cpp) and its items (WorldItemDrawing.cpp).
    std::vector<FlatCel> flatCels(const Camera& camera);
    std::vector<DrawFigure> itemCels(const std::string& cameraName, const Camera& camera);
    std::vector<DrawFigure> fragmentFigures(const Camera& camera);

    // ---- Its piece of a save (CombatSave.cpp) ----

    // What this part holds that the DOS files of a save do not keep, as a JSON object:
    // the engine's own member of a save keeps it under "combat". Ticks in it are the
    // script machine's, which a loaded game carries on from.
    nlohmann::json savePiece() const;
    // Lays a piece that `savePiece` wrote over a game just restored from the DOS files,
    // after its figures, items and processes stand. Throws nlohmann::json::exception for
    // a piece of the wrong form; every value is read before any is laid, so the part is
    // then as it was.
    void restorePiece(const nlohmann::json& piece);

private:
    std::vector<Hit> hits_;
};

}  // namespace quorvane
