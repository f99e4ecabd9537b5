#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace widgets {

// A child widget with the object name and the place a form gives it.
template <typename W> W* Placed(QWidget* parent, const char* objectName, const QRect& geometry)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(objectName));
    w->setGeometry(geometry);
    return w;
}

} // namespace widgets
