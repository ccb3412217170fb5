/*
 * Checks the vocabulary tables, the derived syntax sets and the byte helpers of the script
 * language against references written in other ways: typed listings, literal sets and the answers
 * of a Python process. Both forms of pairsOf reduce their input to a map from code to name, so a
 * table and a listing can be compared in one expectation whatever order their entries have. The
 * tests share no mutable state and can run in any order.
 */
#include "core/script/ScriptTokens.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "core/script/ScriptSyntax.h"
#include "support/Python.h"

namespace quorvane {
namespace {

// The vocabulary as the game's scripts use it, written out independently of the tables.
constexpr const char* statementListing = R"(
14 SUSPENDWHILE 15 KILLPROCESS 16 MON_SETPTR 17 MON_SETPTRFRAME 18 MON_SETFRAME 19 MON_JUMP
20 MON_DEFINEVIEWPORT 21 MON_STOP 22 MON_DEFINETEXT 23 MON_DEFINEBUTTON 24 MON_START 25 STOPAMBIENT
26 STOPSOUND 27 REPLACESOUND 28 SETVOLUME 29 ADDTOPITCH 30 SETPITCH 31 ADDVIEWINGCAMS 33 DEBUG
65 AI 66 BANKINSFX 67 CAMERA 68 DAMAGE 69 ELSE 70 CREATEFIGURE 71 GO 72 FORCERELOAD 73 IF 74 JUMP
75 KILL 76 LOOP 77 MOTION 78 SWITCH 79 MUSIC 80 LOCALVAR 81 CAPTION 82 LEAP 83 LOADLEVEL 84 TURN
85 CASE 86 DEFAULT 87 WAIT 88 BREAK 89 DEFINEVIEWINGCAMS 90 GRAVITY 97 SETFLAG 98 CLEARFLAG
99 TOGGLEFLAG 100 STOPALLSOUNDS 101 CREATEITEM 102 PLACEITEM 103 MON_MAKEINVENTORY 104 MON_SETITEM
105 ADDLOGENTRY 106 MON_DEFINELIST 107 MON_SCROLLLIST 108 EXPLODE 109 MON_HIDEALL 110 INDIVIDUALIZE
111 STOPMOTION 112 TURNTOENEMY 113 SNAPTOPOSE 114 BOUNCINESS 115 MON_SETSCALE 116 CAMERAFOLLOW
117 COLLISIONS 118 ANIMATE 119 APPLY 120 RUNEDITORTOOL 121 PLANTFEET 122 RESTARTGAME
129 SETREFERENT 130 RETURN 131 SUSPEND 132 REVERTSOUND 133 MON_CODE 134 SET_PTR_MOVEMENT
135 SET_PTR_PRESS_TIME 136 MON_DEFINETEXTAREA 137 REMOVELOGENTRY 138 COMBATMODE 139 DEFINEENEMY
140 ADDKEY 141 RUMBLE 142 LIMB 143 MON_ENABLEINPUT 144 FREEHAND 145 CAPTUREKEYBOARD
146 RELEASEKEYBOARD 147 BLUR 148 SETAI 149 RESETREALTIME 150 SETFIGUREBYINDEX 151 CHANGEMYFORM
152 SUSPENDPROCESS 153 RESUMEPROCESS 154 CHANGEPALETTE 155 ROTATEPALETTE 156 FACE
157 ADDAVOIDANCEPOINT 158 REMOVEAVOIDANCEPOINT 159 CAMERAAUTOACTIVATE 160 MON_SET_TAB_STOPS
161 INT3 162 LINKMETOCAMERAS 163 MAKEFLATOBJECT 164 STOPVELOCITY 165 CONTROL 166 FLOATATHEIGHT
167 SETFLOOROFPHYS 168 CONTROLALLINTRIG 169 RELEASEALLINTRIG 170 TELEPORTALLINTRIG
171 FINDFIRSTFIGURE 172 TELEPORTALLONPHYS 173 REMOVEENTRY 174 ADDENTRY 175 SETVELOCITY
176 GRABCRITTER 177 STARTFLIC 178 JUMPON 179 STOPFLIC 180 KILLCURITEM 181 RELEASEFROMLIMB
182 THROWCURITEM 183 SETFLICRATE 184 BANKOUTSFX 185 FINDFIRSTITEM 186 INVULNERABLE 187 FREEZE
188 THAW 189 SETOPTDATA 190 MENU 191 UNMENU 192 EXIT 193 CONFRONTENEMY 194 SPARWITHPLAYER
195 FLICLOOP 196 MON_SETPTRPOS 197 DEBUGINFO 198 MON_SIMULATE 199 SETSOUNDCACHE
200 REVERTSOUNDCACHE 201 INCVIRTUALSECONDS 202 MON_DESTROYOPTIONS
)";

// Function ids are a number space of their own: 14 is ISCURRENTCAMERA here and SUSPENDWHILE among
// the statements. Names that begin with a digit cause no trouble, because the blank ends the
// number first: "59 2DDISTFROMWAYPOINT" reads as 59 and then the whole word.
constexpr const char* functionListing = R"(
1 COORDX 2 COORDY 3 COORDZ 4 COMPASS 5 RANDOM 6 SOUND 7 AMBIENT 8 GETROOMAMBIENT 9 GETCAMERAAMBIENT
10 MODIFYVAREVERYNTH 11 MODIFYPITCHOVERTIME 12 MODIFYVOLUMEOVERTIME 13 PROCESS 14 ISCURRENTCAMERA
15 GETFLAG 16 GETDATA 17 ISCARRYING 18 ISCARRYINGANYTHING 19 ISMYMOTION 20 ISPLAYERSMOTION
21 DISTFROMENEMY 22 ISHANDLEPLAYING 23 ISSOUNDPLAYING 24 GETSOUNDHANDLE 25 ANGLEFROMENEMY
26 SETCURRENTITEM 27 SETCURRENTFIGURE 28 FADE 29 CALL 30 MON_LISTGETINDEX 31 ISINCOMBATMODE
32 DISTFROMTRIGGER 33 AMINTRIGGER 34 ISPROCESSVALID 35 ISMONITORRUNNING 36 ISKEYPRESSED
37 WASALTPRESSED 38 WASSHIFTPRESSED 39 WASCONTROLPRESSED 40 ANGLEFROMTRIGGER 41 ISMYFORM
42 GETFIGUREINDEX 43 MOTIONEXISTS 44 DISTFROMEXTENT 45 AMINEXTENT 46 ANGLEFROMEXTENT 47 COUNTBITS
48 MON_INVITEMFRAME 49 DISTFROMWAYPOINT 50 AMINWAYPOINT 51 ANGLEFROMWAYPOINT 52 ATTACKRADIUS
53 PLAYFLIC 54 FIRE 55 HEADING 56 CHANNELOPEN 57 MAKEMISSILE 58 SUBTITLE 59 2DDISTFROMWAYPOINT
60 2DDISTFROMTRIGGER 61 2DDISTFROMEXTENT 62 ISAION 63 ISKEYBOARDCAPTURED 64 2DDISTFROMITEM
65 DISTFROMITEM 66 VELOCITYX 67 VELOCITYY 68 VELOCITYZ 69 DISTFROMCOORDS 70 2DDISTFROMCOORDS
71 ISGRAVITYON 72 ISHIDDEN 73 FINDNEXTFIGURE 74 FINDNEXTITEM 75 RUNFLIC 76 GETOPTDATA
77 MINORSUBTITLE 78 ISLEVEL 79 ISINVULNERABLE 80 CREDITSSTATE
)";

