// kestran-station: sets up a station folder, reads or writes the station's settings the way the
// station does and prints stored reports, for installing and integrating a lane without its window.
#include "config/IniSettings.h"
#include "config/KeyCatalogue.h"
#include "config/SerialDevices.h"
#include "config/StationPaths.h"
#include "records/LocalDatabase.h"
#include "records/RecordQuery.h"
#include "records/Report.h"
#include "records/StationFolder.h"
#include "records/print/ReportPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Exit statuses: 2 for usage, 1 for failures, and 3 when get finds the key unset and its readers'
// defaults disagree.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;
constexpr int kUnsetWithDifferentDefaults = 3;

const char kUsage[] =
    "usage: kestran-station init DIR\n"
    "       kestran-station [--station DIR] get SECTION/KEY [--reveal]\n"
    "       kestran-station [--station DIR] set SECTION/KEY VALUE   (VALUE - reads standard input)\n"
    "       kestran-station keys\n"
    "       kestran-station [--station DIR] report SERIAL --pdf FILE\n"
    "SECTION V1.0 addresses the per-user native store, any other section the INI file\n"
    "\"RAR4ezerIdarav.ini\" in the working directory (DIR/station with --station).\n";

// A function-local stream, built on first use and shared by every writer to standard output.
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

// Prints the problem, if any, then the usage, always to standard error, and returns the usage
// status.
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
    // section and name own the bytes that id points into through constData(). They must stay
    // unchanged while id is in use.
    QByteArray section;
    QByteArray name;
    config::KeyId id;
    // Catalogue entries that read this key. If there are none, the key is unknown unless it is a
    // serial device.
    QList<const config::KeyEntry*> readers;
    // True only for a COM<n> name in the serial devices section of the INI store.
    bool serialDevice = false;
};

// Splits at the first slash, so the name may itself contain slashes. No slash, or a slash first,
// gives nullopt. The section "V1.0" selects the native store and anything else the INI file.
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
    // COM1 to COM9999 with no leading zero, so "COM0" and "COM01" do not match.
    static const QRegularExpression comPort(QStringLiteral("^COM[1-9][0-9]{0,3}$"));
    key.serialDevice = store == config::Store::Ini && key.section == config::kSerialDevicesSection &&
                       comPort.match(QString::fromUtf8(key.name)).hasMatch();
    return key;
}

QString keyText(const config::KeyId& id)
{
    return QString::fromUtf8(id.section) + u'/' + QString::fromUtf8(id.name);
}

// Suggests the first catalogue key that differs from the text but matches it ignoring case and
// surrounding spaces, e.g. "sect/key" for "Sect/Key". Always returns the usage status.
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

// Builds "DEFAULT (READER), DEFAULT (READER)" with one part per reader, in the readers' order.
QString defaultsText(const QList<const config::KeyEntry*>& readers)
{
    QStringList parts;
    for (const config::KeyEntry* reader : readers)
        parts.append(reader->defaultText() + QStringLiteral(" (") + QString::fromLatin1(reader->reader) +
                     u')');
    return parts.join(u", ");
}

// A key is secret if any of its readers types it as Secret.
bool isSecret(const NamedKey& key)
{
    return std::any_of(key.readers.begin(), key.readers.end(),
                       [](const config::KeyEntry* e) { return e->type == config::KeyType::Secret; });
}

// String lists are shown joined with ", "; other values use their string form.
QString shown(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", ");
    return value.toString();
}

// The secret check comes before any read, so a password is refused even when unset. A stored value
// comes first. An unset serial device prints its derived path. Readers that disagree give status 3
// and print nothing on standard output, and agreeing readers give the first reader's default.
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
    // Without agreement no single default can be printed, so the differing defaults go to standard
    // error instead.
    if (!config::ReadersAgree(key->readers)) {
        err() << "kestran-station: " << text << " is not set; its readers use " << defaultsText(key->readers)
              << "\n";
        return kUnsetWithDifferentDefaults;
    }
    out() << key->readers.front()->defaultText() << "\n";
    return 0;
}

// The key is checked before the value is read.
int set(const QString& text, QString value)
{
    const std::optional<NamedKey> key = nameKey(text);
    if (!key)
        return usage(QStringLiteral("a key is SECTION/KEY"));
    if (key->readers.isEmpty() && !key->serialDevice)
        return unknownKey(text);
    // "-" takes the first line of standard input as the value.
    if (value == u"-")
        value = QTextStream(stdin).readLine();
    // A key read as a number by one component and as text by another takes any text.
    config::KeyType type = key->serialDevice ? config::KeyType::Text : key->readers.front()->type;
    // Example: an Int reader and a Float reader give Text, so any text is accepted.
    for (const config::KeyEntry* reader : key->readers) {
        if (reader->type != type)
            type = config::KeyType::Text;
    }
    // Empty when the text does not fit the type; nothing is written then.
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
    // On failure the error names the target file as a cleaned absolute path: the native store for
    // V1.0, else the INI file.
    if (!config::WriteSetting(key->id, *typed)) {
        err() << "kestran-station: cannot write "
              << QDir::cleanPath(QDir().absoluteFilePath(
                     key->id.store == config::Store::Native ? config::NativeStorePath() : config::IniPath()))
              << "\n";
        return kFailure;
    }
    return 0;
}

