// kestran-tour DIR: the station program with a scripted operator, for pictures of it. It starts as
// kestran does in the working directory (a station folder), logs in as the administrator, starts the
// devices, and saves the login dialog, the main window and every page that exists as PNG files in DIR.
#include "engine/Kestran.h"
#include "startup/RunStation.h"
#include "startup/SystemForLaser.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/PlaceholderPage.h"
#include "workflow/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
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
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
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
    for (const PageShot& shot : kPages) {
        QWidget* page = window.page(shot.page);
        if (qobject_cast<ui::PlaceholderPage*>(page))
            continue;
        QMetaObject::invokeMethod(&window, shot.slot);
        settle();
        save(window, shot.file);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &escape);
        settle();
    }
    QMetaObject::invokeMethod(&window, "ExitSystem", Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv)
{
    startup::SetUpGraphicsFormat();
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
