// MotionPart: the world's figure motion. It holds the physics of figures (physics boxes,
// areas, hulls, floors, trigger boxes, the move with its collision response, landing and
// bouncing), the timing of motion frames, the figure motion, velocity, bookkeeping and
// float statements, the scripts' position and distance queries, texture animation, limb
// holding, moving floors, referents, the player's control by held keys and pad, and the
// state only these keep: the tick's box and area caches, the trigger boxes per physics
// box, the combo timer, the held keys and pad input. One World holds one MotionPart as
// `world.motion`, made with the world and gone with it; it reaches the level, figures,
// items, cameras and the other subsystems through that world. Its operations are defined
// in core/motion/World*.cpp (WorldPhysics, WorldTriggers, WorldMovement, WorldLanding,
// WorldMotionFrames, WorldMotionStatements, WorldLeap, WorldFigureBookkeeping,
// WorldFloat, WorldQueries, WorldTextures, WorldLimbs, WorldFloors, WorldReferents,
// WorldPlayerControl). The input entry points that fill the held keys (WorldInput), the
// shown camera (WorldCameras), LOADLEVEL (WorldLevelLoad) and the options opening
// (WorldOptionsOpening) stay World's.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/formats/CosTable.h"
#include "core/motion/Keys.h"
#include "core/script/ScriptValue.h"
#include "core/world/WorldRecords.h"
#include "core/world/WorldTypes.h"

namespace quorvane {

class World;
class ScriptProcess;  // see core/script/ScriptProcess.h

class MotionPart {
public:
    explicit MotionPart(World& world) : world(world) {}
    MotionPart(const MotionPart&) = delete;
    MotionPart& operator=(const MotionPart&) = delete;

    World& world;

    // Drops the old level's physics caches and finds the new level's trigger boxes per
    // physics box; the world's level load calls it once the new level's data stands.
    void enterLevel();

    // The tick's physics boxes and the areas built on them (physAreas): the tick sets the
    // boxes at its start and drops both at its end, SETFLOOROFPHYS builds them anew, a
    // level load and a restore drop them; none outside a tick.
    std::optional<std::vector<PhysBox>> boxes;
    std::optional<std::vector<PhysArea>> areaCache;
    // The trigger boxes overlapping each physics box (areaTriggers).
    std::map<int64_t, std::vector<int64_t>> areaTriggerCache;
    // The clock mark of the player's attack combo (motionDuration), 0 for none; a restore
    // sets it.
    int64_t comboTimer = 0;
    // Every position setPos gave while it is set; tests set it.
    std::optional<std::vector<Vec3>> setPosTrace;
    // The pad input, the held keys, the key modifiers, the key actions waiting for the
    // next tick and whether any input was active on the last one. World's input entry
    // points (WorldInput) and the options opening write them, a restore sets them (the
    // waiting actions through this part's piece), and player control takes them every
    // tick.
    PlayerInput playerInput;
    std::vector<int64_t> keysHeld;
    int64_t keyMods = 0;
    std::vector<KeyAction> keyPending;
    bool inputWasActive = false;

    // ---- Figure physics, trigger boxes and motion timing ----

    // Physics boxes, areas, hulls and floors (WorldPhysics).
    // The tick's box list when set, else one built now: the level's boxes with the
    // scripts' "_<name>_space" overrides, corners cut toward zero.
    std::vector<PhysBox> physBoxes() const;
    // Every free box and every box with an override variable anchors an area of the
    // boxes within 4096 of it; kept for the tick.
    std::vector<PhysArea> physAreas();
    // The area the figure is in (by its anchor); none without one.
    std::optional<PhysArea> areaOf(const Figure& figure);
    // Moves the figure into the area, clearing the inside flags of trigger boxes the new
    // area does not have.
    void assignArea(Figure& figure, int64_t anchor);
    using Hull = quorvane::Hull;
    // The area whose anchor box holds the figure's root point, else one whose anchor box
    // its hull overlaps; the figure keeps its last area when none does.
    std::optional<PhysArea> updateArea(Figure& figure, const std::optional<Vec3>& at, const std::optional<Hull>& hull);
    // The figure's collision hull at a position: the type's EXTENT around x and y and up
    // from the root, the foot offset (quantised to centimetres) below it.
    Hull hull(const Figure& figure, const Vec3& at, std::optional<double> z);
    using HullQuery = quorvane::HullQuery;
    // The hull with the floor under it; a bottom just below the floor during a lowered
    // frame is lifted onto it.
    HullQuery queryHull(Figure& figure, const std::optional<Vec3>& at);
    // The hull a script query tests: an item's box around its position, a figure's hull;
    // none without a position.
    std::optional<Hull> objectHull(const Referent& object);
    // The floor under a hull (-819200: none), lowered into a "Q" box where the hull fits.
    int64_t support(const Int3L& lo, const Int3L& hi, const std::optional<PhysArea>& area);
    // The floor under a point between bottom and top, lowered into any "Q" box above it.
    int64_t pointFloor(int64_t x, int64_t y, int64_t bottom, int64_t top, const std::optional<PhysArea>& area);
    // The hull's volume less its overlap with free boxes plus its overlap with solid
    // ones, in wrapping 32-bit arithmetic; at most 0 means it fits.
    int32_t collisionScore(const std::vector<int64_t>& members, const Int3L& lo, const Int3L& hi);
    // Places a figure: position, start and last free position, area, velocities cleared;
    // unless raw, a figure with gravity is put on the floor under it.
    void setPos(Figure& figure, const Vec3& position, bool raw);
    // The point of the level object of that name (upper case), a WAYP first; for a box
    // the middle of its base.
    std::optional<Vec3> arrivalPoint(const std::string& name) const;
    // The figure's facing as the DOS engine's integer matrix (rows scaled by 256).
    FixedMat orientation(const Figure& figure) const;

