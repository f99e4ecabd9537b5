/*
 * Builds the small widgets the admin pages share. Each factory parents its widget to the given
 * parent so that Qt frees it, and Labelled together with AddRow pairs a label with its field
 * through the buddy link.
 */
#include "ui/admin/PageParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace ui {

void PaintPageBackground(QWidget& page)
{
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, QColor(236, 241, 247));
    page.setPalette(palette);
}

QLabel* PageHeading(const QString& title, QWidget* parent)
{
    auto* heading = new QLabel(title, parent);
    heading->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: #163a66;"));
    return heading;
}

QLabel* Labelled(const QString& text, QWidget* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    QString name = text.trimmed();
    // Both the full-width colon and the ASCII one are dropped, so "Speed:" names its field
    // "Speed".
    if (name.endsWith(u'：') || name.endsWith(u':'))
        name.chop(1);
    field->setAccessibleName(name);
    return label;
}

void AddRow(QGridLayout& grid, int row, QLabel* label)
{
    grid.addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    // The field is found through the label's buddy, so the label must come from Labelled.
    grid.addWidget(label->buddy(), row, 1);
}

QLabel* Note(const QString& text, const char* objectName, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setObjectName(QLatin1String(objectName));
    note->setStyleSheet(QStringLiteral("color: #c0392b;"));
    note->hide();
    return note;
}

QPushButton* BackButton(const char* objectName, QWidget* parent)
{
    auto* back = new QPushButton(QStringLiteral("返回"), parent);
    back->setObjectName(QLatin1String(objectName));
    back->setAccessibleName(back->text());
    back->setMinimumSize(110, 34);
    return back;
}

} // namespace ui
