// MotionPart: how long one motion frame lasts. The tick adds 512 to a figure's phase and plays
// a frame for every duration the phase holds. The duration is the figure's speed times
// the motion's frame time, worked out once per started motion: other figures play
// slower at difficulty 0 and faster above it; the player's repeated combo attacks grow
// longer with each repeat while the combo holds (the same attack again, or an ATK_F9
// motion within 45 half ticks of its start).
#include <string_view>

#include "core/text/Text.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

// Half ticks before a started combo timer lets the combo lapse.
constexpr int64_t comboWindow = 45;

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Heavy and flurry attacks build a combo; a few of them never do.
bool comboAttack(std::string_view motion) {
    if (!startsWith(motion, "ATK_H") && !startsWith(motion, "ATK_F")) return false;
    return !startsWith(motion, "ATK_F2") && !startsWith(motion, "ATK_SHO") && !startsWith(motion, "ATK_F9");
}

void resetCombo(Figure& figure, int64_t& timer) {
    figure.comboName.clear();
    figure.comboCount = 0;
    timer = 0;
}

}  // namespace

int64_t MotionPart::motionDuration(Figure& figure) {
    if (figure.duration && figure.durId == figure.motId) return *figure.duration;
    const int64_t frameTime = figure.motionInfo ? figure.motionInfo->frameTime : 0;
    const int64_t base = wrapMul(figure.speed, frameTime);
    int64_t difficulty = 0;
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        const auto found = machine->globals.find("_difficulty_level");
        if (found != machine->globals.end() && found->second.isInt()) difficulty = found->second.asInt();
    }
    int64_t duration = base;
    const bool isPlayer = world.playerName() && figure.name == *world.playerName();
    if (!isPlayer) {
        duration = difficulty == 0 ? wrapAdd(base, 128) : wrapAdd(base, wrapMul(-64, difficulty));
    } else {
        const int64_t now = wrapMul(2, world.logTime());
        if (comboTimer != 0 && wrapSub(now, comboTimer) > comboWindow) resetCombo(figure, comboTimer);
        const std::string motion = figure.motion ? pyUpper(*figure.motion) : std::string();
        if (!comboAttack(motion)) {
            if (startsWith(motion, "ATK_F9")) {
                if (comboTimer == 0) comboTimer = now;
            } else {
                resetCombo(figure, comboTimer);
            }
        } else {
            if (motion == figure.comboName) {
                figure.comboCount = (figure.comboCount + 1) & 0xFF;
                // The DOS engine's 16-bit product.
                const auto bonus = int16_t(uint16_t(uint64_t(wrapMul(wrapMul(difficulty, 16), figure.comboCount * 64))));
                duration = wrapAdd(base, bonus);
            } else {
                figure.comboCount = 0;
            }
            figure.comboName = motion;
            comboTimer = 0;
        }
    }
    figure.duration = duration;
    figure.durId = figure.motId;
    return duration;
}

}  // namespace quorvane
