/*
 * Reads and fills the main window's fields, looking each widget up by object name on every call.
 * find is the single lookup; text and setText treat line edits and combo boxes alike, and
 * record(), showRecord and lockInputs go through them. Records come from
 * records::RecordFromFields, with text() as the accessor, and go back through the name and text
 * pairs of records::StoredRecordFields. A missing widget gives empty text, a skipped write or
 * false, never an error.
 */
#include "ui/records/RecordForm.h"

#include "records/Log.h"
#include "records/StoredRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSet>

namespace ui {

// window_ is a QPointer, so once the window is destroyed every lookup yields null instead of a
// dangling pointer.
RecordForm::RecordForm(QWidget* window) : window_(window) {}

template <typename Widget> Widget* RecordForm::find(const char* objectName) const
{
    // findChild searches the window's whole subtree. For a typed lookup, a widget of another type
    // counts as missing.
    Widget* widget = window_ ? window_->findChild<Widget*>(QLatin1String(objectName)) : nullptr;
    // reported_ remembers each missing name, so a field read on every fill is logged once rather
    // than on each call.
    if (!widget && !reported_.contains(objectName)) {
        reported_.insert(objectName);
        qCWarning(lcRecords) << "the window has no field" << objectName;
    }
    return widget;
}

QString RecordForm::text(const char* objectName) const
{
    QWidget* widget = find<QWidget>(objectName);
    // qobject_cast on a null widget gives null, so a missing field falls through to the empty
    // string.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    return QString();
}

void RecordForm::setText(const char* objectName, const QString& text)
{
    QWidget* widget = find<QWidget>(objectName);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // For a fixed list, findText returns -1 when the text is absent, and index -1 leaves the
        // box with no selection.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    }
}

records::MeasureRecord RecordForm::record() const
{
    const auto* checkType = find<QComboBox>("cb_CheckType");
    // A missing check-type box reads as index 0.
    return records::RecordFromFields([this](const char* name) { return text(name); },
                                     checkType ? checkType->currentIndex() : 0);
}

void RecordForm::showRecord(const records::MeasureRecord& record)
{
    for (const records::FieldText& field : records::StoredRecordFields(record))
        setText(field.objectName, field.text);
    // The check kind goes in as an index from CheckTypeIndex, not as text through setText.
    if (auto* checkType = find<QComboBox>("cb_CheckType"))
        checkType->setCurrentIndex(records::CheckTypeIndex(record));
}

void RecordForm::lockInputs(bool platformConnected)
{
    // Inputs are only disabled here; nothing in this class enables them again.
    for (const char* name : records::StoredRecordLockedInputs(platformConnected)) {
        if (QWidget* input = find<QWidget>(name))
            input->setEnabled(false);
    }
}

void RecordForm::showPicture(const char* labelName, const QString& path)
{
    auto* label = find<QLabel>(labelName);
    if (!label)
        return;
    label->setVisible(true);
    QPixmap picture;
    // An empty path skips the load and shows the missing-picture text straight away.
    if (!path.isEmpty() && picture.load(path)) {
        label->setPixmap(picture.scaled(label->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        return;
    }
    // clear() drops the previous pixmap first, so a missing picture never leaves the last
    // vehicle's image behind the text.
    label->clear();
    label->setText(QString::fromUtf8(kPictureMissing));
}

void RecordForm::showPictures(const QString& front, const QString& rear)
{
    showPicture("widget_FrontImage", front);
    showPicture("widget_RearImage", rear);
}

bool RecordForm::threeDEnabled() const
{
    const auto* box = find<QCheckBox>("cb_3d2d");
    // A missing switch reads as unset, so record browsing then skips the 3D view.
    return box && box->isChecked();
}

} // namespace ui
