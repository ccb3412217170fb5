// The world's constant vocabulary: the motions the engine plays once, the hand-steered
// moves, the waypoint functions, and the statement and function names the world
// accounts for. Each is built once, on first use, and never changes. The player
// control's own tables are MotionPart's (motion/WorldPlayerControl.cpp).
#include "core/world/World.h"

namespace quorvane {

using NameSet = std::set<std::string, std::less<>>;

// Matching is exact and case-sensitive. In advance, a figure with a GO order normally wraps a
// non-looping motion back to frame 0; a name listed here sets finished on the last frame instead.
// stepFigure then replaces that motion with the GO order's own motion. Without a GO order, and
// when the idle branch did not apply, the figure falls back to STAND. An added name therefore
// changes how walking figures leave that motion.
const NameSet& World::engineOneshots() {
    static const NameSet names{"LAND_HARD",     "LAND_MEDIUM",    "LAND_SOFT", "WHOAH_FORWARD", "WHOAH_BACKWARD",
                               "WHOAH_LEFT",    "WHOAH_RIGHT",    "MANTLE_3",  "MANTLE_6",      "MANTLE_9"};
    return names;
}

// These names also flow into modelledFuncs, so an addition here widens that set as well.
const NameSet& World::waypointFuncs() {
    static const NameSet names{"DISTFROMWAYPOINT", "2DDISTFROMWAYPOINT", "ANGLEFROMWAYPOINT", "AMINWAYPOINT"};
    return names;
}

// The transparent comparator lets callers look up a string_view or a literal without building a
// std::string. The order of the entries carries no meaning, and a repeated name would collapse
// into one.
const NameSet& World::modelledStmts() {
    static const NameSet names{
        "ADDAVOIDANCEPOINT", "ADDENTRY",          "ADDKEY",           "ADDLOGENTRY",        "ADDTOPITCH",
        "ADDVIEWINGCAMS",    "AI",                "ANIMATE",          "APPLY",              "BANKINSFX",
        "BOUNCINESS",        "CAMERA",            "CAMERAAUTOACTIVATE", "CAMERAFOLLOW",     "CAPTION",
        "CAPTUREKEYBOARD",   "CHANGEMYFORM",      "CHANGEPALETTE",    "COLLISIONS",         "COMBATMODE",
        "CONFRONTENEMY",     "CREATEFIGURE",      "CREATEITEM",       "DAMAGE",             "DEBUG",
        "DEBUGINFO",         "DEFINEENEMY",       "DEFINEVIEWINGCAMS", "EXIT",              "EXPLODE",
        "FACE",              "FINDFIRSTFIGURE",   "FLICLOOP",         "FLOATATHEIGHT",      "FORCERELOAD",
        "FREEHAND",          "FREEZE",            "GO",               "GRABCRITTER",        "GRAVITY",
        "INCVIRTUALSECONDS", "INDIVIDUALIZE",     "INVULNERABLE",     "JUMPON",             "KILL",
        "KILLCURITEM",       "LEAP",              "LINKMETOCAMERAS",  "LOADLEVEL",          "MAKEFLATOBJECT",
        "MENU",              "MOTION",            "MUSIC",            "PLACEITEM",          "RELEASEFROMLIMB",
        "RELEASEKEYBOARD",   "REMOVEAVOIDANCEPOINT", "REMOVEENTRY",   "REMOVELOGENTRY",     "REPLACESOUND",
        "REVERTSOUND",       "REVERTSOUNDCACHE",  "RUMBLE",           "SETAI",              "SETFLICRATE",
        "SETFLOOROFPHYS",    "SETPITCH",          "SETREFERENT",      "SETSOUNDCACHE",      "SETVELOCITY",
        "SETVOLUME",         "SET_PTR_MOVEMENT",  "SET_PTR_PRESS_TIME", "SNAPTOPOSE",       "SPARWITHPLAYER",
        "STARTFLIC",         "STOPALLSOUNDS",     "STOPAMBIENT",      "STOPFLIC",           "STOPMOTION",
        "STOPSOUND",         "STOPVELOCITY",      "TELEPORTALLONPHYS", "THAW",              "THROWCURITEM",
        "TURN",              "TURNTOENEMY",       "UNMENU",
    };
    return names;
}

const NameSet& World::modelledFuncs() {
    // The set is const once initialised, so the lambda merges both sources into a local set first
    // and runs a single time.
    static const NameSet names = [] {
        NameSet all{
            "2DDISTFROMCOORDS", "2DDISTFROMITEM",   "AMBIENT",            "AMINEXTENT",          "AMINTRIGGER",
            "ANGLEFROMENEMY",   "ATTACKRADIUS",     "COMPASS",            "COORDX",              "COORDY",
            "COORDZ",           "COUNTBITS",        "CREDITSSTATE",       "DISTFROMENEMY",       "DISTFROMEXTENT",
            "DISTFROMITEM",     "DISTFROMTRIGGER",  "FADE",               "FINDNEXTFIGURE",      "FIRE",
            "GETCAMERAAMBIENT", "GETOPTDATA",       "GETROOMAMBIENT",     "GETSOUNDHANDLE",      "HEADING",
            "ISAION",           "ISCARRYING",       "ISCARRYINGANYTHING", "ISCURRENTCAMERA",     "ISGRAVITYON",
            "ISHANDLEPLAYING",  "ISHIDDEN",         "ISINCOMBATMODE",     "ISINVULNERABLE",      "ISKEYBOARDCAPTURED",
            "ISKEYPRESSED",     "ISLEVEL",          "ISMONITORRUNNING",   "ISMYFORM",            "ISMYMOTION",
            "ISPLAYERSMOTION",  "ISSOUNDPLAYING",   "MAKEMISSILE",        "MINORSUBTITLE",       "MODIFYPITCHOVERTIME",
            "MODIFYVOLUMEOVERTIME", "MOTIONEXISTS", "PLAYFLIC",           "RANDOM",              "RUNFLIC",
            "SETCURRENTFIGURE", "SETCURRENTITEM",   "SOUND",              "SUBTITLE",            "VELOCITYX",
            "VELOCITYY",        "VELOCITYZ",        "WASALTPRESSED",
        };
        // This call builds the waypoint set first if nobody has asked for it yet. The dependency
        // must stay one-way: calling back into modelledFuncs from there would re-enter this
        // static's initialisation, which is undefined behaviour.
        all.insert(waypointFuncs().begin(), waypointFuncs().end());
        return all;
    }();
    return names;
}

// advance consults this set for the player's figure under manual control. When a listed motion
// wraps to frame 0, the first frame's root offset still moves the figure; an unlisted, non-turning
// motion without a GO order or running AI adds nothing on that step.
const NameSet& World::manualMoves() {
    static const NameSet names = [] {
        NameSet all;
        for (char digit = '1'; digit <= '9'; ++digit) {
            // Gives ATK_M1 to ATK_M9 without ATK_M5, eight names. The std::string is needed
            // because adding a char to a bare literal would offset the pointer instead of
            // appending.
            if (digit != '5') all.insert(std::string("ATK_M") + digit);
        }
        all.insert({"WALK", "RUN", "WALK_BACK", "SIDESTEP_LEFT", "SIDESTEP_RIGHT"});
        return all;
    }();
    return names;
}

}  // namespace quorvane
