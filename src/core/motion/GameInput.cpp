// GameInput's out-of-line destructor.
#include "core/motion/GameInput.h"

namespace quorvane {

GameInput::~GameInput() = default;

}  // namespace quorvane
