/*
 * Keeps the scanner's name and its Qt parent; starting and stopping are left to subclasses.
 */
#include "drivers/frontsensors/AbstractSickSensor.h"

#include <utility>

namespace pacpus {

AbstractSickSensor::AbstractSickSensor(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name))
{
}

AbstractSickSensor::~AbstractSickSensor() = default;

} // namespace pacpus