    // Trigger boxes (WorldTriggers).
    // The trigger boxes overlapping physics box `box`, cached for the level.
    std::vector<int64_t> areaTriggers(int64_t box);
    // Fires the trigger boxes of the figure's area that its hull touches, each by its
    // once-or-every-tick rule; stops when a block moved the figure to another area or
    // loaded another level.
    void updateTriggers(Figure& figure);
    // Forces the box's camera for the followed figure and starts the figure's block.
    void fireTrigger(const Trigger& trigger, Figure& figure);
    // The block a box starts for a figure: its name for the player, "<name>_<figure>"
    // for any other figure.
    std::string triggerBlock(const Trigger& trigger, const Figure& figure) const;
    // Whether the box starts a block for the player or for any other figure.
    bool triggerHasBlock(const Trigger& trigger) const;
    // Whether a move to the position must stop there: it touches a box with a block
    // that the figure is not inside yet.
    bool triggerStop(Figure& figure, const Vec3& position);

    // Movement and collision response (WorldMovement).
    // The tick's move of a figure that is not carried or held: floor following, the fall,
    // the edge check, then the frame and velocity move.
    void settle(Figure& figure);
    // Starts the first WHOAH motion whose probe (forward, backward, left, right at half
    // the hull's width) finds a floor below the threshold, once per edge.
    void whoah(Figure& figure, const Int3L& lo, const Int3L& hi, int64_t threshold, const PhysArea* area);
    // Moves by the frames' root movement and the velocity, pushed aside, and ends a GO
    // walk whose last step arrived.
    void frameMove(Figure& figure);
    // The target kept out of living figures' personal space and away from avoidance
    // points (z unchanged); a figure without hit points is not pushed.
    Vec3 pushTarget(Figure& figure, const Vec3& target);
    // The move, then the collision response when it ended blocked; true when the target
    // was reached.
    bool moveAndRespond(Figure& figure, const Vec3& target);
    // The move in substeps no longer than the hull's smallest side (at most 32767),
    // stopping at the first blocked one or at a trigger box with a block.
    bool mover(Figure& figure, const Vec3& target);
    // Whether the figure's hull at the position leaves free space or lies below its floor.
    bool figureBlocked(Figure& figure, const Vec3& position);
    // A blocked move: landing, step up, slide, mantle and the bump sound.
    void collisionResponse(Figure& figure, const Vec3& start, const Vec3& blocked, const Vec3& good);
    // Every box index of the tick's list.
    std::vector<int64_t> allBoxes();

    using Collider = quorvane::Collider;
    // The solid box the hull overlaps most, else the figure's area anchor.
    std::optional<Collider> collider(Figure& figure);
    // Whether the hull, facing along an axis, fits on the box top 614 units from its
    // sides and at most 4096 below it; snaps the heading to that axis when it does.
    bool mantleFits(Figure& figure, const Int3L& lo, const Int3L& hi);
    // A move with vertical speed that was blocked: a landing with its motion, or back to
    // the last free position when not falling.
    void verticalResponse(Figure& figure, const Vec3& start, const Vec3& good, int64_t bottom0);
    // A bouncy figure's blocked move: the step taken, the fall ended, the bounce.
    void bounceCollision(Figure& figure, const Vec3& start);
    // Undoes the move along the first axis set that frees the figure and reflects its
    // velocity there, damped by its elasticity.
    void bounce(Figure& figure);

    // Motion timing (WorldMotionFrames).
    // The length of one frame step of the figure's current motion, worked out once per
    // started motion, with the player's combo bonus.
    int64_t motionDuration(Figure& figure);

