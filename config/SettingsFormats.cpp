#include "config/SettingsFormats.h"

#include "config/IniFormat.h"
#include "config/Log.h"

#include <QIODevice>

namespace config {
namespace {

// A malformed file still yields the keys read before the fault: the settings class would drop them
// all if the read reported failure.
template <const IniDialect& dialect> bool readDevice(QIODevice& device, QSettings::SettingsMap& map)
{
    if (!ParseIni(device.readAll(), map, dialect))
        qCWarning(lcConfig) << "malformed INI text; using the keys read up to the fault";
    return true;
}

template <const IniDialect& dialect> bool writeDevice(QIODevice& device, const QSettings::SettingsMap& map)
{
    const QByteArray text = WriteIni(map, dialect);
    return device.write(text) == text.size();
}

} // namespace

// A format is registered once: the settings class accepts only a few custom formats per process.
QSettings::Format CommandFileFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), readDevice<kCommandFileDialect>,
                                  writeDevice<kCommandFileDialect>, Qt::CaseSensitive);
    return format;
}

QSettings::Format StationIniFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), readDevice<kStationIniDialect>,
                                  writeDevice<kStationIniDialect>, Qt::CaseSensitive);
    return format;
}

} // namespace config
