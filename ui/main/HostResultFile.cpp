/*
 * Turns an outline result into the result file for the control host. The thirteen values are
 * copied into remote::ResultFields, and remote::WriteResultFile writes them into the folder that
 * the FolderSource returns at that moment.
 */
#include "ui/main/HostResultFile.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "remote/ResultFile.h"
#include "ui/main/Log.h"

namespace ui {

// The default source re-reads the setting on each call, so a changed command folder applies from
// the next write on.
HostResultFile::HostResultFile()
    : HostResultFile([] { return config::SettingText(config::keys::user::CommandNetFilePath); })
{
}

HostResultFile::HostResultFile(FolderSource commandFolder) : commandFolder_(std::move(commandFolder)) {}

// The four measured axle distances map by index, 0 to 3, onto axisDis1 to axisDis4.
bool HostResultFile::write(const workflow::OutlineResult& r)
{
    remote::ResultFields fields;
    fields.length = r.measuredLength;
    fields.width = r.measuredWidth;
    fields.height = r.measuredHeight;
    fields.standardLength = r.standardLength;
    fields.standardWidth = r.standardWidth;
    fields.standardHeight = r.standardHeight;
    fields.lengthVerdict = r.lengthVerdict;
    fields.widthVerdict = r.widthVerdict;
    fields.heightVerdict = r.heightVerdict;
    fields.axisDis1 = r.measuredAxisDis[0];
    fields.axisDis2 = r.measuredAxisDis[1];
    fields.axisDis3 = r.measuredAxisDis[2];
    fields.axisDis4 = r.measuredAxisDis[3];
    const remote::ResultFileWrite written = remote::WriteResultFile(commandFolder_(), fields);
    // Only failures are logged. The return value lets the caller tell the operator.
    if (!written.written)
        qCWarning(lcWindow).noquote() << "the result file" << written.path
                                      << "for the control host cannot be written:" << written.error;
    return written.written;
}

} // namespace ui
