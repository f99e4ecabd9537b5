#pragma once

#include "sim/Lane.h"
#include "sim/LaneModel.h"
#include "twins/Rod4Twin.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace testsupport {

// The simulated gate on loopback: the three ROD4 twins (left 127.0.60.3, right 127.0.60.4, front
// 127.0.60.5, on one free port) streaming what the lane model's scanners see. The lane is empty
// until drive() sends a vehicle through it, timed by the clock from that moment on.
class LaneTwins
{
public:
    struct Options
    {
        sim::Lane lane = sim::DefaultLane();
        double rateHz = 25;
    };

    LaneTwins();
    explicit LaneTwins(Options options);
    ~LaneTwins();

    // Listens and starts streaming once the drivers ask for scans. False with a reason.
    bool start(std::string& error);
    void stop();
    uint16_t port() const { return port_; }
    const sim::Lane& lane() const { return options_.lane; }

    // The station's INI file for this gate: the lane's calibration (backgrounds from the detection
    // areas), the twins' addresses and the ASCII polar protocol.
    bool writeIni(const QString& path) const;

    // Drives the vehicle through the gate from now on (its front 300 mm before the side scanners'
    // plane). A side that must not see it keeps showing the empty lane.
    void drive(sim::Vehicle vehicle, double speedMmPerS, bool leftSees = true, bool rightSees = true);
    // The model of the last drive, for the vehicle's truth.
    std::shared_ptr<const sim::LaneModel> model() const;

    twins::Rod4Twin& left() { return *left_; }
    twins::Rod4Twin& right() { return *right_; }
    twins::Rod4Twin& front() { return *front_; }

private:
    enum class Device { Left, Right, Front };
    void fill(Device device, twins::Rod4Ranges& ranges) const;

    Options options_;
    std::vector<int> leftEmpty_, rightEmpty_, frontEmpty_;
    mutable std::mutex mutex_; // guards model_, clockStart_ and the sides' sight
    std::shared_ptr<const sim::LaneModel> model_;
    double clockStart_ = 0;
    bool leftSees_ = true;
    bool rightSees_ = true;
    std::unique_ptr<twins::Rod4Twin> left_, right_, front_;
    uint16_t port_ = 0;
};

} // namespace testsupport
