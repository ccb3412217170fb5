// PicturePart: the scripts' own keyboard. A script may capture the keyboard and name a
// block, the key hook; from then on each key press arrives as a raw key event (World's
// input entry point `keyEvent`, kept here beside the capture it serves), is
// remembered in `keysCaptured` and starts the hook with the scan code and modifier word,
// ending the hook still busy with the previous key. Scripts also inject presses with
// ADDKEY: they wait in the show's key queue and are delivered on the next tick through
// the same raw entry, with the recorder's depth raised so that the recording, which
// replays the script that queued them, does not hold them twice.
#include <algorithm>

#include "core/text/Text.h"
#include "core/picture/PicturePart.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

constexpr int64_t altBits = 0xC0;
constexpr int64_t escapeScan = 1;
constexpr int64_t saveScan = 31;

// Raises the recorder's depth for the rest of a call (when there is a recorder).
class Nested {
public:
    explicit Nested(std::shared_ptr<SessionRecorder> recorder) : recorder_(std::move(recorder)) {
        if (recorder_) ++recorder_->depth;
    }
    ~Nested() {
        if (recorder_) --recorder_->depth;
    }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

private:
    std::shared_ptr<SessionRecorder> recorder_;
};

// The first text of the arguments, list arguments read as their elements.
std::optional<std::string> firstWord(const std::vector<ScriptValue>& args) {
    for (const ScriptValue& arg : args) {
        if (arg.isStr()) return arg.asStr();
        if (arg.isList()) {
            for (const ScriptValue& item : arg.asList()) {
                if (item.isStr()) return item.asStr();
            }
        }
    }
    return std::nullopt;
}

}  // namespace

void PicturePart::cmdCaptureKeyboard(ScriptProcess& process, const std::vector<ScriptValue>& args) {
    if (world.keyboardCaptured()) {
        world.warn("CAPTUREKEYBOARD: the keyboard is already captured (error 0xd1)");
        return;
    }
    world.setKeyboardCaptured(true);
    show.keyHook.reset();
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (const std::optional<std::string> word = firstWord(args); word && machine) {
        const std::string hook = pyUpper(*word);
        // A hook the scripts lack is dropped without a word; the keys are still captured.
        if (machine->blocks.count(hook) != 0) show.keyHook = hook;
    }
    show.keyHookOwner = process.owner;
}

void PicturePart::cmdReleaseKeyboard() {
    world.setKeyboardCaptured(false);
    show.keyHook.reset();
    if (show.keyHookProc) {
        if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) machine->finish(*show.keyHookProc);
    }
    show.keyHookProc.reset();
}

void PicturePart::queueScriptKey(const std::vector<int64_t>& numbers) {
    const int64_t scan = numbers.empty() ? 0 : (numbers[0] & 0xFF);
    int64_t mods = 0;
    for (size_t i = 1; i < numbers.size() && i <= 5; ++i) mods |= numbers[i] & 0xFF;
    show.keyQueue.push_back(QueuedKey{scan, mods});
}

void PicturePart::drainKeys() {
    std::vector<QueuedKey> queued;
    queued.swap(show.keyQueue);
    const Nested nested(world.recorder);
    for (const QueuedKey& key : queued) world.keyEvent(key.scan, key.mods);
}

void World::keyEvent(int64_t scan, int64_t mods) {
    if (scan == 0) return;
    if (recorder && recorder->depth == 0) {
        recorder->write(SessionRecorder::Line{frames, "keyEvent", std::vector<int64_t>{scan, mods}, std::nullopt});
    }
    const Nested nested(recorder);
    if (keyboardCaptured_) {
        if (std::find(keysCaptured.begin(), keysCaptured.end(), scan) == keysCaptured.end()) keysCaptured.push_back(scan);
        picture.runKeyHook(scan, mods);
        // The save key still reaches play, where a captured keyboard refuses it.
        if (scan == saveScan && (mods & altBits) == 0 && !picture.show.flic) {
            keyDown(saveScan, mods);
            keyUp(saveScan, std::nullopt);
        }
        return;
    }
    if (scan == escapeScan) {
        if (options_ && !options_->closed) {
            optionKey("ESCAPE");
            return;
        }
        if (monitor_) {
            monitorKey("ESCAPE");
            return;
        }
    }
    keyDown(scan, mods);
    keyUp(scan, std::nullopt);
}

void PicturePart::runKeyHook(int64_t scan, int64_t mods) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || !show.keyHook) return;
    // A new key ends the hook still busy with the previous one.
    if (show.keyHookProc && !show.keyHookProc->done) machine->finish(*show.keyHookProc);
    ScriptContext context;
    context.curFig = world.playerName();
    context.owner = show.keyHookOwner;
    show.keyHookProc = machine->spawn(*show.keyHook, {ScriptValue(scan), ScriptValue(mods), ScriptValue(int64_t(0))},
                                      context, true, show.keyHookOwner);
}

}  // namespace quorvane
