// GameInput: the game's input surface that the host drives. World adopts it, so the
// interface itself is declared beside World in the core; the host includes it here.
#pragma once

#include "core/world/pending/HostInput.h"
