// The sound output's state machine; see SoundOutput.h for its states.
#include "host/SoundOutput.h"

#include <cstdio>

namespace quorvane {

SoundOutput::SoundOutput(std::shared_ptr<MIDISynth> synth, std::shared_ptr<HostLog> log, const DeviceFactory& makeDevice)
    : log_(log), scheduler_(std::move(synth), std::move(log)), device_(makeDevice(scheduler_)) {
    device_->setVolume(1.0f);
}

void SoundOutput::setMuted(bool muted) {
    muted_ = muted;
    device_->setVolume(muted ? 0.0f : 1.0f);
}

void SoundOutput::newGame(const GameFolder& game, int musicLevel, std::optional<MusicArrangement> device,
                          World& world) {
    scheduler_.newGame(game, musicLevel, device, &world);
    wanted_ = true;
    resume();
}

void SoundOutput::setMusicDevice(std::optional<MusicArrangement> device, World* world) {
    scheduler_.setMusicDevice(device, world);
}

void SoundOutput::sync(World& world) {
    scheduler_.sync(world);
    // The taps record from the game's first tick: what the device played before it
    // was silence, and a window slow to draw its first picture would otherwise push the
    // game's sound past the end of a short recording.
    if (!tapsStarted_) {
        tapsStarted_ = true;
        device_->startTaps();
    }
}

void SoundOutput::resume() {
    if (!wanted_ || device_->running()) return;
    std::string error;
    if (device_->start(error)) {
        startFailure_.reset();
        char line[96];
        std::snprintf(line, sizeof line, "engine running %d output %f Hz", int(device_->running()),
                      device_->outputRate());
        // The first start, and a start at another rate, are what a bug report needs; the
        // device resumes after every pause (each use of the options dialog), which is
        // routine.
        if (!log_) return;
        if (device_->outputRate() != loggedRate_) {
            loggedRate_ = device_->outputRate();
            log_->info("audio", line);
        } else {
            log_->debug("audio", line);
        }
    } else {
        startFailure_ = error.empty() ? std::string("the device did not start") : error;
        if (log_) log_->error("audio", "engine start failed: " + error);
    }
}

void SoundOutput::deviceChanged() { resume(); }

void SoundOutput::setPaused(bool paused) {
    if (wanted_ == !paused) return;
    wanted_ = !paused;
    if (!paused) {
        resume();
        return;
    }
    device_->pause();
    if (log_) log_->debug("audio", "engine paused");
}

void SoundOutput::stop() {
    scheduler_.stop();
    wanted_ = false;
    device_->stop();
    if (log_) log_->debug("audio", "engine stopped");
}

}  // namespace quorvane
