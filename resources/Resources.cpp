/*
 * Reads the style sheet resource as UTF-8; empty when it cannot be opened.
 */
#include "resources/Resources.h"

#include <QFile>

namespace resources {

QString StyleSheet()
{
    QFile file(kStyleSheet);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace resources
