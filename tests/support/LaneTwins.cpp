/*
 * Serves three simulated ROD4 scanners on loopback from one lane model. Each twin's ranges
 * callback calls fill, which copies the model, the pass clock and the sides' sight under the
 * mutex. It then writes either the model's scan at the elapsed time or the precomputed empty-lane
 * background into the beam slots. start binds all three twins to one shared port before any of
 * them streams. drive swaps in a new model and restarts the pass clock, and writeIni records the
 * port that start chose, which stays 0 until start has succeeded.
 */
#include "support/LaneTwins.h"

#include "sys/Clock.h"
#include "sys/Tcp.h"

#include <QSettings>

namespace testsupport {

LaneTwins::LaneTwins() : LaneTwins(Options{}) {}

LaneTwins::LaneTwins(Options options) : options_(std::move(options))
{
    // Backgrounds are worked out once here, so fill can serve an empty lane with no model and no
    // extra work per scan.
    leftEmpty_ = sim::SideBackground(options_.lane.left);
    rightEmpty_ = sim::SideBackground(options_.lane.right);
    frontEmpty_ = sim::FrontBackground(options_.lane.front);
}

LaneTwins::~LaneTwins()
{
    // Stops the twins before the members their ranges callbacks read through `this` are destroyed.
    stop();
}

void LaneTwins::fill(Device device, twins::Rod4Ranges& ranges) const
{
    std::shared_ptr<const sim::LaneModel> model;
    double time = 0;
    bool sees = true;
    {
        // Only the copies are taken under the lock, so the scan itself runs unlocked; the
        // shared_ptr copy keeps the model alive even if drive replaces it meanwhile.
        std::lock_guard lock(mutex_);
        model = model_;
        if (model)
            time = model->schedule().startTime + (sys::Now() - clockStart_);
        sees = device == Device::Left ? leftSees_ : device == Device::Right ? rightSees_ : true;
    }
    const sim::Lane& lane = options_.lane;
    // Beams outside the scanner's own start..start+values range stay 0.
    ranges.fill(0);
    auto put = [&ranges](int startBeam, const auto& values) {
        // Values that would land past the end of ranges are dropped rather than written out of
        // bounds.
        for (size_t i = 0; i < values.size() && startBeam + i < ranges.size(); ++i)
            ranges[startBeam + i] = uint16_t(values[i]);
    };
    switch (device) {
    case Device::Left:
        // With no model yet, or when this side must not see the vehicle, the side keeps sending
        // its empty-lane background.
        model&& sees ? put(lane.left.startBeam, model->SideScan(true, time))
                     : put(lane.left.startBeam, leftEmpty_);
        break;
    case Device::Right:
        model&& sees ? put(lane.right.startBeam, model->SideScan(false, time))
                     : put(lane.right.startBeam, rightEmpty_);
        break;
    case Device::Front:
        // The front scanner ignores the sight flags and sees any vehicle that is driving.
        model ? put(lane.front.startBeam, model->FrontScan(time)) : put(lane.front.startBeam, frontEmpty_);
        break;
    }
}

bool LaneTwins::start(std::string& error)
{
    // Each twin's callback calls fill for its own device; the callback's first argument is
    // ignored.
    auto make = [this](Device device) {
        twins::Rod4TwinOptions o;
        o.rateHz = options_.rateHz;
        o.ranges = [this, device](uint32_t, twins::Rod4Ranges& ranges) { fill(device, ranges); };
        return std::make_unique<twins::Rod4Twin>(std::move(o));
    };
    // One port for the three addresses, as the station's settings have it; another try when the
    // port is taken on one of them.
    for (int attempt = 0; attempt < 5; ++attempt) {
        left_ = make(Device::Left);
        right_ = make(Device::Right);
        front_ = make(Device::Front);
        // Port 0 lets the system pick a free port on the left address; a failure here returns at
        // once, and only right or front failures lead to another try.
        if (!left_->listenTcp("127.0.60.3", 0, error))
            return false;
        port_ = left_->port();
        // If either bind fails, the next attempt builds fresh twins, replacing these, and tries a
        // new port; after five attempts start returns false with the last error.
        if (right_->listenTcp("127.0.60.4", port_, error) && front_->listenTcp("127.0.60.5", port_, error)) {
            left_->start();
            right_->start();
            front_->start();
            return true;
        }
    }
    return false;
}

void LaneTwins::stop()
{
    // A twin is null when start never ran.
    for (auto* twin : {left_.get(), right_.get(), front_.get()})
        if (twin)
            twin->stop();
}

bool LaneTwins::writeIni(const QString& path) const
{
    // The lane's calibration is written first, and the TCP keys are then added to the same file.
    if (!sim::WriteLaneIni(path, options_.lane))
        return false;
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue("TCP/IPLeft", "127.0.60.3");
    ini.setValue("TCP/IPRight", "127.0.60.4");
    ini.setValue("TCP/IPFront", "127.0.60.5");
    // Both port keys take port_, so the file is only usable after start has bound the twins.
    ini.setValue("TCP/Port", port_);
    ini.setValue("TCP/FrontPort", port_);
    ini.setValue("Connection/Type", "TCP");
    ini.setValue("Connection/Protocol", "ASCII_POLAR");
    // sync flushes to disk, so status() reports write errors from this call.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

void LaneTwins::drive(sim::Vehicle vehicle, double speedMmPerS, bool leftSees, bool rightSees)
{
    sim::PassSchedule schedule;
    schedule.speed = speedMmPerS;
    // The model is built before the lock is taken, so a slow construction does not hold up fill.
    auto model = std::make_shared<const sim::LaneModel>(options_.lane, std::move(vehicle), schedule, 7);
    std::lock_guard lock(mutex_);
    model_ = std::move(model);
    // The pass clock restarts, and the next scans begin at the schedule's start time.
    clockStart_ = sys::Now();
    leftSees_ = leftSees;
    rightSees_ = rightSees;
}

std::shared_ptr<const sim::LaneModel> LaneTwins::model() const
{
    std::lock_guard lock(mutex_);
    return model_;
}

} // namespace testsupport
