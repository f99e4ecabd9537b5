/*
 * Assembles the report inputs on demand from the window's form, its stored-record state, settings,
 * the clock and the image-name callback. Nothing is cached, so each call reflects the fields and
 * settings at that moment.
 */
#include "ui/records/ReportSource.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "records/Report.h"
#include "sys/WallClock.h"
#include "ui/records/RecordForm.h"

#include <QDir>

namespace ui {

WindowReportSource::WindowReportSource(const RecordForm& form, const records::StoredRecordState& stored,
                                       const records::ReportSwitches& switches, const sys::WallClock& clock,
                                       std::function<QString()> imageName)
    : form_(form), stored_(stored), switches_(switches), clock_(clock), imageName_(std::move(imageName))
{
}

records::MeasureRecord WindowReportSource::reportRecord() const
{
    return form_.record();
}

records::ReportContext WindowReportSource::reportContext() const
{
    // The image folder is read from the settings at every fill, so a changed setting applies to
    // the next report.
    const QString imageDirectory = config::SettingText(config::keys::paths::ImageDirectory);
    // With no callback the live image name is empty.
    const QString imageName = imageName_ ? imageName_() : QString();
    records::ReportContext context = records::WindowReportContext(
        stored_, clock_.now(), records::LivePicturePaths(imageDirectory, imageName), switches_);
    // These three fields are set after WindowReportContext and replace what it put there.
    context.unitName = records::StationUnitName();
    context.pictureBase = QDir::currentPath();
    context.cargoBoxHeight = form_.cargoBoxHeight();
    return context;
}

} // namespace ui
