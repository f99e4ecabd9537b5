#include "ui/main/NoFramMain.h"

#include "drivers/gate/GateDevices.h"
#include "records/Statements.h"
#include "resources/Resources.h"
#include "ui/main/ChangeUserPanel.h"
#include "ui/main/Log.h"
#include "ui/main/ScannerLamps.h"
#include "widgets/Frameless.h"
#include "widgets/QCircularBar.h"
#include "workflow/Session.h"

#include <QComboBox>
#include <QCompleter>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpressionValidator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

namespace ui {

NoFramMain::NoFramMain(const StationContext& context, QWidget* parent)
    : QWidget(parent), context_(context), devices_(std::make_unique<gate::GateDevices>(context.deviceWaits))
{
    // 1. The form, the engine (with the devices and their locks) and the animations.
    setObjectName(QStringLiteral("NoFramMain"));
    setFixedSize(1280, 720);
    setWindowTitle(QStringLiteral("车辆外廓尺寸测量系统"));
    form_.setupUi(this);
    create3DView();
    createPages();

    // 2. Pictures hidden until they exist.
    form_.widget_FrontImage->hide();
    form_.widget_RearImage->hide();

    // 3. Frameless, with the station's icon and the operator's name.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowIcon(QIcon(resources::kTruckIcon));
    new widgets::FramelessMover(this);
    background_ = QPixmap(resources::kBackground);
    form_.le_surveyor->setText(QStringLiteral("测量员：") + session().userName);

    // 4. The vehicle-type selector shows many entries and completes without regard to case.
    form_.cb_VehicleType->setMaxVisibleItems(80);
    if (QCompleter* completer = form_.cb_VehicleType->completer())
        completer->setCaseSensitivity(Qt::CaseInsensitive);

    // 5. Value fields take up to six digits, the line code two letters.
    setUpValidators();

    // 6. The gauge and the connections of this window's own slots.
    setUpGauge();
    connectShell();
    connectSystem();

    // 7. The station row: unit name and line code.
    loadStationRow();

    // 10. Remote control mode: the tray icon, where the platform has a tray.
    if (session().remoteControl && QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon_ = new QSystemTrayIcon(QIcon(resources::kTruckIcon), this);
        trayIcon_->setToolTip(QStringLiteral("车辆外廓尺寸测量系统"));
        trayIcon_->show();
    }
    state_.hostStatusCode = 1;

    // 11. The automatic cycle's timer; the start-axle selector and the offline test stay hidden.
    autoCheckTimer_ = new QTimer(this);
    autoCheckTimer_->setObjectName(QStringLiteral("autoCheckTimer"));
    autoCheckTimer_->setInterval(500);
    form_.cb_StartAxis->hide();
    form_.tb_TestOffline->hide();
}

NoFramMain::~NoFramMain() = default;

engine::Kestran& NoFramMain::kestran()
{
    return devices_->kestran();
}

void NoFramMain::setStatus(const QString& text)
{
    form_.lb_InfoLabel->setText(text);
}

void NoFramMain::setUpValidators()
{
    const QRegularExpression digits(QStringLiteral("[0-9]{1,6}"));
    for (QLineEdit* field : form_.standardFields() + form_.measuredFields())
        field->setValidator(new QRegularExpressionValidator(digits, field));
}

void NoFramMain::setUpGauge()
{
    QCircularBar* gauge = form_.RoundBar6;
    gauge->setStartAngle(210);
    gauge->setEndAngle(-30);
    gauge->setBarSize(6);
    gauge->setMinValue(0);
    gauge->setMaxValue(100);
    gauge->setValue(20);
    gauge->setPrecision(1);
    gauge->setSteps(20);
    gauge->setForeground(QColor(0, 240, 0, 255));
    gauge->setThreshold(
        100); // refused (not below the maximum): the threshold stays 80, and is switched off next
    gauge->setThresholdEnabled(false);
    gauge->setLabel(QString());
    gauge->setCircularBarEnabled(true);
    gauge->setNumericIndicatorEnabled(false);
    gauge->setCoverGlassEnabled(true);
}

void NoFramMain::loadStationRow()
{
    QSqlQuery query;
    query.prepare(QString::fromLatin1(records::sql::SelectSettingById));
    query.addBindValue(QString::fromLatin1(records::sql::kSettingRowId));
    if (!query.exec()) {
        qCWarning(lcWindow) << "the station row cannot be read:" << query.lastError().text();
        return;
    }
    if (!query.next()) {
        qCWarning(lcWindow) << "the station row" << records::sql::kSettingRowId << "is missing";
        return;
    }
    session().unitName = query.value(1).toString();
    session().lineCode = query.value(2).toString();
    form_.lb_UnitName->setText(session().unitName);
}

void NoFramMain::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (background_.size() != size() && !background_.isNull())
        background_ = background_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap(0, 0, background_);
}

} // namespace ui
