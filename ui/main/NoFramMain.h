#pragma once

#include "records/StoredRecord.h"
#include "ui/main/MainForm.h"
#include "ui/main/StationContext.h"

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPropertyAnimation;
class QSystemTrayIcon;

namespace calibration {
class BackgroundWorkflow;
class LaneCalibrationDevices;
} // namespace calibration
namespace aux {
class StationAux;
}
namespace engine {
class Kestran;
}
namespace gate {
class GateDevices;
}
namespace remote {
class RemoteLink;
}
namespace views {
class GLWidget;
}
namespace workflow {
class MeasuringCycle;
class UnbuiltPeripherals;
struct Field;
enum class Lamp;
} // namespace workflow
namespace platform {
class StationLinks;
}

namespace ui {

class ChangeUserPanel;
class RemoteStation;
class ScannerLamps;
struct RecordViews;
class StationSettingsEffects;

// The station's main window: the frameless 1280 × 720 measuring screen with the pages that slide in over
// it, the scanner lamps, the progress gauge and the status line. It owns the engine and the gate's
// devices (GateDevices), the measuring cycle (workflow::MeasuringCycle) with its peripherals, and the
// background commands (calibration::BackgroundWorkflow) for its whole life.
//
// The measuring screen shows the cycle's form (workflow::MeasureForm): after every step of the cycle
// the window applies what differs, and what the operator types goes into the form. The form is the one
// source of the status line, the lamps, the gauge, the buttons of the measuring cycle and the status
// code for the control host; the window's other slots write their texts and lamps there too. Whether the
// devices run and whether a background is ready is kept by the cycle (the background commands ask it).
//
// The slots are grouped by source file: the shell (pages, change of user, keys, exit) in
// NoFramMainShell.cpp, the 3D view in NoFramMain3D.cpp, system start and stop in NoFramMainSystem.cpp,
// the measuring cycle in NoFramMainMeasuring.cpp, the background in NoFramMainBackground.cpp, the pages
// themselves in NoFramMainPages.cpp (one line each), stored records (printing, browsing, the preview) in
// NoFramMainRecords.cpp; the peripherals are made in MakePeripherals.cpp.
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

    explicit NoFramMain(const StationContext& context, QWidget* parent = nullptr);
    ~NoFramMain() override;

    MainForm& form() { return form_; }
    engine::Kestran& kestran();
    gate::GateDevices& devices() { return *devices_; }
    workflow::MeasuringCycle& cycle() { return *cycle_; }
    calibration::BackgroundWorkflow& background() { return *backgroundCommands_; }
    workflow::Session& session() { return *context_.session; }
    workflow::Dialogs& dialogs() { return *context_.dialogs; }
    sys::WallClock& clock() { return *context_.clock; }
    const StationPauses& pauses() const { return context_.pauses; }
    const ScannerLamps& lamps() const { return *lamps_; }
    // The LED screen, the cameras, the axle sensor and the weighing device (NoFramMainAux.cpp).
    aux::StationAux& auxDevices() { return *aux_; }

    QWidget* page(Page page) const { return pages_[size_t(page)]; }
    bool pageOpen(Page page) const { return pageOpen_[size_t(page)]; }
    ChangeUserPanel* changeUserPanel() const { return changeUserPanel_; }
    bool changeUserOpen() const { return changeUserOpen_; }
    int pendingAdminPage() const { return pendingAdminPage_; }
    views::GLWidget* view3D() const { return view3D_; }
    bool view3DMaximised() const { return view3DMaximised_; }
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    // The record on screen (a saved or browsed one, with its time and pictures), as the report prints it:
    // the measuring cycle's.
    records::StoredRecordState& storedRecord();

    // The supervision platform, the result database and the vehicle lookup as the measuring cycle's
    // links (NoFramMainPlatform.cpp): made at construction, when the network modes are read into the
    // session; the cycle takes them with platformLinks().over(its other peripherals).
    platform::StationLinks& platformLinks();
    // The control host's link, in remote control mode only (NoFramMainRemote.cpp); null otherwise.
    remote::RemoteLink* remoteLink() const { return remoteLink_.get(); }

public slots:
    // The status line (lb_InfoLabel): every status text of the workflow goes here (through the
    // measuring form, which the screen shows).
    void setStatus(const QString& text);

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

    // --- stored records (NoFramMainRecords.cpp) ---
    // Slides the print preview shut: when it is open, or stands higher than y = 200.
    void PreviewClose();
    // The record before / after the one on screen (tb_back, tb_gonext; the control host's 9 and 10).
    void goback();
    void gonext();

