#pragma once

#include "records/RecordQuery.h"
#include "records/StoredRecord.h"
#include "ui/records/StoredPass.h"

#include <QObject>
#include <QString>

namespace workflow {
struct Session;
}

namespace ui {

class RecordForm;

// Loads saved records into the main window: the query table's selected row, or the record before or
// after the one on screen by serial number. A loaded row fills the window's fields, becomes the window's
// stored record (flag, time, pictures; the report prints them), locks the vehicle-data inputs, shows
// the two camera pictures and, with the 3D switch set, the stored pass. When no row is found, or the
// statement fails, nothing changes (a failure is logged).
//
// User-interface thread only; the database calls are local SQLite statements on one indexed key.
class RecordBrowser : public QObject
{
    Q_OBJECT
public:
    // `stored` is the window's stored-record state; `passView` may be null (no 3D view).
    RecordBrowser(RecordForm& form, records::StoredRecordState& stored, const workflow::Session& session,
                  StoredPassView* passView, QObject* parent = nullptr);

public slots:
    // The record with this serial number; the newest when the key is empty. Whether a row was loaded.
    bool QuerySelect(const QString& key);
    // The record before / after the one in le_Serialnumber (by the text order of serial numbers); from an
    // empty serial field the newest / the oldest.
    bool goback();
    bool gonext();

signals:
    void recordLoaded(const QString& serialNumber);

private:
    bool load(records::BrowseStep step, const QString& key);

    RecordForm& form_;
    records::StoredRecordState& stored_;
    const workflow::Session& session_;
    StoredPassView* passView_;
    StoredPassReader passReader_;
};

} // namespace ui