// Reads number and word in turn until an extraction fails. A malformed entry ends the loop just as
// the end of the text does, so it shows up as a map that is too short when compared with the
// table. emplace keeps the first name of a repeated code and reports the second.
std::map<int, std::string> pairsOf(const char* listing) {
    std::map<int, std::string> pairs;
    std::istringstream in(listing);
    int code = 0;
    std::string name;
    while (in >> code >> name) EXPECT_TRUE(pairs.emplace(code, name).second) << "listing repeats " << code;
    return pairs;
}

// The map would swallow a repeated code silently, so the result of each emplace is checked. The
// key function picks the code out of a token, which lets one template serve both token types.
template <typename Table, typename Key>
std::map<int, std::string> pairsOf(const Table& table, Key key) {
    std::map<int, std::string> pairs;
    for (const auto& token : table) EXPECT_TRUE(pairs.emplace(key(token), std::string(token.name)).second) << key(token);
    return pairs;
}

TEST(ScriptTokens, StatementTableHasEveryPairAndOnlyTheUsedCodes) {
    const auto table = pairsOf(ScriptTokens::statements, [](const StatementToken& t) { return t.byte; });
    // 145 is the sum of the ranges built below: 18 codes from 14 to 31, one for 33, 26 from 65 to
    // 90, 26 from 97 to 122 and 74 from 129 to 202.
    EXPECT_EQ(ScriptTokens::statements.size(), 145u);
    EXPECT_EQ(table, pairsOf(statementListing));
    // A second check that doesn't lean on the listing: a code left out of both the table and the
    // listing would pass the comparison above but fail here.
    std::set<int> expected;
    for (int code = 14; code <= 31; ++code) expected.insert(code);
    expected.insert(33);
    for (int code = 65; code <= 90; ++code) expected.insert(code);
    for (int code = 97; code <= 122; ++code) expected.insert(code);
    for (int code = 129; code <= 202; ++code) expected.insert(code);
    std::set<int> codes;
    for (const auto& [code, name] : table) codes.insert(code);
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(ScriptSyntax::statements().size(), 145u) << "statement names must be distinct";
}

