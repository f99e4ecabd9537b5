/*
 * Creates the two side scanners and the front scanner, gives each side its own profile lock plus
 * the shared passage lock, and applies the same waits to all three.
 */
#include "drivers/scanners/LaneDevices.h"

namespace scanners {

LaneDevices MakeLaneDevices(engine::PassageLocks& locks, const ScannerWaits& waits)
{
    LaneDevices lane;
    auto left = std::make_unique<ROD4Scanner>(true);
    auto right = std::make_unique<ROD4Scanner>(false);
    auto front = std::make_unique<ROD4ScannerFront>();
    left->setLocks(&locks.leftProfile, &locks.passage);
    right->setLocks(&locks.rightProfile, &locks.passage);
    for (ROD4Scanner* side : {left.get(), right.get()})
        side->setWaits(waits);
    front->setWaits(waits);
    // Pointers are taken before the move; moving a unique_ptr keeps the object's address, so they
    // stay valid.
    lane.left = left.get();
    lane.right = right.get();
    lane.front = front.get();
    lane.devices.left = std::move(left);
    lane.devices.right = std::move(right);
    lane.devices.front = std::move(front);
    return lane;
}

} // namespace scanners
