// kestran-station: sets up a station folder and reads or writes the station's settings the way the
// station does, for installing and integrating a lane without its window.
#include "config/IniSettings.h"
#include "config/KeyCatalogue.h"
#include "config/SerialDevices.h"
#include "config/StationPaths.h"
#include "records/StationFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;
constexpr int kUnsetWithDifferentDefaults = 3;

const char kUsage[] =
    "usage: kestran-station init DIR\n"
    "       kestran-station [--station DIR] get SECTION/KEY [--reveal]\n"
    "       kestran-station [--station DIR] set SECTION/KEY VALUE   (VALUE - reads standard input)\n"
    "       kestran-station keys\n"
    "SECTION V1.0 addresses the per-user native store, any other section the INI file\n"
    "\"RAR4ezerIdarav.ini\" in the working directory (DIR/station with --station).\n";

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usage(const QString& problem = QString())
{
    if (!problem.isEmpty())
        err() << "kestran-station: " << problem << "\n";
    err() << kUsage;
    return kUsageError;
}

// A key as the command line names it; holds the bytes the KeyId points to.
struct NamedKey
{
    QByteArray section;
    QByteArray name;
    config::KeyId id;
    QList<const config::KeyEntry*> readers;
    bool serialDevice = false;
};

std::optional<NamedKey> nameKey(const QString& text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash <= 0)
        return std::nullopt;
    NamedKey key;
    key.section = text.first(slash).toUtf8();
    key.name = text.sliced(slash + 1).toUtf8();
    const config::Store store = key.section == "V1.0" ? config::Store::Native : config::Store::Ini;
    key.id = {store, key.section.constData(), key.name.constData()};
    key.readers = config::KeyReaders(store, QString::fromUtf8(key.section), QString::fromUtf8(key.name));
    static const QRegularExpression comPort(QStringLiteral("^COM[1-9][0-9]{0,3}$"));
    key.serialDevice = store == config::Store::Ini && key.section == config::kSerialDevicesSection &&
                       comPort.match(QString::fromUtf8(key.name)).hasMatch();
    return key;
}

QString keyText(const config::KeyId& id)
{
    return QString::fromUtf8(id.section) + u'/' + QString::fromUtf8(id.name);
}

int unknownKey(const QString& text)
{
    err() << "kestran-station: unknown key \"" << text << "\"";
    for (const config::KeyEntry& entry : config::KeyCatalogue()) {
        const QString known = keyText(entry.id());
        if (known != text && known.trimmed().compare(text.trimmed(), Qt::CaseInsensitive) == 0) {
            err() << "; did you mean \"" << known << "\"?";
            break;
        }
    }
    err() << " (kestran-station keys lists them)\n";
    return kUsageError;
}

QString defaultsText(const QList<const config::KeyEntry*>& readers)
{
    QStringList parts;
    for (const config::KeyEntry* reader : readers)
        parts.append(reader->defaultText() + QStringLiteral(" (") + QString::fromLatin1(reader->reader) +
                     u')');
    return parts.join(u", ");
}

bool isSecret(const NamedKey& key)
{
    return std::any_of(key.readers.begin(), key.readers.end(),
                       [](const config::KeyEntry* e) { return e->type == config::KeyType::Secret; });
}

QString shown(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", ");
    return value.toString();
}

int get(const QString& text, bool reveal)
{
    const std::optional<NamedKey> key = nameKey(text);
    if (!key)
        return usage(QStringLiteral("a key is SECTION/KEY"));
    if (key->readers.isEmpty() && !key->serialDevice)
        return unknownKey(text);
    if (isSecret(*key) && !reveal) {
        err() << "kestran-station: " << text << " holds a password; add --reveal to print it\n";
        return kFailure;
    }
    if (const std::optional<QVariant> stored = config::StoredSetting(key->id)) {
        out() << shown(*stored) << "\n";
        return 0;
    }
    if (key->serialDevice) {
        out() << config::SerialDevicePath(QString::fromUtf8(key->name)) << "\n";
        return 0;
    }
    if (!config::ReadersAgree(key->readers)) {
        err() << "kestran-station: " << text << " is not set; its readers use " << defaultsText(key->readers)
              << "\n";
        return kUnsetWithDifferentDefaults;
    }
    out() << key->readers.front()->defaultText() << "\n";
    return 0;
}

int set(const QString& text, QString value)
{
    const std::optional<NamedKey> key = nameKey(text);
    if (!key)
        return usage(QStringLiteral("a key is SECTION/KEY"));
    if (key->readers.isEmpty() && !key->serialDevice)
        return unknownKey(text);
    if (value == u"-")
        value = QTextStream(stdin).readLine();
    // A key read as a number by one component and as text by another takes any text.
    config::KeyType type = key->serialDevice ? config::KeyType::Text : key->readers.front()->type;
    for (const config::KeyEntry* reader : key->readers) {
        if (reader->type != type)
            type = config::KeyType::Text;
    }
    const std::optional<QVariant> typed = config::ValueFromText(type, value);
    if (!typed) {
        const bool onOff = type == config::KeyType::Bool || type == config::KeyType::Switch;
        err() << "kestran-station: " << text << " needs "
              << (type == config::KeyType::Int     ? "an integer"
                  : type == config::KeyType::Float ? "a number"
                  : onOff                          ? "0, 1, true or false"
                                                   : "a date yyyy-MM-dd")
              << "\n";
        return kUsageError;
    }
    if (!config::WriteSetting(key->id, *typed)) {
        err() << "kestran-station: cannot write "
              << QDir::cleanPath(QDir().absoluteFilePath(
                     key->id.store == config::Store::Native ? config::NativeStorePath() : config::IniPath()))
              << "\n";
        return kFailure;
    }
    return 0;
}

int listKeys()
{
    for (const QList<const config::KeyEntry*>& readers : config::DistinctKeys())
        out() << '"' << keyText(readers.front()->id()) << "\"\t" << defaultsText(readers) << "\n";
    out() << "\"" << config::kSerialDevicesSection << "/COM<n>\"\t/dev/ttyS<n-1>\n";
    return 0;
}

int init(const QString& dir)
{
    const records::StationFolderResult result = records::CreateStationFolder(dir);
    if (!result.ok) {
        err() << "kestran-station: " << result.error << "\n";
        return kFailure;
    }
    out() << "station folder ready: " << QDir(dir).absolutePath() << "\n";
    if (!result.keysLeftOut.isEmpty()) {
        out() << "not written, because their readers use different defaults until set:";
        for (const QString& key : result.keysLeftOut)
            out() << " \"" << key << '"';
        out() << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == u"--station") {
        const QString working =
            QDir(args[1]).absoluteFilePath(QString::fromLatin1(records::kWorkingSubfolder));
        if (!QDir::setCurrent(working)) {
            err() << "kestran-station: no station folder at " << working << "\n";
            return kFailure;
        }
        args = args.mid(2);
    }
    if (args.size() == 2 && args[0] == u"init")
        return init(args[1]);
    if ((args.size() == 2 || (args.size() == 3 && args[2] == u"--reveal")) && args[0] == u"get")
        return get(args[1], args.size() == 3);
    if (args.size() == 3 && args[0] == u"set")
        return set(args[1], args[2]);
    if (args.size() == 1 && args[0] == u"keys")
        return listKeys();
    return usage();
}