// One line per distinct key: the quoted SECTION/KEY, a tab and each reader's default. A last line
// gives the COM<n> pattern, whose default device is numbered one lower.
int listKeys()
{
    for (const QList<const config::KeyEntry*>& readers : config::DistinctKeys())
        out() << '"' << keyText(readers.front()->id()) << "\"\t" << defaultsText(readers) << "\n";
    out() << "\"" << config::kSerialDevicesSection << "/COM<n>\"\t/dev/ttyS<n-1>\n";
    return 0;
}

// Keys left out are listed on standard output, but the run still succeeds with 0.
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

// Changes the process's working directory to DIR's working subfolder. Paths used afterwards, such
// as the database path in report and the picture base, resolve there.
bool enterStation(const QString& dir)
{
    const QString working = QDir(dir).absoluteFilePath(QString::fromLatin1(records::kWorkingSubfolder));
    if (!QDir::setCurrent(working)) {
        err() << "kestran-station: no station folder at " << working << "\n";
        return false;
    }
    return true;
}

// Incomplete records get their own text, and every other problem gets the template text.
QString reportProblemText(records::ReportProblem problem)
{
    return QString::fromUtf8(problem == records::ReportProblem::Incomplete ? records::kReportIncompleteText
                                                                           : records::kReportTemplateText);
}

// The stored record's report as the window prints it, into a PDF file: its save time, its stored
// pictures, the station's name and the measuring switches of the user settings.
int report(QStringList args)
{
    // The arguments may come in any order. --pdf and --station each take the next argument, and
    // the first bare argument is the serial number. A second bare argument, an unknown flag, or
    // --pdf or --station with nothing after it is a usage error.
    QString serial, pdf, station;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if ((arg == u"--pdf" || arg == u"--station") && !args.isEmpty())
            (arg == u"--pdf" ? pdf : station) = args.takeFirst();
        else if (serial.isEmpty() && !arg.startsWith(u"--"))
            serial = arg;
        else
            return usage(QStringLiteral("unexpected argument \"%1\"").arg(arg));
    }
    if (serial.isEmpty() || pdf.isEmpty())
        return usage(QStringLiteral("report needs a serial number and --pdf FILE"));
    // Made absolute before enterStation changes directory, so a relative FILE refers to where the
    // command was started.
    pdf = QFileInfo(pdf).absoluteFilePath();
    if (!station.isEmpty() && !enterStation(station))
        return kFailure;

    const QString database = QString::fromLatin1(records::kLocalDatabasePath);
    // Checked first so a missing database is reported by its absolute path.
    if (!QFileInfo::exists(database)) {
        err() << "kestran-station: no local database at " << QFileInfo(database).absoluteFilePath() << "\n";
        return kFailure;
    }
    records::OpenFailure failure;
    if (!records::openLocalDatabase(&failure)) {
        err() << "kestran-station: " << failure.title << "\n";
        return kFailure;
    }
    // An ok result without a record means the serial number was not found, and gives the "no
    // record" message.
    const records::BrowseResult loaded = records::LoadRecord(records::BrowseStep::Select, serial);
    if (!loaded.ok || !loaded.record) {
        err() << "kestran-station: "
              << (loaded.ok ? QStringLiteral("no record %1").arg(serial) : loaded.error) << "\n";
        return kFailure;
    }
    records::ReportContext context =
        records::StoredReportContext(*loaded.record, records::ReportSwitchesFromSettings());
    context.unitName = records::StationUnitName();
    // Stored pictures are looked up from the current directory, which is the station's working
    // folder after --station.
    context.pictureBase = QDir::currentPath();
    const records::PreparedReport prepared = records::PrepareReport(*loaded.record, context);
    // Any problem stops before a PDF is written.
    if (prepared.problem != records::ReportProblem::None) {
        err() << "kestran-station: " << serial << ": " << reportProblemText(prepared.problem) << "\n";
        return kFailure;
    }
    QString error;
    if (!records::WriteReportPdf(prepared.html, pdf, &error)) {
        err() << "kestran-station: " << error << "\n";
        return kFailure;
    }
    out() << "report written: " << pdf << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Reports are laid out with the GUI's fonts, without a display.
    const int command = argc > 3 && qstrcmp(argv[1], "--station") == 0 ? 3 : 1;
    // The command sits after "--station DIR" when that comes first. Example: "kestran-station
    // --station S report 42 --pdf r.pdf" puts "report" at index 3.
    const bool reporting = argc > command && qstrcmp(argv[command], "report") == 0;
    // Must be set before the application object exists, since the platform plugin is chosen when
    // it is constructed. A platform already set by the environment is kept.
    if (reporting && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only report needs a GUI application (for the fonts); every other command runs on a core
    // application.
    const std::unique_ptr<QCoreApplication> app = reporting ? std::make_unique<QGuiApplication>(argc, argv)
                                                            : std::make_unique<QCoreApplication>(argc, argv);
    // Drops the program name.
    QStringList args = app->arguments().mid(1);
    if (args.size() >= 2 && args[0] == u"--station") {
        if (!enterStation(args[1]))
            return kFailure;
        args = args.mid(2);
    }
    if (!args.isEmpty() && args[0] == u"report")
        return report(args.mid(1));
    if (args.size() == 2 && args[0] == u"init")
        return init(args[1]);
    // --reveal is accepted only as the third argument after get SECTION/KEY.
    if ((args.size() == 2 || (args.size() == 3 && args[2] == u"--reveal")) && args[0] == u"get")
        return get(args[1], args.size() == 3);
    if (args.size() == 3 && args[0] == u"set")
        return set(args[1], args[2]);
    if (args.size() == 1 && args[0] == u"keys")
        return listKeys();
    // Any other shape of arguments prints the usage and exits with 2.
    return usage();
}
