// World: putting an item held in a hand into its holder's inventory.
#include "core/world/World.h"

namespace quorvane {

bool World::stowItem(const Figure& figure, Item& item) {
    if (item.owner != figure.name || (item.slot != "LTHAND" && item.slot != "RTHAND")) return false;
    item.slot = "INVENTORY";
    item.pos.reset();
    return true;
}

}  // namespace quorvane
