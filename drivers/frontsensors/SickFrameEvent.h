#pragma once

#include "drivers/frontsensors/SickCodec.h"

#include <QEvent>

#include <utility>

namespace pacpus {

// Carries the bytes of one socket read to the sensor through the event queue, so that telegrams
// are handled after the socket's notification has returned.
class SickFrameEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 522);

    explicit SickFrameEvent(SickRawBlock rawBlock) : QEvent(kType), block(std::move(rawBlock)) {}

    SickRawBlock block;
};

} // namespace pacpus
