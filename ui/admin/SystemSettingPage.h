#pragma once

#include "config/Keys.h"

#include <QHash>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace platform {
enum class NetworkMode;
}
namespace sys {
class WallClock;
}
namespace workflow {
class Dialogs;
struct Session;
} // namespace workflow

namespace ui {

class SettingsEffects;

// The system settings page (widget_SystemSetting): the station row of the local database (unit name
// and line code) and every operator-facing setting, each field bound to its key. The fields are filled
// from the stores before their signals are connected, so opening the page writes nothing; afterwards
// every change writes its key at once (text fields on every text change, switches when toggled) and,
// where the running station must follow, tells SettingsEffects.
//
// Numeric fields take digits only and write a value only when it is a whole, acceptable number: an
// empty field or one out of range writes nothing, and the page's message line says so until the
// field holds a value again. The switches of the network modes, automatic measuring and the measuring
// method are stored as "1"/"0" ("1"/"2"), the other switches as booleans.
//
// User-interface thread only.
class SystemSettingPage : public QWidget
{
    Q_OBJECT
public:
    SystemSettingPage(workflow::Session& session, workflow::Dialogs& dialogs, const sys::WallClock& clock,
                      SettingsEffects& effects, const QSqlDatabase& db = QSqlDatabase::database(),
                      QWidget* parent = nullptr);

    QTabWidget* tabWidget_Setting = nullptr;

    // 用户信息
    QLineEdit* edit_department = nullptr;
    QLineEdit* edit_linecode = nullptr;
    QPushButton* btnTab2_confirm = nullptr;

    // 联网设置
    QCheckBox* cb_ConnectNet = nullptr;
    QLineEdit* leendpoint = nullptr;
    QLineEdit* lesoap_action = nullptr;
    QLineEdit* lesoap_action_w = nullptr;
    QLineEdit* lejyjgbh = nullptr;
    QLineEdit* lejkid = nullptr;
    QLineEdit* lekey = nullptr;
    QLineEdit* legwjysbbh = nullptr;
    QLineEdit* lejkxlh = nullptr;
    QLineEdit* edit_ServerIP = nullptr;
    QLineEdit* edit_ServerPort = nullptr;
    QLineEdit* edit_LocalIP = nullptr;
    QLineEdit* edit_LocalPort = nullptr;
    QCheckBox* cb_CommandFileMode = nullptr;
    QLineEdit* edit_CommandFile = nullptr;
    QToolButton* tb_GetCommandFile = nullptr;
    QCheckBox* cb_AutoCheck = nullptr;

    // 设备参数
    QLineEdit* edit_CameraIP1 = nullptr;
    QLineEdit* edit_CameraIP2 = nullptr;
    QLineEdit* edit_CameraUser = nullptr;
    QLineEdit* edit_CameraPassword = nullptr;
    QLineEdit* edit_ScannerIPLeft = nullptr;
    QLineEdit* edit_ScannerIPRight = nullptr;
    QLineEdit* edit_ScannerIPFront = nullptr;
    QLineEdit* edit_ScannerPort = nullptr;
    QCheckBox* cb_MeasureAxisDistance = nullptr;
    QLineEdit* edit_AxisDistanceComPort = nullptr;
    QLineEdit* edit_AxisDistanceBaud = nullptr;
    QCheckBox* cb_MeasureWeight = nullptr;
    QCheckBox* cb_MeasureWeightAuto = nullptr;
    QLineEdit* edit_WeightComPort = nullptr;
    QLineEdit* edit_WeightBaud = nullptr;
    QLineEdit* edit_WeigthDataFile = nullptr;
    QToolButton* tb_GetDataFile = nullptr;
    QLineEdit* edit_Weight = nullptr;
    QCheckBox* cb_MeasureFender = nullptr;
    QCheckBox* cb_MeasureCargobox = nullptr;
    QCheckBox* cb_MeasurePinPos = nullptr;
    QLineEdit* edit_PinDistanceComPort = nullptr;
    QLineEdit* edit_PinOffset = nullptr;
    QLineEdit* edit_LedType = nullptr;
    QLineEdit* edit_LedComPort = nullptr;
    QLineEdit* edit_LedBaud = nullptr;
    QLineEdit* edit_LimitVelocity = nullptr;
    QRadioButton* rb_MeasureMethod1 = nullptr;
    QRadioButton* rb_MeasureMethod2 = nullptr;

    // 路径设置
    QLineEdit* le_ImagePath = nullptr;
    QToolButton* tb_GetImagePath = nullptr;

    // Refusals, failures and the station row's outcome.
    QLabel* lb_SettingMessage = nullptr;
    QPushButton* pb_SettingBack = nullptr;

