// The fixed vocabulary of the game's tokenised scripts: the statement byte codes and
// the built-in function ids, the byte classes the script readers share, and the rule
// that packs a name's number into the two high bytes of a name token.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvane {

struct StatementToken {
    int byte;
    std::string_view name;
};

struct FunctionToken {
    int id;
    std::string_view name;
};

namespace ScriptTokens {

// Every statement keyword of a tokenised script stands as one byte. The codes are
// 14 to 31, 33, 65 to 90, 97 to 122 and 129 to 202; the letters among them count as
// statements only where a statement is expected (the start of a line, after "THEN ").
inline constexpr std::array<StatementToken, 145> statements{{
    {14, "SUSPENDWHILE"}, {15, "KILLPROCESS"}, {16, "MON_SETPTR"}, {17, "MON_SETPTRFRAME"},
    {18, "MON_SETFRAME"}, {19, "MON_JUMP"}, {20, "MON_DEFINEVIEWPORT"}, {21, "MON_STOP"},
    {22, "MON_DEFINETEXT"}, {23, "MON_DEFINEBUTTON"}, {24, "MON_START"}, {25, "STOPAMBIENT"},
    {26, "STOPSOUND"}, {27, "REPLACESOUND"}, {28, "SETVOLUME"}, {29, "ADDTOPITCH"},
    {30, "SETPITCH"}, {31, "ADDVIEWINGCAMS"}, {33, "DEBUG"}, {65, "AI"},
    {66, "BANKINSFX"}, {67, "CAMERA"}, {68, "DAMAGE"}, {69, "ELSE"},
    {70, "CREATEFIGURE"}, {71, "GO"}, {72, "FORCERELOAD"}, {73, "IF"},
    {74, "JUMP"}, {75, "KILL"}, {76, "LOOP"}, {77, "MOTION"},
    {78, "SWITCH"}, {79, "MUSIC"}, {80, "LOCALVAR"}, {81, "CAPTION"},
    {82, "LEAP"}, {83, "LOADLEVEL"}, {84, "TURN"}, {85, "CASE"},
    {86, "DEFAULT"}, {87, "WAIT"}, {88, "BREAK"}, {89, "DEFINEVIEWINGCAMS"},
    {90, "GRAVITY"}, {97, "SETFLAG"}, {98, "CLEARFLAG"}, {99, "TOGGLEFLAG"},
    {100, "STOPALLSOUNDS"}, {101, "CREATEITEM"}, {102, "PLACEITEM"}, {103, "MON_MAKEINVENTORY"},
    {104, "MON_SETITEM"}, {105, "ADDLOGENTRY"}, {106, "MON_DEFINELIST"}, {107, "MON_SCROLLLIST"},
    {108, "EXPLODE"}, {109, "MON_HIDEALL"}, {110, "INDIVIDUALIZE"}, {111, "STOPMOTION"},
    {112, "TURNTOENEMY"}, {113, "SNAPTOPOSE"}, {114, "BOUNCINESS"}, {115, "MON_SETSCALE"},
    {116, "CAMERAFOLLOW"}, {117, "COLLISIONS"}, {118, "ANIMATE"}, {119, "APPLY"},
    {120, "RUNEDITORTOOL"}, {121, "PLANTFEET"}, {122, "RESTARTGAME"}, {129, "SETREFERENT"},
    {130, "RETURN"}, {131, "SUSPEND"}, {132, "REVERTSOUND"}, {133, "MON_CODE"},
    {134, "SET_PTR_MOVEMENT"}, {135, "SET_PTR_PRESS_TIME"}, {136, "MON_DEFINETEXTAREA"}, {137, "REMOVELOGENTRY"},
    {138, "COMBATMODE"}, {139, "DEFINEENEMY"}, {140, "ADDKEY"}, {141, "RUMBLE"},
    {142, "LIMB"}, {143, "MON_ENABLEINPUT"}, {144, "FREEHAND"}, {145, "CAPTUREKEYBOARD"},
    {146, "RELEASEKEYBOARD"}, {147, "BLUR"}, {148, "SETAI"}, {149, "RESETREALTIME"},
    {150, "SETFIGUREBYINDEX"}, {151, "CHANGEMYFORM"}, {152, "SUSPENDPROCESS"}, {153, "RESUMEPROCESS"},
    {154, "CHANGEPALETTE"}, {155, "ROTATEPALETTE"}, {156, "FACE"}, {157, "ADDAVOIDANCEPOINT"},
    {158, "REMOVEAVOIDANCEPOINT"}, {159, "CAMERAAUTOACTIVATE"}, {160, "MON_SET_TAB_STOPS"}, {161, "INT3"},
    {162, "LINKMETOCAMERAS"}, {163, "MAKEFLATOBJECT"}, {164, "STOPVELOCITY"}, {165, "CONTROL"},
    {166, "FLOATATHEIGHT"}, {167, "SETFLOOROFPHYS"}, {168, "CONTROLALLINTRIG"}, {169, "RELEASEALLINTRIG"},
    {170, "TELEPORTALLINTRIG"}, {171, "FINDFIRSTFIGURE"}, {172, "TELEPORTALLONPHYS"}, {173, "REMOVEENTRY"},
    {174, "ADDENTRY"}, {175, "SETVELOCITY"}, {176, "GRABCRITTER"}, {177, "STARTFLIC"},
    {178, "JUMPON"}, {179, "STOPFLIC"}, {180, "KILLCURITEM"}, {181, "RELEASEFROMLIMB"},
    {182, "THROWCURITEM"}, {183, "SETFLICRATE"}, {184, "BANKOUTSFX"}, {185, "FINDFIRSTITEM"},
    {186, "INVULNERABLE"}, {187, "FREEZE"}, {188, "THAW"}, {189, "SETOPTDATA"},
    {190, "MENU"}, {191, "UNMENU"}, {192, "EXIT"}, {193, "CONFRONTENEMY"},
    {194, "SPARWITHPLAYER"}, {195, "FLICLOOP"}, {196, "MON_SETPTRPOS"}, {197, "DEBUGINFO"},
    {198, "MON_SIMULATE"}, {199, "SETSOUNDCACHE"}, {200, "REVERTSOUNDCACHE"}, {201, "INCVIRTUALSECONDS"},
    {202, "MON_DESTROYOPTIONS"},
}};

// Built-in functions, written in a script as "@" and the id in two high bytes.
inline constexpr std::array<FunctionToken, 80> functions{{
    {1, "COORDX"}, {2, "COORDY"}, {3, "COORDZ"}, {4, "COMPASS"},
    {5, "RANDOM"}, {6, "SOUND"}, {7, "AMBIENT"}, {8, "GETROOMAMBIENT"},
    {9, "GETCAMERAAMBIENT"}, {10, "MODIFYVAREVERYNTH"}, {11, "MODIFYPITCHOVERTIME"}, {12, "MODIFYVOLUMEOVERTIME"},
    {13, "PROCESS"}, {14, "ISCURRENTCAMERA"}, {15, "GETFLAG"}, {16, "GETDATA"},
    {17, "ISCARRYING"}, {18, "ISCARRYINGANYTHING"}, {19, "ISMYMOTION"}, {20, "ISPLAYERSMOTION"},
    {21, "DISTFROMENEMY"}, {22, "ISHANDLEPLAYING"}, {23, "ISSOUNDPLAYING"}, {24, "GETSOUNDHANDLE"},
    {25, "ANGLEFROMENEMY"}, {26, "SETCURRENTITEM"}, {27, "SETCURRENTFIGURE"}, {28, "FADE"},
    {29, "CALL"}, {30, "MON_LISTGETINDEX"}, {31, "ISINCOMBATMODE"}, {32, "DISTFROMTRIGGER"},
    {33, "AMINTRIGGER"}, {34, "ISPROCESSVALID"}, {35, "ISMONITORRUNNING"}, {36, "ISKEYPRESSED"},
    {37, "WASALTPRESSED"}, {38, "WASSHIFTPRESSED"}, {39, "WASCONTROLPRESSED"}, {40, "ANGLEFROMTRIGGER"},
    {41, "ISMYFORM"}, {42, "GETFIGUREINDEX"}, {43, "MOTIONEXISTS"}, {44, "DISTFROMEXTENT"},
    {45, "AMINEXTENT"}, {46, "ANGLEFROMEXTENT"}, {47, "COUNTBITS"}, {48, "MON_INVITEMFRAME"},
    {49, "DISTFROMWAYPOINT"}, {50, "AMINWAYPOINT"}, {51, "ANGLEFROMWAYPOINT"}, {52, "ATTACKRADIUS"},
    {53, "PLAYFLIC"}, {54, "FIRE"}, {55, "HEADING"}, {56, "CHANNELOPEN"},
    {57, "MAKEMISSILE"}, {58, "SUBTITLE"}, {59, "2DDISTFROMWAYPOINT"}, {60, "2DDISTFROMTRIGGER"},
    {61, "2DDISTFROMEXTENT"}, {62, "ISAION"}, {63, "ISKEYBOARDCAPTURED"}, {64, "2DDISTFROMITEM"},
    {65, "DISTFROMITEM"}, {66, "VELOCITYX"}, {67, "VELOCITYY"}, {68, "VELOCITYZ"},
    {69, "DISTFROMCOORDS"}, {70, "2DDISTFROMCOORDS"}, {71, "ISGRAVITYON"}, {72, "ISHIDDEN"},
    {73, "FINDNEXTFIGURE"}, {74, "FINDNEXTITEM"}, {75, "RUNFLIC"}, {76, "GETOPTDATA"},
    {77, "MINORSUBTITLE"}, {78, "ISLEVEL"}, {79, "ISINVULNERABLE"}, {80, "CREDITSSTATE"},
}};

// The number a name token carries in its two high bytes: (h1 AND 127) x 64 + (h2 AND
// 63), so 0 to 8191; bit 6 of the second byte plays no part.
constexpr int tokenValue(uint8_t h1, uint8_t h2) { return (h1 & 127) * 64 + (h2 & 63); }

// Byte classes of script text (Latin-1). Whitespace is what Python's str.isspace()
// accepts: 9 to 13, 28 to 32, 133 and 160.
constexpr bool isWhitespace(uint8_t b) { return (b >= 9 && b <= 13) || (b >= 28 && b <= 32) || b == 133 || b == 160; }
// The bytes that end a line for str.splitlines(): 10 to 13, 28 to 30 and 133 (not 31).
constexpr bool isLineBreak(uint8_t b) { return (b >= 10 && b <= 13) || (b >= 28 && b <= 30) || b == 133; }
constexpr bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }
constexpr bool isAsciiLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
// ASCII letters and digits and the underscore.
constexpr bool isAsciiIdentifier(uint8_t b) { return isAsciiLetter(b) || isDigit(b) || b == '_'; }
// Python's \w for Latin-1: the ASCII identifier bytes, the Latin-1 letters and digits
// ª ² ³ µ ¹ º ¼ ½ ¾, and every byte from 192 to 255 except × and ÷.
constexpr bool isIdentifier(uint8_t b) {
    if (isAsciiIdentifier(b)) return true;
    switch (b) {
        case 170: case 178: case 179: case 181: case 185: case 186: case 188: case 189: case 190:
            return true;
        default:
            return b >= 192 && b != 215 && b != 247;
    }
}
// Bytes of 128 and more, the two bytes after a name token's prefix.
constexpr bool isHigh(uint8_t b) { return b >= 128; }

}  // namespace ScriptTokens
}  // namespace quorvane
