/*
 * Keeps the INI path in a function-local static guarded by a mutex, so IniPath and SetIniPath can
 * run on different threads. The native store path is whatever file QSettings reports.
 */
#include "config/StationPaths.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace config {
namespace {

QMutex pathMutex;
QString& iniPathStorage()
{
    static QString path = QStringLiteral("RAR4ezerIdarav.ini");
    return path;
}

} // namespace

QString IniPath()
{
    QMutexLocker lock(&pathMutex);
    return iniPathStorage();
}

void SetIniPath(const QString& path)
{
    QMutexLocker lock(&pathMutex);
    iniPathStorage() = path;
}

QString NativeStorePath()
{
    return QSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication)).fileName();
}

} // namespace config
