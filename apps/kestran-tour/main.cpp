// kestran-tour DIR: the station program with a scripted operator, for pictures of it. It starts as
// kestran does in the working directory (a station folder), logs in as the administrator, starts the
// devices, and saves the login dialog, the main window and every page that exists as PNG files in DIR.
// With KESTRAN_TOUR_PASS naming a recorded pass (its "0.rec"), the operator's offline test replays it
// and the measured screen and the maximised 3D view are saved too; the truck's data are entered, it is
// saved, and the record pages show it as the operator finds it with today's query.
#include "engine/Kestran.h"
#include "startup/RunStation.h"
#include "startup/SystemForLaser.h"
#include "sys/WallClock.h"
#include "ui/main/NoFramMain.h"
#include "ui/records/ReportQueryPage.h"
#include "views/GLFormat.h"
#include "workflow/Dialogs.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/SerialNumbers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Boxes are answered Yes (the exit) and written to standard error.
class TourDialogs final : public workflow::Dialogs
{
public:
    void information(const QString& title, const QString& text) override { say("information", title, text); }
    void warning(const QString& title, const QString& text) override { say("warning", title, text); }
    void critical(const QString& title, const QString& text) override { say("critical", title, text); }
    bool question(const QString& title, const QString& text) override
    {
        say("question", title, text);
        return true;
    }
    // The offline test's file: the recorded pass the script names.
    QString openFileName(const QString&, const QString&, const QString&) override
    {
        return qEnvironmentVariable("KESTRAN_TOUR_PASS");
    }
    QString existingFolder(const QString&, const QString&) override { return {}; }

private:
    static void say(const char* kind, const QString& title, const QString& text)
    {
        std::fprintf(stderr, "kestran-tour: %s box \"%s\": %s\n", kind, qPrintable(title), qPrintable(text));
    }
};

// The pages, by the name of their picture.
struct PageShot
{
    ui::NoFramMain::Page page;
    const char* slot; // the window's slot that opens it
    const char* file;
};
constexpr PageShot kPages[] = {
    {ui::NoFramMain::Page::Users, "widgetUsersInOut", "users.png"},
    {ui::NoFramMain::Page::SystemSetting, "widgetSystemSettingInOut", "settings.png"},
    {ui::NoFramMain::Page::Calibration, "widgetCalibrationInOut", "calibration.png"},
    {ui::NoFramMain::Page::ReportQuery, "widgetReportQueryInOut", "query.png"},
    {ui::NoFramMain::Page::PrintPreview, "widgetPrintPreviewInOut", "report.png"},
};

QString gOut;
int gStatus = 0;

bool save(QWidget& widget, const char* file)
{
    const QString path = QDir(gOut).filePath(QString::fromLatin1(file));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "kestran-tour: cannot write %s\n", qPrintable(path));
        gStatus = 1;
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
    return true;
}

// Calls `act` once with the first visible top-level widget of type W.
template <typename W> void whenUp(std::function<void(W&)> act)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(*found);
                return;
            }
        }
    });
    poll->start(50);
}

// The measured truck's data as the operator enters them, saved; then found with today's query and
// "查看记录", so that the record pages show it.
void saveTruck(ui::NoFramMain& window)
{
    workflow::MeasureForm& form = window.cycle().form();
    if (form.serialNumber.text.isEmpty())
        form.serialNumber.text = workflow::TakeSerialNumber(window.session(), window.clock().now().date(),
                                                            workflow::StoreCounterSetting)
                                     .serialNumber;
    form.plateNo.text = QStringLiteral("豫A12345");
    form.vin.text = QStringLiteral("LFV2A21K0A3000001");
    form.vehicleOwner.text = QStringLiteral("某某运输公司");
    form.checkNo.text = QStringLiteral("1");
    form.standard.length.text = QStringLiteral("9600");
    form.standard.width.text = QStringLiteral("2500");
    form.standard.height.text = QStringLiteral("3200");
    QMetaObject::invokeMethod(&window, "savedata");
    if (window.cycle().lastSave().result != workflow::SaveOutcome::Result::Saved) {
        std::fprintf(stderr, "kestran-tour: the truck was not saved: the record pages stay empty\n");
        return;
    }
    QMetaObject::invokeMethod(&window, "widgetReportQueryInOut");
    auto* query = qobject_cast<ui::ReportQueryPage*>(window.page(ui::NoFramMain::Page::ReportQuery));
    query->findChild<QPushButton*>(QStringLiteral("pb_Query"))->click();
    query->table()->selectRow(0);
    query->findChild<QPushButton*>(QStringLiteral("pb_QuerySelect"))->click();
}