TEST(ScriptTokens, FunctionTableUsesEveryIdFromOneToEighty) {
    const auto table = pairsOf(ScriptTokens::functions, [](const FunctionToken& t) { return t.id; });
    EXPECT_EQ(ScriptTokens::functions.size(), 80u);
    EXPECT_EQ(table, pairsOf(functionListing));
    // Eighty distinct ids with 1 as the lowest and 80 as the highest leave no room for a gap.
    EXPECT_EQ(table.begin()->first, 1);
    EXPECT_EQ(table.rbegin()->first, 80);
    EXPECT_EQ(ScriptSyntax::functions().size(), 80u) << "function names must be distinct";
}

TEST(ScriptTokens, SyntaxSets) {
    const auto& tokenByte = ScriptSyntax::tokenByte();
    EXPECT_EQ(tokenByte.size(), 145u);
    EXPECT_EQ(tokenByte.at("\x0e"), "SUSPENDWHILE");
    EXPECT_EQ(tokenByte.at("!"), "DEBUG");
    EXPECT_EQ(tokenByte.at("I"), "IF");
    EXPECT_EQ(tokenByte.at("z"), "RESTARTGAME");
    EXPECT_EQ(tokenByte.at("\u0081"), "SETREFERENT");
    EXPECT_EQ(tokenByte.at("\u00ca"), "MON_DESTROYOPTIONS");
    EXPECT_FALSE(tokenByte.contains(" "));
    EXPECT_FALSE(tokenByte.contains("\u00cb"));
    EXPECT_TRUE(ScriptSyntax::functions().contains("2DDISTFROMITEM"));
    // Whole sets are compared, so an extra entry fails as surely as a lost one. Some words play
    // two roles: ELSE is reserved and also statement 69, and "=" is both a comparison and an
    // assignment, so membership alone doesn't settle what a token means.
    EXPECT_EQ(ScriptSyntax::reserved(), (std::set<std::string>{"AND", "OR", "THEN", "IN", "NOTIN", "ELSE"}));
    EXPECT_EQ(ScriptSyntax::comparisons(), (std::set<std::string>{"=", "==", "!=", "<", ">", "<=", ">=", "=<", "=>"}));
    EXPECT_EQ(ScriptSyntax::assignOps(), (std::set<std::string>{"=", "+=", "-=", "*=", "/=", "++", "--"}));
    EXPECT_EQ(ScriptSyntax::namesOnly(), (std::set<std::string>{"MOTION"}));
}

// The low seven bits of the first byte go above the low six of the second, giving 13 bits. 0x81
// 0xC2 gives 1 * 64 + 2 = 66, the same as 0x81 0x82, and the largest value is 127 * 64 + 63 =
// 8191.
TEST(ScriptTokens, TokenValueIgnoresTopBitsAndBitSixOfTheSecondByte) {
    struct Case {
        uint8_t h1, h2;
        int value;
    };
    for (const Case& c : {Case{0x80, 0x80, 0}, Case{0x80, 0xC0, 0}, Case{0x81, 0x82, 66}, Case{0x81, 0xC2, 66},
                          Case{0xFF, 0xBF, 8191}, Case{0xFF, 0xFF, 8191}, Case{0x7F, 0x3F, 8191}}) {
        EXPECT_EQ(ScriptTokens::tokenValue(c.h1, c.h2), c.value) << int(c.h1) << " " << int(c.h2);
    }
}

TEST(ScriptTokens, ByteClassesAgreeWithPython) {
    // isspace(), the \w class and the bytes at which splitlines() cuts, for all 256 bytes.
    const std::string reference = test::runPython(R"(
import re
for i in range(256):
    c = chr(i)
    print(int(c.isspace()), int(bool(re.match(r'\w', c))), int(len(('a' + c + 'b').splitlines()) == 2))
)");
    // Python prints one line of three 0 or 1 digits per byte, in byte order. It classifies chr(i),
    // so bytes from 128 up are judged as the Unicode characters of the same number; 0x85, for
    // example, counts as a line break.
    std::istringstream lines(reference);
    for (int b = 0; b < 256; ++b) {
        int space = 0, word = 0, lineBreak = 0;
        // Stops at the first missing line. Without this, a Python run that printed too little
        // would go on to compare the zeros set above.
        ASSERT_TRUE(lines >> space >> word >> lineBreak);
        EXPECT_EQ(ScriptTokens::isWhitespace(uint8_t(b)), space == 1) << b;
        EXPECT_EQ(ScriptTokens::isIdentifier(uint8_t(b)), word == 1) << b;
        EXPECT_EQ(ScriptTokens::isLineBreak(uint8_t(b)), lineBreak == 1) << b;
    }
}

}  // namespace
}  // namespace quorvane
