#pragma once

#include "records/StoredRecord.h"
#include "ui/records/RecordBrowser.h"
#include "ui/records/RecordForm.h"
#include "ui/records/ReportSource.h"
#include "ui/records/StoredPass.h"

#include <QString>

#include <functional>

namespace ui {

class NoFramMain;

// The window's 3D area as record browsing fills it. The point view is looked up through the window at
// each call, so the adapter follows whatever view the window holds; an area without a point view is
// left alone.
class WindowPassView final : public StoredPassView
{
public:
    explicit WindowPassView(const NoFramMain& window) : window_(window) {}

    void showPass(const engine::ProfileList& left, const engine::ProfileList& right) override;
    void clearPass() override;

private:
    const NoFramMain& window_;
};

// What the window shows, prints and browses stored records with: its fields as the record code reads
// and fills them, the 3D area, the browser and the report's source. Made before the pages that use it;
// it reads the window's widgets only when it is used.
struct RecordViews
{
    // `stored`: the record on screen; `imageName`: the result views' name of the result on screen.
    RecordViews(NoFramMain& window, records::StoredRecordState& stored, std::function<QString()> imageName);

    RecordForm form;
    WindowPassView passView;
    RecordBrowser browser;
    WindowReportSource source;
};

} // namespace ui
