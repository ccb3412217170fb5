// World: the options dialog's credits page. While the credits scroll the world draws
// the picture it would show without the dialog and the credits lines over it; the
// dialog's screen itself stays hidden on that page.
#include "core/world/World.h"

namespace quorvane {

void World::drawCredits(Options& dialog, Framebuffer& into) { dialog.drawCredits(into); }

}  // namespace quorvane
