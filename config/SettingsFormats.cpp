#include "config/SettingsFormats.h"

#include "config/IniFormat.h"

#include <QIODevice>

namespace config {
namespace {

template <const IniDialect& dialect> bool readDevice(QIODevice& device, QSettings::SettingsMap& map)
{
    return ParseIni(device.readAll(), map, dialect);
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
