#pragma once

#include <QObject>
#include <QString>

namespace engine {
class Kestran;
}
namespace scanners {
class ROD4Scanner;
}
namespace workflow {
class Dialogs;
struct Session;
} // namespace workflow

namespace calibration {

// The window's background commands: building the side scanners' backgrounds (from live scans or the
// lane geometry, as [Calibration] HaveBK says), taking in each side's completion, and reading the
// saved background files. The window owns one, calls its slots from its controls and the control
// host's commands, and shows what it announces: the status line, the background button's icon, the
// side lamps and which of its buttons may be used. Only with both backgrounds ready may a
// measurement be prepared.
//
// Threading: user-interface thread. The scanners' completions arrive queued (connectScanners), also
// when a background computed from the geometry completes inside the build call.
class BackgroundWorkflow : public QObject
{
    Q_OBJECT
public:
    static inline const QString kIconNoBackground = QStringLiteral(":/Torvane/Resources/Profile_black.png");
    static inline const QString kIconBackgroundReady =
        QStringLiteral(":/Torvane/Resources/Profile_Green.png");
    static inline const QString kLampGreen = QStringLiteral(":/Torvane/Resources/aqua_ball_green.png");

    static inline const QString kBuilding = QStringLiteral("系统正在创建测量环境背景，请稍候...");
    static inline const QString kBuilt = QStringLiteral("创建测量环境背景成功...");
    static inline const QString kRead = QStringLiteral("读取测量环境背景成功...");
    static inline const QString kReadFailed = QStringLiteral("读取测量环境背景失败，请确认已保存背景数据");
    static inline const QString kRebuildQuestion = QStringLiteral("系统测量环境背景已建立过，是否重新建立？");
    static inline const QString kListening = QStringLiteral("系统开始侦听控制指令");

    // The engine, the dialogs and the session must outlive the workflow.
    BackgroundWorkflow(engine::Kestran& engine, workflow::Dialogs& dialogs, const workflow::Session& session,
                       QObject* parent = nullptr);

    // The side scanners' BackgroundOK, queued to LeftBackgroundOk and RightBackgroundOk.
    void connectScanners(scanners::ROD4Scanner* left, scanners::ROD4Scanner* right);

    bool leftBackgroundOk() const { return leftBackgroundOk_; }
    bool rightBackgroundOk() const { return rightBackgroundOk_; }
    // What a new measurement requires.
    bool backgroundReady() const { return backgroundReady_; }

public slots:
    // Starts a build when the devices run and no background is under way or ready (engine state 3);
    // otherwise does nothing. A background already made is rebuilt only when the operator agrees
    // (in remote control mode without asking).
    void VSSystemBuildBackground();
    void LeftBackgroundOk();
    void RightBackgroundOk();
    // Loads "Background/Left.bkg" and "Background/Right.bkg". Refused (false, nothing changes) while a
    // background is being built or a vehicle measured (engine states 5 and 9): it would replace the
    // scanners' backgrounds under the build or the pass.
    bool VSSystemReadBackground();

signals:
    void statusText(const QString& text);
    // The resource of "tb_BuildBackground"'s icon.
    void backgroundIcon(const QString& resource);
    void leftLamp(const QString& resource);
    void rightLamp(const QString& resource);
    // "tb_next" and "tb_Start".
    void measuringButtonsEnabled(bool enabled);
    // "tb_save".
    void saveEnabled(bool enabled);
    // Both backgrounds are ready and automatic measuring (V1.0/AutoCheck) is on: the window clears
    // the automatic cycle's busy flag and starts its 500 ms timer.
    void automaticCycleReady();

private:
    void sideReady(bool left);

    engine::Kestran& engine_;
    workflow::Dialogs& dialogs_;
    const workflow::Session& session_;
    bool leftBackgroundOk_ = false;
    bool rightBackgroundOk_ = false;
    bool backgroundReady_ = false;
};

} // namespace calibration