void tourWindow(ui::NoFramMain& window)
{
    // Lets the window paint before each picture.
    auto settle = [] {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(20);
        }
    };
    settle();
    QMetaObject::invokeMethod(&window, "VSSystemInit");
    settle();
    save(window, "main.png");
    if (!qEnvironmentVariableIsEmpty("KESTRAN_TOUR_PASS")) {
        // The sample pass was recorded in a gate 22 m long, as a truck of this type.
        window.kestran().SetFrontReference(22000);
        QComboBox* types = window.form().cb_VehicleType;
        types->setCurrentIndex(types->findText(QStringLiteral("H11 重型普通货车")));
        QMetaObject::invokeMethod(&window, "OfflineTest");
        settle();
        save(window, "measured.png");
        QMetaObject::invokeMethod(&window, "widget3DResize");
        settle();
        settle();
        save(window, "pass3d.png");
        QMetaObject::invokeMethod(&window, "widget3DResize");
        settle();
        settle();
        saveTruck(window);
        settle();
    }
    for (const PageShot& shot : kPages) {
        QWidget* page = window.page(shot.page);
        QMetaObject::invokeMethod(&window, shot.slot);
        // A page with a query shows what it finds.
        if (auto* query = page->findChild<QPushButton*>(QStringLiteral("pb_Query")))
            query->click();
        settle();
        save(window, shot.file);
        // A page with tabs: one more picture per further tab ("settings-2.png", ...).
        if (auto* tabs = page->findChild<QTabWidget*>()) {
            for (int i = 1; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                settle();
                const std::string name =
                    QString::fromLatin1(shot.file).replace(".png", "-%1.png").arg(i + 1).toStdString();
                save(window, name.c_str());
            }
            tabs->setCurrentIndex(0);
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &escape);
        settle();
    }
    QMetaObject::invokeMethod(&window, "ExitSystem", Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv)
{
    views::SetDefaultGLFormat();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestran-tour DIR   (run in a station folder's working directory)\n");
        return 2;
    }
    gOut = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(gOut)) {
        std::fprintf(stderr, "kestran-tour: cannot create %s\n", argv[1]);
        return 1;
    }
    startup::SetUpApplication(app);

    whenUp<startup::SystemForLaser>([](startup::SystemForLaser& login) {
        login.username->setText(QStringLiteral("admin"));
        save(login, "login.png");
        login.passwd->setText(qEnvironmentVariable("KESTRAN_TOUR_PASSWORD", QStringLiteral("kestran-admin")));
        QMetaObject::invokeMethod(login.btn_login, "click", Qt::QueuedConnection);
    });
    whenUp<ui::NoFramMain>(tourWindow);
    // A tour that hangs is a failed one.
    QTimer::singleShot(120000, [] {
        std::fprintf(stderr, "kestran-tour: the tour did not end in time\n");
        QCoreApplication::exit(3);
    });

    TourDialogs dialogs;
    startup::StartupOptions options;
    options.dialogs = &dialogs;
    options.pauses = ui::StationPauses::None();
    const int status = startup::StartStation(options);
    return status != 0 ? status : gStatus;
}
