/*
 * Builds a page that is not implemented yet: a light blue-grey background, a bold title, a fixed
 * note, a stretch, and a back button aligned right.
 */
#include "ui/main/PlaceholderPage.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(236, 241, 247));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    auto* heading = new QLabel(title, this);
    heading->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: #163a66;"));
    auto* note = new QLabel(QStringLiteral("此页面尚未提供。"), this);
    note->setStyleSheet(QStringLiteral("font-size: 15px; color: #3b4b5c;"));
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("pb_PageBack"));
    back->setFixedWidth(120);
    // The click is forwarded signal to signal, so closeRequested fires with no slot in between.
    connect(back, &QPushButton::clicked, this, &PlaceholderPage::closeRequested);
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addStretch();
    layout->addWidget(back, 0, Qt::AlignRight);
}

} // namespace ui
