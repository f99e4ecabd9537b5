#pragma once

// What a side scanner's acquisition thread does to the engine's passage: the narrow way in by which
// the drivers reach the engine (Kestran implements it).
namespace engine {

class SideScannerDevice;

// Every operation is called on a side scanner's acquisition thread with the passage lock held
// (engine/Kestran.h has the live cycle).
class Passage
{
public:
    // Each object-in history keeps the last window - 1 scans of its side.
    static constexpr int kPassageWindow = 30;

    virtual ~Passage() = default;

    // Feeds the scanner's object flag into its side's history and moves the vehicle-in state;
    // returns whether a vehicle is in the gate.
    virtual bool UpdatePassage(SideScannerDevice& scanner, int window) = 0;
    // Copies the scanner's current profile into the engine's list of that side.
    virtual void AppendCurrentProfile(bool isLeft) = 0;
    // The scanner's link is gone: its side no longer holds the passage, which has failed. Returns
    // whether a vehicle is still in the gate.
    virtual bool SideLinkLost(SideScannerDevice& scanner) = 0;
    // Evaluates the pass on the falling edge of the vehicle-in state; does nothing otherwise.
    virtual bool ProcessPass() = 0;
    virtual bool VehicleWasIn() const = 0;
};

} // namespace engine
