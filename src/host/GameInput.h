// GameInput: the game's input surface that the host drives. World adopts it, so the
// interface itself is declared in the core (core/motion); the host includes it here.
#pragma once

#include "core/motion/GameInput.h"
