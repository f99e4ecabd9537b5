/*
 * Maps Windows-style serial port names or numbers to Linux device paths, using a non-blank
 * [SerialDevices] COM<n> INI value when one exists and /dev/ttyS<n-1> otherwise.
 */
#include "config/SerialDevices.h"

#include "config/IniSettings.h"

namespace config {

QString SerialDevicePath(int portNumber)
{
    if (portNumber < 1 || portNumber > kLastComPort)
        return QString();
    const QByteArray name = "COM" + QByteArray::number(portNumber);
    if (const std::optional<QVariant> device =
            StoredSetting({Store::Ini, kSerialDevicesSection, name.constData()})) {
        const QString path = device->toString().trimmed();
        if (!path.isEmpty())
            return path;
    }
    // Example: port 7 without a mapping gives /dev/ttyS6.
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

QString SerialDevicePath(const QString& comNameOrNumber)
{
    QString name = comNameOrNumber.trimmed();
    if (name.startsWith(u'/'))
        return name;
    if (name.startsWith(u"\\\\.\\"))
        name = name.mid(4);
    if (name.startsWith(u"COM", Qt::CaseInsensitive))
        name = name.mid(3);
    bool ok = false;
    const int number = name.toInt(&ok, 10);
    // Example: "\\.\com3" is stripped to "3" and resolves like port 3; "COMx" fails toInt and
    // gives an empty string.
    return ok ? SerialDevicePath(number) : QString();
}

} // namespace config
