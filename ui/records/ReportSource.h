#pragma once

#include "records/ReportFill.h"
#include "records/StoredRecord.h"

#include <QString>

#include <functional>

namespace sys {
class WallClock;
}

namespace ui {

class RecordForm;

// Where the report's inputs come from when it is filled: the record on screen and the rest of the
// report's values, read afresh at every preview and print.
class ReportSource
{
public:
    virtual ~ReportSource() = default;
    virtual records::MeasureRecord reportRecord() const = 0;
    virtual records::ReportContext reportContext() const = 0;
};

// The main window as report source: its fields; its stored record (time and pictures) while one is
// shown, else the current time and the live pictures of the image folder ([Paths] ImageDirectory) with
// the engine's last image name; the station's name from the station row; the measuring switches read
// when the window was built. Picture paths are taken from the working directory.
class WindowReportSource final : public ReportSource
{
public:
    WindowReportSource(const RecordForm& form, const records::StoredRecordState& stored,
                       const records::ReportSwitches& switches, const sys::WallClock& clock,
                       std::function<QString()> imageName);

    records::MeasureRecord reportRecord() const override;
    records::ReportContext reportContext() const override;

private:
    const RecordForm& form_;
    const records::StoredRecordState& stored_;
    records::ReportSwitches switches_;
    const sys::WallClock& clock_;
    std::function<QString()> imageName_;
};

} // namespace ui
