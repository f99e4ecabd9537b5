/*
 * Each chunk the station writes goes through the twin's own frame decoder; every decoded frame
 * becomes one JSON report for the sink. A good frame also updates the screen line it names and
 * joins the history, while a broken frame only raises the broken count. The lines, the history and
 * that count sit under mutex_ so observers on other threads can read copies, but the sink is
 * called only after the lock is released.
 */
#include "twins/LedTwin.h"

#include <QJsonArray>

#include <limits>

namespace twins {

LedTwin::LedTwin(Sink sink) : sink_(std::move(sink)) {}

LedTwin::~LedTwin()
{
    stop();
}

// Builds the report from the frame alone, so it needs no twin state; the area and the four params
// go out as JSON arrays in the order x, y, width, height and a, b, c, d.
QJsonObject LedTwin::Report(const led::ShownText& s)
{
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("led");
    o[QStringLiteral("line")] = s.line();
    o[QStringLiteral("text")] = s.text;
    o[QStringLiteral("blank")] = s.blank();
    o[QStringLiteral("area")] = QJsonArray{s.x, s.y, s.width, s.height};
    o[QStringLiteral("mode")] = s.mode;
    o[QStringLiteral("params")] = QJsonArray{s.a, s.b, s.c, s.d};
    return o;
}

double LedTwin::produce(double now)
{
    // A screen sends nothing; only what the station writes wakes the twin.
    return now + 3600;
}

void LedTwin::received(std::string_view bytes, double)
{
    for (led::Decoded& d : decoder_.Feed(bytes)) {
        QJsonObject report;
        if (d.ok) {
            report = Report(d.shown);
            std::lock_guard lock(mutex_);
            if (const int line = d.shown.line(); line > 0)
                lines_[size_t(line - 1)] = d.shown.blank() ? QString() : d.shown.text;
            shown_.push_back(std::move(d.shown));
            // The history is trimmed from the front, so at kShownKept + 1 entries the single
            // oldest is erased and the newest kShownKept remain.
            if (shown_.size() > kShownKept)
                shown_.erase(shown_.begin(), shown_.begin() + long(shown_.size() - kShownKept));
        } else {
            report[QStringLiteral("event")] = QStringLiteral("led-error");
            report[QStringLiteral("error")] = QString::fromStdString(d.error);
            std::lock_guard lock(mutex_);
            ++broken_;
        }
        // The lock taken in either branch has already ended here, so a sink that calls lines() or
        // shown() does not deadlock.
        if (sink_)
            sink_(report);
    }
}

std::array<QString, 2> LedTwin::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<led::ShownText> LedTwin::shown() const
{
    std::lock_guard lock(mutex_);
    return shown_;
}

int LedTwin::framesShown() const
{
    std::lock_guard lock(mutex_);
    return int(shown_.size());
}

int LedTwin::framesBroken() const
{
    std::lock_guard lock(mutex_);
    return broken_;
}

} // namespace twins
