#include "ui/records/RecordBrowser.h"

#include "ui/records/RecordForm.h"
#include "workflow/Session.h"

namespace ui {

RecordBrowser::RecordBrowser(RecordForm& form, records::StoredRecordState& stored,
                             const workflow::Session& session, StoredPassView* passView, QObject* parent)
    : QObject(parent), form_(form), stored_(stored), session_(session), passView_(passView)
{
}

bool RecordBrowser::QuerySelect(const QString& key)
{
    return load(records::BrowseStep::Select, key);
}

bool RecordBrowser::goback()
{
    return load(records::BrowseStep::Previous, form_.serialNumber());
}

bool RecordBrowser::gonext()
{
    return load(records::BrowseStep::Next, form_.serialNumber());
}

bool RecordBrowser::load(records::BrowseStep step, const QString& key)
{
    const records::BrowseResult result = records::LoadRecord(step, key);
    if (!result.ok || !result.record)
        return false;
    const records::MeasureRecord& record = *result.record;

    // Only a loaded row becomes the stored record: otherwise the report would print the time and the
    // pictures of whatever the window showed before.
    stored_ = records::StoredStateOf(record);
    form_.lockInputs(session_.platformConnected);
    form_.showRecord(record);
    form_.showPictures(stored_.storedImagePaths[0], stored_.storedImagePaths[1]);

    if (passView_ && form_.threeDEnabled()) {
        // A pass that is gone must not leave another vehicle's points on screen.
        if (passReader_.read(records::StoredPassFile(record)))
            passView_->showPass(passReader_.left(), passReader_.right());
        else
            passView_->clearPass();
    }
    emit recordLoaded(record.id);
    return true;
}

} // namespace ui
