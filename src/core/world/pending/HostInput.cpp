// Waiting for the host's input router: the small part of GameInput.
#include "core/world/pending/HostInput.h"

namespace quorvane {

GameInput::~GameInput() = default;

}  // namespace quorvane
