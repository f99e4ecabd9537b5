#pragma once

#include "records/MeasureRecord.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

namespace ui {

// The main window's vehicle and result fields, found by their object names ("le_plateNo",
// "cb_VehicleType", "widget_FrontImage", …) under the window given. Reading and filling them is all that
// report printing and record browsing need of the window. A field the window lacks is logged once and
// otherwise ignored.
//
// User-interface thread only.
class RecordForm
{
public:
    explicit RecordForm(QWidget* window);

    // A line edit's text or a combo box's current (edit) text.
    QString text(const char* objectName) const;
    // Line edits take it as their text, editable combo boxes as their edit text, other combo boxes select
    // the item with that text (none when the list lacks it).
    void setText(const char* objectName, const QString& text);

    QString serialNumber() const { return text("le_Serialnumber"); }
    // The record the fields describe (the report's input); cb_CheckType gives the vehicle's check kind.
    records::MeasureRecord record() const;
    // The measured cargo-box height, which MEASURE has no column for.
    QString cargoBoxHeight() const { return text("le_CargoboxHeight_m"); }

    // Fills every field a stored record maps to, and the check kind.
    void showRecord(const records::MeasureRecord& record);
    // Locks the vehicle-data and standard-value inputs while a stored record is shown.
    void lockInputs(bool platformConnected);
    // The two camera pictures, each scaled to its label's size (aspect ratio not kept, fast scaling); a
    // picture that cannot be loaded leaves its label with the text "图片丢失". Both labels are shown.
    void showPictures(const QString& front, const QString& rear);
    // Whether the 3D/2D switch "cb_3d2d" is set.
    bool threeDEnabled() const;

    static constexpr char kPictureMissing[] = "图片丢失";

private:
    template <typename Widget> Widget* find(const char* objectName) const;
    void showPicture(const char* label, const QString& path);

    QPointer<QWidget> window_;
    mutable QSet<QByteArray> reported_;
};

} // namespace ui