    // --- the measuring cycle (NoFramMainMeasuring.cpp) ---
    void NewMeasurement();
    void StartMeasure();
    void savedata();
    void OfflineTest();
    void QueryVehicleInfo();

    // --- the background (NoFramMainBackground.cpp) ---
    void VSSystemBuildBackground();
    void VSSystemReadBackground();
    // --- auxiliary devices (NoFramMainAux.cpp) ---
    // tb_GetWeight: the kerb mass from the weight file into le_TotalWeight_m.
    void GetWeight();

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
    // A value field of the form and the widget that shows it (a line edit, or a combo box's edit text).
    struct FieldBinding
    {
        workflow::Field* field;
        QLineEdit* edit = nullptr;
        QComboBox* combo = nullptr;
    };

    // Construction steps.
    void createPages();
    void setUpVehicleTypes();
    void setUpValidators();
    void setUpGauge();
    void loadStationRow();
    void connectShell();
    void connectSystem();
    void create3DView();
    void createCycle();
    void connectMeasuring();
    void createBackground();
    void createRecordViews();
    void connectRecords();
    // A loaded record's fields, pictures and locks become the measuring form's.
    void takeRecordIntoForm();
    void createAuxDevices();
    void startAuxDevices();
    void createRemoteLink();

    // Pages and panels.
    void togglePage(Page page);
    void requestAdminPage(Page page, int pendingCode);
    void openAdminPage(int pendingCode);
    void openChangeUserPanel();
    void closeChangeUserPanel();
    void closeEverything();
    void slide(QPropertyAnimation* animation, const QRect& target);
    void slidePage(size_t index, bool open);

    // The measuring screen.
    void applyForm();
    void apply3DView();
    void showPicture(int camera, const QString& path);
    void setLamps(workflow::Lamp left, workflow::Lamp front, workflow::Lamp right);

    // System start and stop.
    void syncClockWithPlatform();
    void stopDevices(bool fromShutdownCommand);
    void showSystemButton(bool running);

    // Destroyed in reverse order: the cycle and the background commands before the peripherals, the
    // peripherals before the devices they may use.
    StationContext context_;
    // Before everything that may call the platform or the result database: it goes last, when the calls
    // still running have ended.
    std::unique_ptr<platform::StationLinks> links_;
    std::unique_ptr<gate::GateDevices> devices_;
    // The lane-exit devices read the front scanner's distance and serve the cycle as peripherals.
    std::unique_ptr<aux::StationAux> aux_;
    std::unique_ptr<calibration::LaneCalibrationDevices> calibrationDevices_;
    std::unique_ptr<workflow::UnbuiltPeripherals> peripherals_;
    std::unique_ptr<workflow::MeasuringCycle> cycle_;
    std::unique_ptr<calibration::BackgroundWorkflow> backgroundCommands_;
    MainForm form_;
    std::unique_ptr<ScannerLamps> lamps_;

    // The measuring screen as last applied.
    std::vector<FieldBinding> fieldBindings_;
    bool applyingForm_ = false;
    int shownViewRevision_ = -1;
    std::optional<bool> shownBackgroundReady_;

    std::array<QWidget*, kPageCount> pages_{};
    std::array<bool, kPageCount> pageOpen_{};
    std::array<QPropertyAnimation*, kPageCount> pageAnimations_{};
    ChangeUserPanel* changeUserPanel_ = nullptr;
    // What the settings page changes in the running station; the measuring cycle is handed to it.
    StationSettingsEffects* settingsEffects_ = nullptr;
    QPropertyAnimation* changeUserAnimation_ = nullptr;
    bool changeUserOpen_ = false;
    int pendingAdminPage_ = kPendingNone;

    views::GLWidget* view3D_ = nullptr;
    QPropertyAnimation* view3DAnimation_ = nullptr;
    bool view3DMaximised_ = false;
    QRect saved3DGeometry_;

    QSystemTrayIcon* trayIcon_ = nullptr;
    std::unique_ptr<RecordViews> records_;
    QPixmap background_;
    bool deviceOperationRunning_ = false;
    bool exiting_ = false;
    bool exitAccepted_ = false;

    // Last, so destroyed first: no status datagram may read the window while it is taken apart.
    std::unique_ptr<RemoteStation> remoteStation_;
    std::unique_ptr<remote::RemoteLink> remoteLink_;
};

} // namespace ui