    // Figure motion statements (WorldMotionStatements).
    // GO: walks or runs to a target name or script point, or puts the figure there at
    // once; the process waits while the walk is the figure's current one.
    void cmdGo(const std::shared_ptr<Figure>& figure, const std::vector<ScriptValue>& args, ScriptProcess& process);
    // FACE: a heading in degrees, or the bearing to a target.
    void cmdFace(Figure& figure, const ScriptValue& value);
    // MOTION: starts the motion now, or after the figure's walk; unless CONTINUE the
    // process waits until the motion ends or another replaces it.
    void cmdMotion(const std::shared_ptr<Figure>& figure, const std::string& name,
                   const std::vector<std::string>& words, ScriptProcess& process);
    // SNAPTOPOSE: cancels the walk and shows the motion from a frame.
    void cmdSnapToPose(Figure& figure, const std::vector<ScriptValue>& args);
    // Turns the figure toward its enemy, at most maxTurn degrees when given.
    void turnToEnemy(Figure& figure, std::optional<double> maxTurn);
    // CONFRONTENEMY: a confront task the tick turns step by step, the process waiting on
    // it; at once when the figure has no turning motions.
    void startConfront(const std::shared_ptr<Figure>& figure, ScriptProcess& process);

    // Velocity and leap statements (WorldLeap).
    // The object a velocity statement or function acts on: CURITEM, CURFIG, a figure
    // name, else the first item of that type (its physics loaded); null for none.
    std::shared_ptr<VelocityObject> velocityFigure(const ScriptValue& value, const std::shared_ptr<Figure>& figure,
                                                   ScriptProcess& process);
    // LEAP: adds a push of `b` centimetres per tick along the object's facing or toward
    // the target, turned up by `a` degrees.
    void leap(VelocityObject& object, int64_t a, int64_t b, const std::optional<ScriptValue>& target);

    // Figure bookkeeping statements (WorldFigureBookkeeping).
    // FINDFIRSTFIGURE (first, answers 0) and FINDNEXTFIGURE (1 while there was a next).
    int64_t findFigure(ScriptProcess& process, bool first);
    // INDIVIDUALIZE: renames the figure in place, with the player's name, the process's
    // current figure and the script object record.
    void renameFigure(Figure& figure, const std::string& name, ScriptProcess& process);
    // AI ON and AI OFF, counted in the figure's hold.
    void cmdAI(Figure& figure, bool on, bool stop, ScriptProcess* process);
    // At most 8 points; a removal searches the first 7 only.
    void addAvoidance(Figure& figure, const std::string& name, const ScriptValue& radius);
    void removeAvoidance(Figure& figure, const std::string& name);
    // LINKMETOCAMERAS: at most 10 cameras of the level per process.
    void linkToCameras(ScriptProcess& process, const std::vector<ScriptValue>& args);
    // APPLY: checks the mode and the texture and warns; draws nothing.
    void applyDecal(const std::shared_ptr<Figure>& figure, const std::vector<ScriptValue>& args);

    // Float at height (WorldFloat).
    // FLOATATHEIGHT waypoint [MAXIMUM].
    void cmdFloatAtHeight(Figure& figure, const std::vector<ScriptValue>& args);
    // Sets the foot offset that holds the figure at the point's height over the floor
    // under the point, and lifts the figure there.
    void floatAtHeight(Figure& figure, const Vec3& point);

    // Script position and distance queries (WorldQueries).
    int64_t combatQuery(const Figure* figure, const std::string& name);
    int64_t waypointQuery(ScriptProcess& process, const std::string& name, const ScriptValue& object,
                          const ScriptValue& waypoint);
    int64_t amInTrigger(ScriptProcess& process, const ScriptValue& object, const ScriptValue& trigger);
    int64_t amInExtent(ScriptProcess& process, const ScriptValue& extent, const ScriptValue& object);
    int64_t boxDistance(ScriptProcess& process, const std::string& name, const ScriptValue& first,
                        const ScriptValue& second);
    int64_t itemDistance(ScriptProcess& process, const std::string& name);
    int64_t distanceFromCoords(ScriptProcess& process, const ScriptValue& object, int64_t x, int64_t y);
    int64_t compass(const Figure* figure) const;
    std::optional<Vec3> objectPos(const Referent& object) const;
    // HEADING: the direction of the figure's last move, 666 when it did not move.
    int64_t motionHeading(ScriptProcess& process, const ScriptValue& object, bool curfigAllowed);
    // The first figure of the type, else one brought into being from the level's
    // definitions of figures not killed.
    std::shared_ptr<Figure> figureByType(const std::string& type);
    // Textures, limbs, moving floors and referents (WorldTextures, WorldLimbs,
    // WorldFloors, WorldReferents).
    // The words of ANIMATE and their mode bits.
    static const std::map<std::string, int64_t, std::less<>>& animWords();
    // The texture animation clock: two units a tick, standing still while the world is
    // frozen by the show statements.
    int64_t animClock() const;
    // The world point the holder's limb reaches in the holder's current frame, moved by
    // the held figure's "ON_<LIMB>" property; none without a position, frames or limb.
    std::optional<Vec3> limbHeldPose(const Figure& holder, const Figure& held, const std::string& limb);
    // The level's first PHYS object of that (upper-case) name; null for none.
    Phys* physNamed(const std::string& name);
    // The figure's hull as remembered this tick, else its hull with floor lift now.
    Hull tickHull(Figure& figure);

