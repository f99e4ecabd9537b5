#pragma once

#include "ui/main/CameraPresets.h"
#include "ui/main/MainForm.h"
#include "ui/main/StationContext.h"

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <array>
#include <memory>

class QPropertyAnimation;
class QSystemTrayIcon;
class QTimer;

namespace engine {
class Kestran;
}
namespace gate {
class GateDevices;
}

namespace ui {

class ChangeUserPanel;
class ScannerLamps;

// The station's main window: the frameless 1280 × 720 measuring screen with the pages that slide in over
// it, the scanner lamps, the progress gauge and the status line. It owns the engine and the gate's
// devices (GateDevices) for its whole life.
//
// The slots are grouped by source file: the shell (pages, change of user, 3D view, keys, exit) in
// NoFramMainShell.cpp and NoFramMain3D.cpp, system start and stop with the lamps in
// NoFramMainSystem.cpp, the pages themselves in NoFramMainPages.cpp (one line each). Other slot groups
// (measuring cycle, background, remote link, settings) live in files of their own.
//
// Threading: everything here runs on the user-interface thread; device notifications arrive queued.
class NoFramMain : public QWidget
{
    Q_OBJECT
public:
    // The pages that slide in over the measuring screen.
    enum class Page { Users, SystemSetting, ReportQuery, PrintPreview, Calibration };
    Q_ENUM(Page)
    static constexpr int kPageCount = 5;
    // Administrator pages waiting for a change of user: 0 none.
    static constexpr int kPendingNone = 0;
    static constexpr int kPendingSystemSetting = 1;
    static constexpr int kPendingUsers = 2;
    static constexpr int kPendingCalibration = 3;

    static constexpr QRect kPageOpen{0, 20, 1280, 700};
    static constexpr QRect kPageClosed{0, 719, 1280, 720};
    static constexpr QRect kChangeUserOpen{0, 20, 1280, 720};
    static constexpr QRect kChangeUserClosed{0, 20, 1280, 0};
    static constexpr QRect kView3DGeometry{378, 427, 520, 270};
    static constexpr QRect kView3DMaximised{0, 20, 1280, 700};

    // The window's own state, read by the other slot groups and by tests.
    struct WindowState
    {
        bool systemRunning = false; // the devices were started successfully
        bool backgroundReady = false;
        bool leftBackgroundOk = false;
        bool rightBackgroundOk = false;
        bool showingStoredRecord = false; // a saved or browsed record is on screen
        int hostStatusCode = 1;           // last status code for the control host
    };

    explicit NoFramMain(const StationContext& context, QWidget* parent = nullptr);
    ~NoFramMain() override;

    MainForm& form() { return form_; }
    engine::Kestran& kestran();
    gate::GateDevices& devices() { return *devices_; }
    workflow::Session& session() { return *context_.session; }
    workflow::Dialogs& dialogs() { return *context_.dialogs; }
    sys::WallClock& clock() { return *context_.clock; }
    const StationPauses& pauses() const { return context_.pauses; }
    const WindowState& state() const { return state_; }
    ScannerLamps& lamps() { return *lamps_; }

    QWidget* page(Page page) const { return pages_[size_t(page)]; }
    bool pageOpen(Page page) const { return pageOpen_[size_t(page)]; }
    ChangeUserPanel* changeUserPanel() const { return changeUserPanel_; }
    bool changeUserOpen() const { return changeUserOpen_; }
    int pendingAdminPage() const { return pendingAdminPage_; }
    QWidget* view3D() const { return view3D_; }
    bool view3DMaximised() const { return view3DMaximised_; }
    const Camera& camera3D() const { return camera3D_; }
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    QTimer* autoCheckTimer() const { return autoCheckTimer_; }

    // The status line (lb_InfoLabel): every status text of the workflow goes here.
    void setStatus(const QString& text);

public slots:
    // --- shell (NoFramMainShell.cpp) ---
    void widgetUsersInOut();
    void widgetSystemSettingInOut();
    void widgetCalibrationInOut();
    void widgetReportQueryInOut();
    void widgetPrintPreviewInOut();
    void widgetChangeUserInOut();
    void ChangeUserLogin();
    void ExitSystem();
    void TimerListen() {}

    // --- 3D view (NoFramMain3D.cpp) ---
    void widget3DResize();
    void widget3DFrontView();
    void widget3DTopView();
    void widget3DLeftView();
    void Change3D2D(bool checked);

    // --- system start and stop (NoFramMainSystem.cpp) ---
    void VSSystemInit();
    void VSSystemSystemShutdown();

signals:
    // A page is about to slide open (the print preview fills its report on it).
    void pageOpening(ui::NoFramMain::Page page);
    // Another user took over through the change-user panel.
    void UserChanged();
    // The exit was confirmed; the devices shut down next (the LED screen says goodbye on it).
    void Exiting();

private slots:
    void pageCloseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction steps.
    void createPages();
    void setUpValidators();
    void setUpGauge();
    void loadStationRow();
    void connectShell();
    void connectSystem();
    void create3DView();

    // Pages and panels.
    void togglePage(Page page);
    void requestAdminPage(Page page, int pendingCode);
    void openAdminPage(int pendingCode);
    void openChangeUserPanel();
    void closeChangeUserPanel();
    void closeEverything();
    void slide(QPropertyAnimation* animation, const QRect& target);

    // 3D view.
    void apply3DCamera(const Camera& camera);

    // System start and stop.
    void syncClockWithPlatform();
    void stopDevices(bool fromShutdownCommand);
    void showSystemButton(bool running);

    StationContext context_;
    std::unique_ptr<gate::GateDevices> devices_;
    MainForm form_;
    WindowState state_;
    ScannerLamps* lamps_ = nullptr;

    std::array<QWidget*, kPageCount> pages_{};
    std::array<bool, kPageCount> pageOpen_{};
    std::array<QPropertyAnimation*, kPageCount> pageAnimations_{};
    ChangeUserPanel* changeUserPanel_ = nullptr;
    QPropertyAnimation* changeUserAnimation_ = nullptr;
    bool changeUserOpen_ = false;
    int pendingAdminPage_ = kPendingNone;

    QWidget* view3D_ = nullptr;
    QPropertyAnimation* view3DAnimation_ = nullptr;
    bool view3DMaximised_ = false;
    QRect saved3DGeometry_;
    Camera camera3D_;

    QSystemTrayIcon* trayIcon_ = nullptr;
    QTimer* autoCheckTimer_ = nullptr;
    QPixmap background_;
    bool deviceOperationRunning_ = false;
    bool exiting_ = false;
    bool exitAccepted_ = false;
};

} // namespace ui
