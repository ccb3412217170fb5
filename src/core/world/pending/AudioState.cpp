// Waiting for the world's sound code: the two per-tick sound services the tick calls
// last. Until positional sound and ambient loops come, neither changes anything: no
// sound level follows the camera and no ambient loop starts (a pending ambient change
// stays pending).
#include "core/world/World.h"

namespace quorvane {

void World::refreshSoundVolumes() {}

void World::updateAmbients() {}

// Motion cues play nothing yet; the observation hook still hears them.
void World::motionCue(Figure& figure, int64_t cue) {
    if (motionCueProbe) motionCueProbe(figure, cue);
}

}  // namespace quorvane