    // Player control (WorldPlayerControl).
    // The upper-case motion the held keys ask for: the most recent key that walks, backs,
    // steps aside or attacks, else the most recent turning or sideways key; none.
    std::optional<std::string> heldMotion(const Figure& figure) const;
    // Switches combat mode and runs "<name>_ENTER_COMBAT" / "_LEAVE_COMBAT" (else the
    // type's block); true when a block ran.
    bool toggleCombat(Figure& figure);
    // The names of the trigger boxes of the figure's area that its hull touches.
    std::vector<std::string> usableObjects(Figure& figure);
    // The use key: runs the first use block of the objects stood in and the items held;
    // its name, or none.
    std::optional<std::string> playerUse(Figure& figure);

    // The texture, limb, moving-floor, referent and form statements (WorldTextures,
    // WorldLimbs, WorldFloors, WorldReferents).
    void cmdSetFloorOfPhys(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void cmdTeleportAllOnPhys(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void cmdAnimate(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void cmdSetReferent(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void cmdIncVirtualSeconds(const std::vector<ScriptValue>& args);
    void cmdForceReload(ScriptProcess& process);
    void cmdChangeMyForm(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void cmdGrabCritter(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void cmdReleaseFromLimb(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void cmdFreeHand(ScriptProcess& process, const std::vector<ScriptValue>& args);
    void killItemReferents(const std::shared_ptr<Item>& item, ScriptProcess* caller);

    // Constant name sets and tables, built once and shared by every world.
    static const std::set<std::string, std::less<>>& turnWhileMoving();
    static const std::map<int64_t, int64_t>& turnKeys();
    static constexpr std::array<double, 3> defaultExtentCM{10.0, 10.0, 10.0};
    static const std::set<std::string, std::less<>>& turnMotions();

    // Per-tick services of player control (WorldPlayerControl), texture animation
    // (WorldTextures) and limb holding (WorldLimbs).
    void applyPlayerInput();
    void stepTextures();
    void placeLimbHeld();

    // ---- Its piece of a save (MotionSave.cpp) ----

    // What this part holds that the DOS files of a save do not keep, as a JSON object:
    // the engine's own member of a save keeps it under "motion". Ticks in it are the
    // script machine's, which a loaded game carries on from.
    nlohmann::json savePiece() const;
    // Lays a piece that `savePiece` wrote over a game just restored from the DOS files,
    // after its figures, items and processes stand. Throws nlohmann::json::exception for
    // a piece of the wrong form; every value is read before any is laid, so the part is
    // then as it was.
    void restorePiece(const nlohmann::json& piece);

private:
    // The floor under a footprint between bottom and top (support and pointFloor); a
    // "Q" box lowers it only where a hull fits there when `fitTest` is set.
    int64_t floorUnder(std::array<int64_t, 2> lo, std::array<int64_t, 2> hi, int64_t bottom, int64_t top,
                       const PhysArea* area, bool fitTest);
    // updateArea and areaOf without copying the area: it lies in the tick's area list,
    // or in `scratch` when the list is not kept; null for none.
    const PhysArea* findArea(Figure& figure, const std::optional<Vec3>& at, const std::optional<Hull>& hull,
                             std::vector<PhysArea>& scratch);
    const PhysArea* areaIn(const Figure& figure, std::vector<PhysArea>& scratch);
    // mover, telling also whether the figure's hull where the move ended is blocked
    // (figureBlocked there) when the figure collides; false when it does not.
    bool move(Figure& figure, const Vec3& target, bool& blocked);
    // collider with the figure's hull query where it stands.
    std::optional<Collider> collider(Figure& figure, const HullQuery& q);
    // updateArea for the figure's new area alone, copying nothing.
    void enterArea(Figure& figure, const std::optional<Vec3>& at);
    // Every box index of the tick's list (allBoxes), kept here between calls: good until
    // the next call.
    const std::vector<int64_t>& everyBox();
    std::vector<int64_t> everyBox_;
};

}  // namespace quorvane