    // The fields that appear with their switch.
    QWidget* axisDistanceFields() const { return axisDistanceFields_; }
    QWidget* weightFields() const { return weightFields_; }

public slots:
    // Station row.
    void SetDepartment();

    // 联网设置
    void ConnectNetChecked(bool on);
    void setEndpoint(const QString& text);
    void setSoap_action(const QString& text);
    void setSoap_action_w(const QString& text);
    void setJyjgbh(const QString& text);
    void setJkid(const QString& text);
    void setWebKey(const QString& text);
    void setGwjysbbh(const QString& text);
    void setJkxlh(const QString& text);
    void setServerIP(const QString& text);
    void setServerPort(const QString& text);
    void setLocalIP(const QString& text);
    void setLocalPort(const QString& text);
    void CommandNetChecked(bool on);
    void SetCommandFilePath(const QString& text);
    void GetCommandFilePath();
    void setAutoCheck(bool on);

    // 设备参数
    void setCameraIP1(const QString& text);
    void setCameraIP2(const QString& text);
    void setCameraUser(const QString& text);
    void setCameraPassword(const QString& text);
    void setScannerIPLeft(const QString& text);
    void setScannerIPRight(const QString& text);
    void setScannerIPFront(const QString& text);
    void setScannerPort(const QString& text);
    void setMeasureAxisDistance(bool on);
    void setAxisDistanceComPort(const QString& text);
    void setAxisDistanceBaud(const QString& text);
    void setMeasureWeight(bool on);
    void setMeasureWeightAuto(bool on);
    void setWeightComPort(const QString& text);
    void setWeigthBaud(const QString& text);
    void SetWeigthDataFile(const QString& text);
    void GetWeigthDataFile();
    void setMeasureFender(bool on);
    void setMeasureCargobox(bool on);
    void setMeasurePinPos(bool on);
    void setPinDistanceComPort(const QString& text);
    void setOffsetWheelPin(const QString& text);
    void setLEDType(const QString& text);
    void setLEDPort(const QString& text);
    void setLEDBaudrate(const QString& text);
    void setLimitVelocity(const QString& text);
    void setMeasureMethod(bool checked);

    // 路径设置
    void SetImagePath(const QString& text);
    void GetImagePath();

    // The weighing device's last weight, in kg, for edit_Weight.
    void showWeight(int kilograms);

signals:
    void closeRequested();
    // The station row was stored: the session holds the new unit name and line code.
    void stationRowChanged();

private:
    // How a line edit's text becomes its key's value.
    struct Binding
    {
        enum Kind {
            Text,         // stored as typed
            RequiredText, // stored as typed, never empty
            Integer,      // a whole number in [minimum, maximum], stored as decimal text
            Decimal       // a number with up to three decimals in [minimum, maximum], stored as typed
        };
        config::KeyId key;
        QString what; // the field's label, for the message line
        Kind kind = Text;
        double minimum = 0;
        double maximum = 0;
        std::function<QString()> read; // the key's value as the field shows it
    };

    void buildNetworkTab(QWidget* tab);
    void buildDeviceTab(QWidget* tab);
    QLineEdit* boundField(const char* name, Binding binding);
    QCheckBox* checkBox(const char* name, const QString& text);
    void fill();
    void connectFields();

    // Writes the field's value when it is acceptable; false when nothing was written.
    bool store(QLineEdit* field, const QString& text);
    bool write(const config::KeyId& key, const QVariant& value, QWidget* field);
    // After a write of `key`: clears the field's message, or says the store cannot be written.
    bool stored(const config::KeyId& key, bool written, QWidget* field);
    void writeSwitch(const config::BoolKey& key, bool on, QWidget* field);
    void writeOneZero(const config::KeyId& key, bool on, QWidget* field);
    void switchNetworkMode(platform::NetworkMode mode, bool on);
    void showFieldsOfSwitches();
    // The message line: `field` is what it speaks of, cleared when that field is stored again.
    void tell(const QString& text, QWidget* field = nullptr);
    // A value the field's key cannot take: says why and what stays stored.
    void refuse(QLineEdit* field, const QString& why);
    void informOperator(const QString& text);

    workflow::Session& session_;
    workflow::Dialogs& dialogs_;
    const sys::WallClock& clock_;
    SettingsEffects& effects_;
    QSqlDatabase db_;
    QHash<QLineEdit*, Binding> bindings_;
    QWidget* messageField_ = nullptr;
    QWidget* axisDistanceFields_ = nullptr;
    QWidget* weightFields_ = nullptr;
};

} // namespace ui
