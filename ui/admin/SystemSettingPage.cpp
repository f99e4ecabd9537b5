/*
 * Builds the administrator's system settings page and writes each change to its key as soon as it
 * is made. The tab builders create every line edit through boundField, which records in bindings_
 * the key, label, kind, range and reader of that field. fill() then shows the stored values and
 * the station row from the database, and only after that does connectFields() route each
 * textChanged to a slot that passes the text to store(). store() checks the text against its
 * binding and writes it, or refuses it and reports in lb_SettingMessage. Switches write their keys
 * directly and then call SettingsEffects, while the unit name and line code reach the database
 * only through SetDepartment.
 */
#include "ui/admin/SystemSettingPage.h"

#include "config/Gbk.h"
#include "config/IniSettings.h"
#include "config/SerialDevices.h"
#include "platform/ModeSwitches.h"
#include "records/Statements.h"
#include "sys/WallClock.h"
#include "ui/admin/Log.h"
#include "ui/admin/PageParts.h"
#include "ui/admin/SettingsEffects.h"
#include "workflow/Dialogs.h"
#include "workflow/Session.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

namespace ui {
namespace {

namespace keys = config::keys;

// Highest TCP port; every port field accepts 1 up to this.
constexpr int kLastTcpPort = 65535;
// Lower and upper bounds of the three baud rate fields; 4000000 has seven digits, the most that
// the integer validator and store() let through.
constexpr int kSlowestBaud = 50;
constexpr int kFastestBaud = 4000000;
// 100 m/s: far beyond any vehicle in the lane, and a limit that fits the field.
constexpr int kFastestSpeedLimit = 100000;
// The pin offset field accepts -99999 to 99999; its negative minimum is what lets boundField allow
// a leading minus.
constexpr int kLargestOffset = 99999;

// Text written for the two keys kept as "1"/"0" rather than as a boolean: AutoCheck through
// writeOneZero, and MeasureMethod, where "2" is the other choice.
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

QString number(int value)
{
    return QString::number(value);
}

// A tool button "..." whose accessible name says what it chooses.
QToolButton* browseButton(const char* name, const QString& purpose, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QStringLiteral("..."));
    button->setToolTip(purpose);
    button->setAccessibleName(purpose);
    return button;
}

// A group of labelled rows.
struct Rows
{
    // The grid the rows go into; its owner is the widget given to rowsIn.
    QGridLayout* grid;
    // Next free grid row. add and addWide advance it, and code that places widgets straight into
    // the grid must advance it itself, as the station button and the measuring method row do.
    int row = 0;

    // The label goes into the current row through AddRow; an optional extra widget, such as a
    // browse button or a unit label, goes into column 2 of the same row.
    void add(QLabel* label, QWidget* extra = nullptr)
    {
        AddRow(*grid, row, label);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    }
    // Spans all three columns, for check boxes and the nested field containers.
    void addWide(QWidget* w) { grid->addWidget(w, row++, 0, 1, 3); }
};

Rows rowsIn(QWidget* box)
{
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Only column 1, the field column, grows, so labels and the buttons in column 2 keep their
    // width.
    grid->setColumnStretch(1, 1);
    // Rows keep their height; a taller box leaves the room below them.
    grid->setAlignment(Qt::AlignTop);
    return Rows{grid};
}

QGroupBox* group(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    return box;
}

} // namespace

// Order matters: the tab builders register every bound field, fill() shows the stored values, and
// connectFields() wires the slots last.
SystemSettingPage::SystemSettingPage(workflow::Session& session, workflow::Dialogs& dialogs,
                                     const sys::WallClock& clock, SettingsEffects& effects,
                                     const QSqlDatabase& db, QWidget* parent)
    : QWidget(parent), session_(session), dialogs_(dialogs), clock_(clock), effects_(effects), db_(db)
{
    setObjectName(QStringLiteral("widget_SystemSetting"));
    PaintPageBackground(*this);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(40, 20, 40, 20);
    page->addWidget(PageHeading(QStringLiteral("系统设定"), this));

    tabWidget_Setting = new QTabWidget(this);
    tabWidget_Setting->setObjectName(QStringLiteral("tabWidget_Setting"));
    page->addWidget(tabWidget_Setting, 1);

    // 用户信息: the station row.
    auto* station = new QWidget;
    {
        auto* outer = new QVBoxLayout(station);
        auto* box = new QWidget(station);
        // Keeps the rows narrow on a wide window; the stretch below takes the spare height.
        box->setMaximumWidth(760);
        Rows rows = rowsIn(box);
        // Neither the unit name nor the line code is bound: they have no key and are written to
        // the database only when btnTab2_confirm is clicked.
        edit_department = new QLineEdit(box);
        edit_department->setObjectName(QStringLiteral("edit_department"));
        edit_department->setMaxLength(100);
        edit_department->setPlaceholderText(QStringLiteral("请填写检测单位名称，此名称将出现在打印报表上"));
        rows.add(Labelled(QStringLiteral("单位名称"), edit_department, box));
        edit_linecode = new QLineEdit(box);
        edit_linecode->setObjectName(QStringLiteral("edit_linecode"));
        // Exactly two letters. A single letter is intermediate input, so the field can hold it,
        // but SetDepartment then refuses it through hasAcceptableInput.
        edit_linecode->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[a-zA-Z]{2,2}")), edit_linecode));
        edit_linecode->setMaximumWidth(80);
        rows.add(Labelled(QStringLiteral("检测线代号"), edit_linecode, box));
        btnTab2_confirm = new QPushButton(QStringLiteral("设置"), box);
        btnTab2_confirm->setObjectName(QStringLiteral("btnTab2_confirm"));
        btnTab2_confirm->setMinimumSize(110, 34);
        // Placed by hand in column 1 and aligned left, so the row counter is advanced here.
        rows.grid->addWidget(btnTab2_confirm, rows.row++, 1, Qt::AlignLeft);
        outer->addWidget(box);
        outer->addStretch();
    }
    tabWidget_Setting->addTab(station, QStringLiteral("用户信息"));

    auto* network = new QWidget;
    buildNetworkTab(network);
    tabWidget_Setting->addTab(network, QStringLiteral("联网设置"));

    auto* devices = new QWidget;
    buildDeviceTab(devices);
    tabWidget_Setting->addTab(devices, QStringLiteral("  设备参数  "));

    auto* paths = new QWidget;
    {
        auto* outer = new QVBoxLayout(paths);
        auto* box = new QWidget(paths);
        box->setMaximumWidth(760);
        Rows rows = rowsIn(box);
        // Plain Text binding: an empty path is stored as it is.
        le_ImagePath = boundField("le_ImagePath",
                                  {keys::user::ImagePath.id, QStringLiteral("图片缓存路径"), Binding::Text, 0,
                                   0, [] { return config::SettingText(keys::user::ImagePath); }});
        tb_GetImagePath = browseButton("tb_GetImagePath", QStringLiteral("选择图片缓存路径"), box);
        rows.add(Labelled(QStringLiteral("图片缓存路径"), le_ImagePath, box), tb_GetImagePath);
        outer->addWidget(box);
        outer->addStretch();
    }
    tabWidget_Setting->addTab(paths, QStringLiteral("路径设置"));

    auto* note = new QLabel(QStringLiteral("注意仅管理员可对此页修改，数据保存到注册表"), this);
    note->setObjectName(QStringLiteral("lb_SettingNote"));
    page->addWidget(note);

    auto* bottom = new QHBoxLayout;
    lb_SettingMessage = new QLabel(this);
    lb_SettingMessage->setObjectName(QStringLiteral("lb_SettingMessage"));
    lb_SettingMessage->setWordWrap(true);
    // The message stays until tell replaces it or stored() clears it after a successful write from
    // the same field.
    lb_SettingMessage->setStyleSheet(QStringLiteral("color: #c0392b;"));
    bottom->addWidget(lb_SettingMessage, 1);
    pb_SettingBack = BackButton("pb_SettingBack", this);
    bottom->addWidget(pb_SettingBack);
    page->addLayout(bottom);

    // Everything shows what is stored before any change can be written.
    fill();
    // Connecting after fill() means fill's setText and setChecked calls fire no slots, so loading
    // neither writes every value straight back nor calls the effects.
    connectFields();
}

// The validator only limits what can be typed; store() makes the final check. The field is
// parented to the page until a layout takes it.
QLineEdit* SystemSettingPage::boundField(const char* name, Binding binding)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(QLatin1String(name));
    switch (binding.kind) {
    case Binding::Integer:
        // With a negative minimum, as for edit_PinOffset, a leading "-" is allowed. Partial input
        // such as "" or "-" passes the validator, so textChanged can carry text that store() then
        // refuses.
        field->setValidator(new QRegularExpressionValidator(
            QRegularExpression(binding.minimum < 0 ? QStringLiteral("-?[0-9]{0,7}")
                                                   : QStringLiteral("[0-9]{0,7}")),
            field));
        break;
    case Binding::Decimal:
        // Up to six whole digits and three decimals. "12." passes here but not store()'s pattern,
        // which needs at least one digit after the point.
        field->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,6}(\\.[0-9]{0,3})?")), field));
        break;
    case Binding::Text:
    case Binding::RequiredText:
        break;
    }
    // Every bound field is kept here; connectFields asserts one slot per entry.
    bindings_.insert(field, std::move(binding));
    return field;
}

QCheckBox* SystemSettingPage::checkBox(const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(name));
    return box;
}

void SystemSettingPage::buildNetworkTab(QWidget* tab)
{
    auto* columns = new QHBoxLayout(tab);
    columns->setSpacing(30);

    auto* platform = group(QStringLiteral("监管平台"), tab);
    Rows web = rowsIn(platform);
    cb_ConnectNet = checkBox("cb_ConnectNet", QStringLiteral("自主联网工作方式"));
    web.addWide(cb_ConnectNet);
    // One row per platform field: where to put the created edit, its object name, its key and its
    // label.
    struct WebField
    {
        QLineEdit** field;
        const char* name;
        const config::TextKey& key;
        QString label;
    };
    const WebField webFields[] = {
        {&leendpoint, "leendpoint", keys::user::Endpoint, QStringLiteral("web服务endpoint")},
        {&lesoap_action, "lesoap_action", keys::user::Soap_action, QStringLiteral("web服务soap_action")},
        {&lesoap_action_w, "lesoap_action_w", keys::user::Soap_action_w,
         QStringLiteral("web服务soap_action")},
        {&lejyjgbh, "lejyjgbh", keys::user::Jyjgbh, QStringLiteral("检验机构编号")},
        {&lejkid, "lejkid", keys::user::WebJkid, QStringLiteral("查询接口ID")},
        {&lekey, "lekey", keys::user::WebKey, QStringLiteral("Key")},
        {&legwjysbbh, "legwjysbbh", keys::user::Gwjysbbh, QStringLiteral("工位检测设备编号")},
        {&lejkxlh, "lejkxlh", keys::user::Jkxlh, QStringLiteral("接口序列号")},
    };
    for (const WebField& f : webFields) {
        // The reader keeps the key's address rather than `f`, because webFields ends with this
        // function while the reader is still called later by fill() and refuse().
        const config::TextKey* key = &f.key;
        *f.field = boundField(
            f.name, {key->id, f.label, Binding::Text, 0, 0, [key] { return config::SettingText(*key); }});
        web.add(Labelled(f.label, *f.field, platform));
    }
    // The two soap_action fields share their label: their accessible names tell them apart.
    lesoap_action_w->setAccessibleName(QStringLiteral("web服务soap_action（写入）"));
    columns->addWidget(platform, 3);

    auto* right = new QVBoxLayout;
    auto* host = group(QStringLiteral("控制主机"), tab);
    Rows hostRows = rowsIn(host);
    // RequiredText: store() refuses blank text, and for INI keys characters that GBK lacks; the
    // form of the address is not checked.
    edit_ServerIP = boundField("edit_ServerIP",
                               {keys::user::ServerIP.id, QStringLiteral("控制主机IP"), Binding::RequiredText,
                                0, 0, [] { return config::SettingText(keys::user::ServerIP); }});
    hostRows.add(Labelled(QStringLiteral("IP"), edit_ServerIP, host));
    edit_ServerIP->setAccessibleName(QStringLiteral("控制主机IP"));
    // Stored as the parsed number, so "0080" is written as "80".
    edit_ServerPort = boundField(
        "edit_ServerPort", {keys::user::ServerPort.id, QStringLiteral("控制主机端口"), Binding::Integer, 1,
                            kLastTcpPort, [] { return number(config::SettingInt(keys::user::ServerPort)); }});
    hostRows.add(Labelled(QStringLiteral("控制主机端口"), edit_ServerPort, host));
    right->addWidget(host);

    auto* local = group(QStringLiteral("本地主机"), tab);
    Rows localRows = rowsIn(local);
    edit_LocalIP = boundField("edit_LocalIP",
                              {keys::user::LocalIP.id, QStringLiteral("本地主机IP"), Binding::RequiredText, 0,
                               0, [] { return config::SettingText(keys::user::LocalIP); }});
    localRows.add(Labelled(QStringLiteral("IP"), edit_LocalIP, local));
    edit_LocalIP->setAccessibleName(QStringLiteral("本地主机IP"));
    edit_LocalPort = boundField(
        "edit_LocalPort", {keys::user::LocalPort.id, QStringLiteral("本地主机端口"), Binding::Integer, 1,
                           kLastTcpPort, [] { return number(config::SettingInt(keys::user::LocalPort)); }});
    localRows.add(Labelled(QStringLiteral("本地主机端口"), edit_LocalPort, local));
    right->addWidget(local);

    auto* command = group(QStringLiteral("命令响应"), tab);
    Rows commandRows = rowsIn(command);
    cb_CommandFileMode = checkBox("cb_CommandFileMode", QStringLiteral("命令响应联网工作方式"));
    commandRows.addWide(cb_CommandFileMode);
    // A blank command file path is refused, as are the other RequiredText fields.
    edit_CommandFile =
        boundField("edit_CommandFile",
                   {keys::user::CommandNetFilePath.id, QStringLiteral("文件路径"), Binding::RequiredText, 0,
                    0, [] { return config::SettingText(keys::user::CommandNetFilePath); }});
    tb_GetCommandFile = browseButton("tb_GetCommandFile", QStringLiteral("选择指令缓存路径"), command);
    commandRows.add(Labelled(QStringLiteral("文件路径"), edit_CommandFile, command), tb_GetCommandFile);
    // Writes AutoCheck as "1"/"0" and starts or stops the automatic cycle through the effects.
    cb_AutoCheck = checkBox("cb_AutoCheck", QStringLiteral("自动测量"));
    commandRows.addWide(cb_AutoCheck);
    right->addWidget(command);
    right->addStretch();
    columns->addLayout(right, 2);
}

void SystemSettingPage::buildDeviceTab(QWidget* tab)
{
    auto* grid = new QGridLayout(tab);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(10);

    // Each helper returns a reader tied to the key object it was given; the reader refers to that
    // object whenever fill() or refuse() calls it.
    const auto text = [](const config::TextKey& key) { return [&key] { return config::SettingText(key); }; };
    const auto integer = [](const config::IntKey& key) {
        return [&key] { return number(config::SettingInt(key)); };
    };

    // Cameras.
    auto* cameras = group(QStringLiteral("相机"), tab);
    Rows cameraRows = rowsIn(cameras);
    edit_CameraIP1 =
        boundField("edit_CameraIP1", {keys::user::FrontCameraIP.id, QStringLiteral("一号相机IP"),
                                      Binding::RequiredText, 0, 0, text(keys::user::FrontCameraIP)});
    cameraRows.add(Labelled(QStringLiteral("一号相机IP"), edit_CameraIP1, cameras));
    edit_CameraIP2 =
        boundField("edit_CameraIP2", {keys::user::RearCameraIP.id, QStringLiteral("二号相机IP"),
                                      Binding::RequiredText, 0, 0, text(keys::user::RearCameraIP)});
    cameraRows.add(Labelled(QStringLiteral("二号相机IP"), edit_CameraIP2, cameras));
    edit_CameraUser = boundField("edit_CameraUser", {keys::user::CameraUser.id, QStringLiteral("登录名"),
                                                     Binding::Text, 0, 0, text(keys::user::CameraUser)});
    cameraRows.add(Labelled(QStringLiteral("登录名"), edit_CameraUser, cameras));
    edit_CameraPassword =
        boundField("edit_CameraPassword", {keys::user::CameraPassword.id, QStringLiteral("口令"),
                                           Binding::Text, 0, 0, text(keys::user::CameraPassword)});
    // refuse() shows "***" instead of the kept value for this field, because its echo mode is not
    // Normal.
    edit_CameraPassword->setEchoMode(QLineEdit::Password);
    cameraRows.add(Labelled(QStringLiteral("口  令"), edit_CameraPassword, cameras));
    grid->addWidget(cameras, 0, 0);

    // Scanners, in the INI file.
    auto* scanners = group(QStringLiteral("雷达"), tab);
    Rows scannerRows = rowsIn(scanners);
    // Text fields whose key's store is the INI file also go through store()'s GBK check.
    edit_ScannerIPLeft =
        boundField("edit_ScannerIPLeft", {keys::tcp::IPLeft.id, QStringLiteral("左侧雷达IP"),
                                          Binding::RequiredText, 0, 0, text(keys::tcp::IPLeft)});
    scannerRows.add(Labelled(QStringLiteral("左侧雷达IP"), edit_ScannerIPLeft, scanners));
    edit_ScannerIPRight =
        boundField("edit_ScannerIPRight", {keys::tcp::IPRight.id, QStringLiteral("右侧雷达IP"),
                                           Binding::RequiredText, 0, 0, text(keys::tcp::IPRight)});
    scannerRows.add(Labelled(QStringLiteral("右侧雷达IP"), edit_ScannerIPRight, scanners));
    edit_ScannerIPFront =
        boundField("edit_ScannerIPFront", {keys::tcp::IPFront.id, QStringLiteral("前侧雷达IP"),
                                           Binding::RequiredText, 0, 0, text(keys::tcp::IPFront)});
    scannerRows.add(Labelled(QStringLiteral("前侧雷达IP"), edit_ScannerIPFront, scanners));
    edit_ScannerPort =
        boundField("edit_ScannerPort", {keys::tcp::Port.id, QStringLiteral("端口号"), Binding::Integer, 1,
                                        kLastTcpPort, integer(keys::tcp::Port)});
    scannerRows.add(Labelled(QStringLiteral("端口号"), edit_ScannerPort, scanners));
    grid->addWidget(scanners, 1, 0);

    // Axle distances.
    auto* axles = group(QStringLiteral("轴距"), tab);
    Rows axleRows = rowsIn(axles);
    cb_MeasureAxisDistance = checkBox("cb_MeasureAxisDistance", QStringLiteral("启用轴距测量"));
    axleRows.addWide(cb_MeasureAxisDistance);
    // Holds the axle distance fields so showFieldsOfSwitches can hide them all together while
    // cb_MeasureAxisDistance is off.
    axisDistanceFields_ = new QWidget(axles);
    axisDistanceFields_->setObjectName(QStringLiteral("axisDistanceFields"));
    Rows axleFieldRows = rowsIn(axisDistanceFields_);
    // Zero margins keep the nested rows in line with the rows of the outer box.
    axleFieldRows.grid->setContentsMargins(0, 0, 0, 0);
    edit_AxisDistanceComPort =
        boundField("edit_AxisDistanceComPort",
                   {keys::user::AxisDistancePort.id, QStringLiteral("轴距传感器串口"), Binding::Integer, 1,
                    config::kLastComPort, integer(keys::user::AxisDistancePort)});
    axleFieldRows.add(
        Labelled(QStringLiteral("轴距传感器串口"), edit_AxisDistanceComPort, axisDistanceFields_));
    edit_AxisDistanceBaud =
        boundField("edit_AxisDistanceBaud",
                   {keys::user::AxisDistanceBaud.id, QStringLiteral("轴距传感器波特率"), Binding::Integer,
                    kSlowestBaud, kFastestBaud, integer(keys::user::AxisDistanceBaud)});
    axleFieldRows.add(Labelled(QStringLiteral("波特率"), edit_AxisDistanceBaud, axisDistanceFields_));
    edit_AxisDistanceBaud->setAccessibleName(QStringLiteral("轴距传感器波特率"));
    axleRows.addWide(axisDistanceFields_);
    grid->addWidget(axles, 2, 0);

    // Kerb mass.
    auto* weight = group(QStringLiteral("整备质量"), tab);
    Rows weightRows = rowsIn(weight);
    cb_MeasureWeight = checkBox("cb_MeasureWeight", QStringLiteral("启用整备质量测量"));
    weightRows.addWide(cb_MeasureWeight);
    weightFields_ = new QWidget(weight);
    weightFields_->setObjectName(QStringLiteral("weightFields"));
    Rows weightFieldRows = rowsIn(weightFields_);
    weightFieldRows.grid->setContentsMargins(0, 0, 0, 0);
    cb_MeasureWeightAuto = checkBox("cb_MeasureWeightAuto", QStringLiteral("自动读取"));
    // Inside weightFields_, the automatic reading switch hides along with the weight fields;
    // showFieldsOfSwitches also disables it while weighing is off.
    cb_MeasureWeightAuto->setParent(weightFields_);
    weightFieldRows.addWide(cb_MeasureWeightAuto);
    edit_WeightComPort =
        boundField("edit_WeightComPort",
                   {keys::user::WeightComPort.id, QStringLiteral("称重传感器串口"), Binding::Integer, 1,
                    config::kLastComPort, integer(keys::user::WeightComPort)});
    weightFieldRows.add(Labelled(QStringLiteral("称重传感器串口"), edit_WeightComPort, weightFields_));
    edit_WeightBaud = boundField(
        "edit_WeightBaud", {keys::user::WeightBaud.id, QStringLiteral("称重传感器波特率"), Binding::Integer,
                            kSlowestBaud, kFastestBaud, integer(keys::user::WeightBaud)});
    weightFieldRows.add(Labelled(QStringLiteral("波特率"), edit_WeightBaud, weightFields_));
    edit_WeightBaud->setAccessibleName(QStringLiteral("称重传感器波特率"));
    edit_WeigthDataFile = boundField("edit_WeigthDataFile",
                                     {keys::user::MeasureWeightFile.id, QStringLiteral("整备质量数据文件"),
                                      Binding::RequiredText, 0, 0, text(keys::user::MeasureWeightFile)});
    tb_GetDataFile = browseButton("tb_GetDataFile", QStringLiteral("选择整备质量数据文件"), weightFields_);
    weightFieldRows.add(Labelled(QStringLiteral("整备质量数据文件"), edit_WeigthDataFile, weightFields_),
                        tb_GetDataFile);
    // Not bound, so absent from bindings_ and from the slot table: read-only, and filled only
    // through showWeight.
    edit_Weight = new QLineEdit(weightFields_);
    edit_Weight->setObjectName(QStringLiteral("edit_Weight"));
    edit_Weight->setReadOnly(true);
    weightFieldRows.add(Labelled(QStringLiteral("重量值"), edit_Weight, weightFields_));
    weightRows.addWide(weightFields_);
    // The kerb mass box spans rows 0 and 1 of column 1.
    grid->addWidget(weight, 0, 1, 2, 1);

    // Trucks and trailers.
    auto* bodies = group(QStringLiteral("货车与挂车"), tab);
    Rows bodyRows = rowsIn(bodies);
    cb_MeasureFender = checkBox("cb_MeasureFender", QStringLiteral("计算货车栏板高度"));
    bodyRows.addWide(cb_MeasureFender);
    cb_MeasureCargobox = checkBox("cb_MeasureCargobox", QStringLiteral("计算货车车厢尺寸"));
    bodyRows.addWide(cb_MeasureCargobox);
    cb_MeasurePinPos = checkBox("cb_MeasurePinPos", QStringLiteral("计算挂车销轴距"));
    bodyRows.addWide(cb_MeasurePinPos);
    edit_PinDistanceComPort = boundField(
        "edit_PinDistanceComPort",
        {keys::settingsPage::PinDistanceComPort.id, QStringLiteral("销轴传感器串口"), Binding::Integer, 1,
         config::kLastComPort, integer(keys::settingsPage::PinDistanceComPort)});
    bodyRows.add(Labelled(QStringLiteral("销轴传感器串口"), edit_PinDistanceComPort, bodies));
    // The only field with a negative range: -99999 to 99999.
    edit_PinOffset = boundField("edit_PinOffset",
                                {keys::user::OffsetWheelPin.id, QStringLiteral("标定量"), Binding::Integer,
                                 -kLargestOffset, kLargestOffset, integer(keys::user::OffsetWheelPin)});
    bodyRows.add(Labelled(QStringLiteral("标定量"), edit_PinOffset, bodies));
    grid->addWidget(bodies, 2, 1);

    // LED screen and the measuring itself.
    auto* led = group(QStringLiteral("LED屏"), tab);
    Rows ledRows = rowsIn(led);
    // LED type accepts 0 to 99.
    edit_LedType = boundField("edit_LedType", {keys::led::LEDType.id, QStringLiteral("LED屏种类"),
                                               Binding::Integer, 0, 99, integer(keys::led::LEDType)});
    ledRows.add(Labelled(QStringLiteral("LED屏种类"), edit_LedType, led));
    edit_LedComPort =
        boundField("edit_LedComPort", {keys::led::LEDPort.id, QStringLiteral("LED屏串口"), Binding::Integer,
                                       1, config::kLastComPort, integer(keys::led::LEDPort)});
    ledRows.add(Labelled(QStringLiteral("LED屏串口"), edit_LedComPort, led));
    edit_LedBaud = boundField("edit_LedBaud",
                              {keys::led::LEDBaudrate.id, QStringLiteral("LED屏波特率"), Binding::Integer,
                               kSlowestBaud, kFastestBaud, integer(keys::led::LEDBaudrate)});
    ledRows.add(Labelled(QStringLiteral("波特率"), edit_LedBaud, led));
    edit_LedBaud->setAccessibleName(QStringLiteral("LED屏波特率"));
    grid->addWidget(led, 0, 2);

    auto* measuring = group(QStringLiteral("测量"), tab);
    Rows measuringRows = rowsIn(measuring);
    // Decimal from 1 to 100000 mm/s. The reader prints the stored float with QString::number, so a
    // stored 2500 shows as "2500".
    edit_LimitVelocity =
        boundField("edit_LimitVelocity",
                   {keys::engine::LimitVelocity.id, QStringLiteral("车速限定值"), Binding::Decimal, 1,
                    kFastestSpeedLimit,
                    [] { return QString::number(config::SettingFloat(keys::engine::LimitVelocity)); }});
    measuringRows.add(Labelled(QStringLiteral("车速限定值"), edit_LimitVelocity, measuring),
                      new QLabel(QStringLiteral("mm/s"), measuring));
    rb_MeasureMethod1 = new QRadioButton(QStringLiteral("相对"), measuring);
    rb_MeasureMethod1->setObjectName(QStringLiteral("rb_MeasureMethod1"));
    rb_MeasureMethod2 = new QRadioButton(QStringLiteral("绝对"), measuring);
    rb_MeasureMethod2->setObjectName(QStringLiteral("rb_MeasureMethod2"));
    // QButtonGroup is exclusive by default, so once fill() checks one button, exactly one of the
    // two is checked.
    auto* methods = new QButtonGroup(this);
    methods->addButton(rb_MeasureMethod1);
    methods->addButton(rb_MeasureMethod2);
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(rb_MeasureMethod1);
    methodRow->addWidget(rb_MeasureMethod2);
    methodRow->addStretch();
    // The label and the button row are placed by hand in columns 0 and 1, so the row counter is
    // advanced on the next line.
    measuringRows.grid->addWidget(new QLabel(QStringLiteral("测量方式"), measuring), measuringRows.row, 0,
                                  Qt::AlignRight | Qt::AlignVCenter);
    measuringRows.grid->addLayout(methodRow, measuringRows.row++, 1);
    grid->addWidget(measuring, 1, 2);

    // Row 3 holds no box; its stretch takes the spare height so the boxes keep their size at the
    // top. The three columns share the width equally.
    grid->setRowStretch(3, 1);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
}

// --- loading and connecting ---

void SystemSettingPage::fill()
{
    // Each field shows what its reader returns; no slot is connected yet, so nothing is written
    // back.
    for (auto it = bindings_.cbegin(); it != bindings_.cend(); ++it)
        it.key()->setText(it.value().read());

    // The station row is read by its fixed id, with column 1 as the unit name and column 2 as the
    // line code. On failure both fields stay empty and only a warning is logged.
    QSqlQuery row(db_);
    row.prepare(QString::fromLatin1(records::sql::SelectSettingById));
    row.addBindValue(QString::fromLatin1(records::sql::kSettingRowId));
    if (row.exec() && row.next()) {
        edit_department->setText(row.value(1).toString());
        edit_linecode->setText(row.value(2).toString());
    } else {
        qCWarning(lcAdmin) << "the station row cannot be read:" << row.lastError().text();
    }

    cb_ConnectNet->setChecked(config::SettingBool(keys::user::ConnectNetmode));
    cb_CommandFileMode->setChecked(config::SettingBool(keys::user::CommandNetmode));
    // AutoCheck is read as a number because setAutoCheck stores it as "1"/"0".
    cb_AutoCheck->setChecked(config::SettingInt(keys::user::AutoCheck) != 0);
    cb_MeasureAxisDistance->setChecked(config::SettingBool(keys::user::CheckAxisDisatnce));
    cb_MeasureWeight->setChecked(config::SettingBool(keys::user::MeasureWeight));
    cb_MeasureWeightAuto->setChecked(config::SettingBool(keys::user::CheckWeight));
    cb_MeasureFender->setChecked(config::SettingBool(keys::user::MeasureFender));
    cb_MeasureCargobox->setChecked(config::SettingBool(keys::user::MeasureCargobox));
    cb_MeasurePinPos->setChecked(config::SettingBool(keys::user::AxisMeasurePinPos));
    (config::SettingInt(keys::user::MeasureMethod) == 2 ? rb_MeasureMethod2 : rb_MeasureMethod1)
        ->setChecked(true);
    // Called by hand because the toggled slots that normally keep visibility in step are not
    // connected yet.
    showFieldsOfSwitches();
}

void SystemSettingPage::connectFields()
{
    using Self = SystemSettingPage;
    // Each bound field paired with the slot that passes its text to store().
    const std::pair<QLineEdit*, void (Self::*)(const QString&)> texts[] = {
        {leendpoint, &Self::setEndpoint},
        {lesoap_action, &Self::setSoap_action},
        {lesoap_action_w, &Self::setSoap_action_w},
        {lejyjgbh, &Self::setJyjgbh},
        {lejkid, &Self::setJkid},
        {lekey, &Self::setWebKey},
        {legwjysbbh, &Self::setGwjysbbh},
        {lejkxlh, &Self::setJkxlh},
        {edit_ServerIP, &Self::setServerIP},
        {edit_ServerPort, &Self::setServerPort},
        {edit_LocalIP, &Self::setLocalIP},
        {edit_LocalPort, &Self::setLocalPort},
        {edit_CommandFile, &Self::SetCommandFilePath},
        {edit_CameraIP1, &Self::setCameraIP1},
        {edit_CameraIP2, &Self::setCameraIP2},
        {edit_CameraUser, &Self::setCameraUser},
        {edit_CameraPassword, &Self::setCameraPassword},
        {edit_ScannerIPLeft, &Self::setScannerIPLeft},
        {edit_ScannerIPRight, &Self::setScannerIPRight},
        {edit_ScannerIPFront, &Self::setScannerIPFront},
        {edit_ScannerPort, &Self::setScannerPort},
        {edit_AxisDistanceComPort, &Self::setAxisDistanceComPort},
        {edit_AxisDistanceBaud, &Self::setAxisDistanceBaud},
        {edit_WeightComPort, &Self::setWeightComPort},
        {edit_WeightBaud, &Self::setWeigthBaud},
        {edit_WeigthDataFile, &Self::SetWeigthDataFile},
        {edit_PinDistanceComPort, &Self::setPinDistanceComPort},
        {edit_PinOffset, &Self::setOffsetWheelPin},
        {edit_LedType, &Self::setLEDType},
        {edit_LedComPort, &Self::setLEDPort},
        {edit_LedBaud, &Self::setLEDBaudrate},
        {edit_LimitVelocity, &Self::setLimitVelocity},
        {le_ImagePath, &Self::SetImagePath},
    };
    // A field made with boundField but left out of this table trips the assert in debug builds.
    Q_ASSERT(std::size(texts) == size_t(bindings_.size()));
    // textChanged also fires on setText, so a path chosen with a browse button is stored through
    // the same slot as typed text.
    for (const auto& [field, slot] : texts)
        connect(field, &QLineEdit::textChanged, this, slot);

    // Both measuring method buttons share setMeasureMethod, which acts only on the one switched
    // on.
    const std::pair<QAbstractButton*, void (Self::*)(bool)> switches[] = {
        {cb_ConnectNet, &Self::ConnectNetChecked},    {cb_CommandFileMode, &Self::CommandNetChecked},
        {cb_AutoCheck, &Self::setAutoCheck},          {cb_MeasureAxisDistance, &Self::setMeasureAxisDistance},
        {cb_MeasureWeight, &Self::setMeasureWeight},  {cb_MeasureWeightAuto, &Self::setMeasureWeightAuto},
        {cb_MeasureFender, &Self::setMeasureFender},  {cb_MeasureCargobox, &Self::setMeasureCargobox},
        {cb_MeasurePinPos, &Self::setMeasurePinPos},  {rb_MeasureMethod1, &Self::setMeasureMethod},
        {rb_MeasureMethod2, &Self::setMeasureMethod},
    };
    for (const auto& [button, slot] : switches)
        connect(button, &QAbstractButton::toggled, this, slot);

    connect(btnTab2_confirm, &QPushButton::clicked, this, &Self::SetDepartment);
    connect(tb_GetCommandFile, &QToolButton::clicked, this, &Self::GetCommandFilePath);
    connect(tb_GetDataFile, &QToolButton::clicked, this, &Self::GetWeigthDataFile);
    connect(tb_GetImagePath, &QToolButton::clicked, this, &Self::GetImagePath);
    // The back button only forwards as closeRequested; nothing is saved here, since every change
    // is written as it is made.
    connect(pb_SettingBack, &QPushButton::clicked, this, &Self::closeRequested);
}

void SystemSettingPage::showFieldsOfSwitches()
{
    // The axle and weight fields show only while their switch is on; the automatic reading box
    // keeps its checked state while disabled.
    axisDistanceFields_->setVisible(cb_MeasureAxisDistance->isChecked());
    weightFields_->setVisible(cb_MeasureWeight->isChecked());
    cb_MeasureWeightAuto->setEnabled(cb_MeasureWeight->isChecked());
}

// --- writing ---

void SystemSettingPage::tell(const QString& text, QWidget* field)
{
    // messageField_ records which widget the message concerns, so stored() can clear only messages
    // about the field that has just been written.
    lb_SettingMessage->setText(text);
    messageField_ = field;
}

// Every keystroke that gives an acceptable value is stored, so the value kept may be one typed on the
// way to the refused one: the message names it.
void SystemSettingPage::refuse(QLineEdit* field, const QString& why)
{
    // kept comes from the binding's reader, which returns the last stored value. For example,
    // typing "70000" into a port field first stores "7000"; the refusal of "70000" then says it is
    // still "7000".
    const QString kept = bindings_.value(field).read();
    tell(QStringLiteral("%1，未保存（仍为“%2”）")
             .arg(why, field->echoMode() == QLineEdit::Normal ? kept : QStringLiteral("***")),
         field);
}

// The message has no field, so no later successful write clears it. The dialog opens only when the
// station is not under remote control.
void SystemSettingPage::informOperator(const QString& text)
{
    lb_SettingMessage->setText(text);
    messageField_ = nullptr;
    if (!session_.remoteControl)
        dialogs_.information(QStringLiteral("提示"), text);
}

bool SystemSettingPage::write(const config::KeyId& key, const QVariant& value, QWidget* field)
{
    // Returns whether WriteSetting succeeded, after stored() has updated the message.
    return stored(key, config::WriteSetting(key, value), field);
}

bool SystemSettingPage::stored(const config::KeyId& key, bool written, QWidget* field)
{
    // A success clears the message only when it concerned this same field, so a refusal on another
    // field stays visible.
    if (written) {
        if (messageField_ == field)
            tell(QString());
        return true;
    }
    // The log and the message both name the key as section/name. Returning false lets
    // setLimitVelocity skip its effect.
    qCWarning(lcAdmin).noquote() << "cannot store" << key.section << u'/' << key.name;
    tell(QStringLiteral("设置无法保存（%1/%2），请检查配置文件是否可写")
             .arg(QLatin1String(key.section), QLatin1String(key.name)),
         field);
    return false;
}

void SystemSettingPage::writeSwitch(const config::BoolKey& key, bool on, QWidget* field)
{
    // BoolKey values are written as a bool; keys kept as "1"/"0" go through writeOneZero.
    write(key.id, on, field);
}

void SystemSettingPage::writeOneZero(const config::KeyId& key, bool on, QWidget* field)
{
    write(key, on ? kOne : kZero, field);
}

bool SystemSettingPage::store(QLineEdit* field, const QString& text)
{
    const auto found = bindings_.constFind(field);
    // Precondition: the field was registered by boundField.
    Q_ASSERT(found != bindings_.cend());
    const Binding& b = found.value();
    QVariant value;
    switch (b.kind) {
    case Binding::Text:
    case Binding::RequiredText:
        // Only RequiredText refuses blank text: "   " is refused there, while a Text field stores
        // "" as it is.
        if (b.kind == Binding::RequiredText && text.trimmed().isEmpty()) {
            refuse(field, QStringLiteral("“%1”不能为空").arg(b.what));
            return false;
        }
        // The INI file is GBK: a character it lacks would be stored as "?".
        if (b.key.store == config::Store::Ini && !config::IsGbkEncodable(text)) {
            refuse(field, QStringLiteral("“%1”含有无法保存的字符").arg(b.what));
            return false;
        }
        value = text;
        break;
    case Binding::Integer: {
        static const QRegularExpression whole(
            QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,7}")));
        // The anchored pattern needs one to seven digits with an optional minus, so "" and "-" are
        // refused. "0080" parses to 80.
        const bool parsed = whole.match(text).hasMatch();
        const int n = parsed ? text.toInt() : 0;
        // For example, "70000" in a port field parses but exceeds 65535, so the message gives the
        // range 1 to 65535 and the key keeps its stored value.
        if (!parsed || n < b.minimum || n > b.maximum) {
            refuse(field, QStringLiteral("“%1”须为%2到%3的整数")
                              .arg(b.what)
                              .arg(qlonglong(b.minimum))
                              .arg(qlonglong(b.maximum)));
            return false;
        }
        // Written as the parsed number, so leading zeros are dropped.
        value = QString::number(n);
        break;
    }
    case Binding::Decimal: {
        static const QRegularExpression decimal(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,6}(\\.[0-9]{1,3})?")));
        // "12." is refused here for lacking a digit after the point; "0.5" parses but falls below
        // the minimum of 1.
        const bool parsed = decimal.match(text).hasMatch();
        const double n = parsed ? text.toDouble() : 0;
        if (!parsed || n < b.minimum || n > b.maximum) {
            refuse(field, QStringLiteral("“%1”须为%2到%3的数值")
                              .arg(b.what)
                              .arg(qlonglong(b.minimum))
                              .arg(qlonglong(b.maximum)));
            return false;
        }
        // The accepted text is written as typed, so "0100.50" stays "0100.50", unlike an integer.
        value = text;
        break;
    }
    }
    // Reached only with an accepted value; the result of the write is passed on to the caller.
    return write(b.key, value, field);
}

// --- station row ---

void SystemSettingPage::SetDepartment()
{
    const QString unit = edit_department->text();
    const QString lineCode = edit_linecode->text();
    if (unit.trimmed().isEmpty()) {
        informOperator(QStringLiteral("请填写检测单位名称"));
        return;
    }
    // False both for an empty field and for a single letter.
    if (!edit_linecode->hasAcceptableInput()) {
        informOperator(QStringLiteral("检测线代号必须是两个字母"));
        return;
    }
    // The time comes from the page's clock, at minute precision.
    const QString time = clock_.now().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    QSqlQuery query(db_);
    // The update binds unit, line code and time in that order; the order must match the
    // statement's placeholders.
    bool stored = query.prepare(QString::fromLatin1(records::sql::UpdateSetting));
    if (stored) {
        query.addBindValue(unit);
        query.addBindValue(lineCode);
        query.addBindValue(time);
        stored = query.exec();
    }
    // A database without its station row gets one.
    if (stored && query.numRowsAffected() == 0) {
        // The insert reuses the same query, binding the row id before the same three values, so
        // lastError reports whichever step failed.
        stored = query.prepare(QString::fromLatin1(records::sql::InsertSetting));
        if (stored) {
            query.addBindValue(QString::fromLatin1(records::sql::kSettingRowId));
            query.addBindValue(unit);
            query.addBindValue(lineCode);
            query.addBindValue(time);
            stored = query.exec();
        }
    }
    // On failure the session keeps its old values and no signal is sent. The error goes to the
    // label and, unless remote controlled, to a warning dialog.
    if (!stored) {
        const QString error = query.lastError().text();
        qCWarning(lcAdmin) << "the station row cannot be stored:" << error;
        lb_SettingMessage->setText(QStringLiteral("设置保存失败：%1").arg(error));
        messageField_ = nullptr;
        if (!session_.remoteControl)
            dialogs_.warning(QStringLiteral("提示"), QStringLiteral("设置保存失败：%1").arg(error));
        return;
    }
    // The session and stationRowChanged follow only a successful store.
    session_.unitName = unit;
    session_.lineCode = lineCode;
    qCInfo(lcAdmin).noquote() << "station row stored, line code" << lineCode;
    emit stationRowChanged();
    informOperator(QStringLiteral("设置保存成功"));
}

// --- 联网设置 ---

void SystemSettingPage::ConnectNetChecked(bool on)
{
    switchNetworkMode(platform::NetworkMode::PlatformConnected, on);
}

void SystemSettingPage::setEndpoint(const QString& text)
{
    // Each field slot like this one only forwards to store(), which checks, writes and reports.
    store(leendpoint, text);
}

void SystemSettingPage::setSoap_action(const QString& text)
{
    store(lesoap_action, text);
}

void SystemSettingPage::setSoap_action_w(const QString& text)
{
    store(lesoap_action_w, text);
}

void SystemSettingPage::setJyjgbh(const QString& text)
{
    store(lejyjgbh, text);
}

void SystemSettingPage::setJkid(const QString& text)
{
    store(lejkid, text);
}

void SystemSettingPage::setWebKey(const QString& text)
{
    store(lekey, text);
}

void SystemSettingPage::setGwjysbbh(const QString& text)
{
    store(legwjysbbh, text);
}

void SystemSettingPage::setJkxlh(const QString& text)
{
    store(lejkxlh, text);
}

void SystemSettingPage::setServerIP(const QString& text)
{
    store(edit_ServerIP, text);
}

void SystemSettingPage::setServerPort(const QString& text)
{
    store(edit_ServerPort, text);
}

void SystemSettingPage::setLocalIP(const QString& text)
{
    store(edit_LocalIP, text);
}

void SystemSettingPage::setLocalPort(const QString& text)
{
    store(edit_LocalPort, text);
}

void SystemSettingPage::CommandNetChecked(bool on)
{
    switchNetworkMode(platform::NetworkMode::CommandFile, on);
}

// The two modes exclude each other: checking one unchecks the other box, whose own slot then stores its
// "0" in turn; unchecking touches nothing else.
void SystemSettingPage::switchNetworkMode(platform::NetworkMode mode, bool on)
{
    const bool platformMode = mode == platform::NetworkMode::PlatformConnected;
    (platformMode ? session_.platformConnected : session_.commandFile) = on;
    // written tells whether the key was stored; uncheckOther asks that the other mode's box be
    // cleared.
    const platform::ModeSwitch result = platform::SwitchNetworkMode(mode, on);
    stored(platformMode ? keys::user::ConnectNetmode.id : keys::user::CommandNetmode.id, result.written,
           platformMode ? cb_ConnectNet : cb_CommandFileMode);
    // Clearing the other box fires its toggled signal, which runs this method again for the other
    // mode with on false; that call asks for nothing further to be cleared.
    if (result.uncheckOther)
        (platformMode ? cb_CommandFileMode : cb_ConnectNet)->setChecked(false);
}

void SystemSettingPage::SetCommandFilePath(const QString& text)
{
    store(edit_CommandFile, text);
}

void SystemSettingPage::GetCommandFilePath()
{
    // An empty answer leaves the field as it is. A chosen folder is set with setText, which
    // reaches SetCommandFilePath through textChanged and is stored.
    const QString folder =
        dialogs_.existingFolder(QStringLiteral("指定指令缓存路径"), edit_CommandFile->text());
    if (!folder.isEmpty())
        edit_CommandFile->setText(folder);
}

void SystemSettingPage::setAutoCheck(bool on)
{
    // The effect is called even when the key could not be written.
    writeOneZero(keys::user::AutoCheck.id, on, cb_AutoCheck);
    effects_.autoCheckSwitched(on);
}

// --- 设备参数 ---

void SystemSettingPage::setCameraIP1(const QString& text)
{
    store(edit_CameraIP1, text);
}

void SystemSettingPage::setCameraIP2(const QString& text)
{
    store(edit_CameraIP2, text);
}

void SystemSettingPage::setCameraUser(const QString& text)
{
    store(edit_CameraUser, text);
}

void SystemSettingPage::setCameraPassword(const QString& text)
{
    store(edit_CameraPassword, text);
}

void SystemSettingPage::setScannerIPLeft(const QString& text)
{
    store(edit_ScannerIPLeft, text);
}

void SystemSettingPage::setScannerIPRight(const QString& text)
{
    store(edit_ScannerIPRight, text);
}

void SystemSettingPage::setScannerIPFront(const QString& text)
{
    store(edit_ScannerIPFront, text);
}

void SystemSettingPage::setScannerPort(const QString& text)
{
    store(edit_ScannerPort, text);
}

void SystemSettingPage::setMeasureAxisDistance(bool on)
{
    // Writes the key, updates which fields show, then lets the vehicle type's value groups follow.
    writeSwitch(keys::user::CheckAxisDisatnce, on, cb_MeasureAxisDistance);
    showFieldsOfSwitches();
    effects_.valueGroupsSwitched();
}

void SystemSettingPage::setAxisDistanceComPort(const QString& text)
{
    store(edit_AxisDistanceComPort, text);
}

void SystemSettingPage::setAxisDistanceBaud(const QString& text)
{
    store(edit_AxisDistanceBaud, text);
}

void SystemSettingPage::setMeasureWeight(bool on)
{
    writeSwitch(keys::user::MeasureWeight, on, cb_MeasureWeight);
    showFieldsOfSwitches();
    // Passes the automatic reading switch's current state; for example, turning weighing on with
    // automatic reading checked gives (true, true), and the device reads.
    effects_.weighingSwitched(on, cb_MeasureWeightAuto->isChecked());
}

void SystemSettingPage::setMeasureWeightAuto(bool on)
{
    writeSwitch(keys::user::CheckWeight, on, cb_MeasureWeightAuto);
    // Passes the weighing switch's current state alongside the new automatic reading value.
    effects_.weighingSwitched(cb_MeasureWeight->isChecked(), on);
}

void SystemSettingPage::setWeightComPort(const QString& text)
{
    store(edit_WeightComPort, text);
}

void SystemSettingPage::setWeigthBaud(const QString& text)
{
    store(edit_WeightBaud, text);
}

void SystemSettingPage::SetWeigthDataFile(const QString& text)
{
    store(edit_WeigthDataFile, text);
}

void SystemSettingPage::GetWeigthDataFile()
{
    // The filter admits every file; an empty answer leaves the field unchanged.
    const QString file = dialogs_.openFileName(QStringLiteral("获得整备质量数据文件"),
                                               edit_WeigthDataFile->text(), QStringLiteral("File (*.*)"));
    if (!file.isEmpty())
        edit_WeigthDataFile->setText(file);
}

void SystemSettingPage::setMeasureFender(bool on)
{
    writeSwitch(keys::user::MeasureFender, on, cb_MeasureFender);
    // Fender and cargo box switches both make the value groups be worked out afresh.
    effects_.valueGroupsSwitched();
}

void SystemSettingPage::setMeasureCargobox(bool on)
{
    writeSwitch(keys::user::MeasureCargobox, on, cb_MeasureCargobox);
    effects_.valueGroupsSwitched();
}

void SystemSettingPage::setMeasurePinPos(bool on)
{
    writeSwitch(keys::user::AxisMeasurePinPos, on, cb_MeasurePinPos);
    // The effect applies the flag to the engine, or through the cycle when there is one.
    effects_.kingpinSwitched(on);
}

void SystemSettingPage::setPinDistanceComPort(const QString& text)
{
    // The light curtain takes the port number when the devices are next started.
    store(edit_PinDistanceComPort, text);
}

void SystemSettingPage::setOffsetWheelPin(const QString& text)
{
    store(edit_PinOffset, text);
}

void SystemSettingPage::setLEDType(const QString& text)
{
    store(edit_LedType, text);
}

void SystemSettingPage::setLEDPort(const QString& text)
{
    store(edit_LedComPort, text);
}

void SystemSettingPage::setLEDBaudrate(const QString& text)
{
    store(edit_LedBaud, text);
}

void SystemSettingPage::setLimitVelocity(const QString& text)
{
    // The effect follows only a stored value, so it always receives accepted text, such as
    // "2500.5" giving 2500.5.
    if (store(edit_LimitVelocity, text))
        effects_.speedLimitChanged(text.toFloat());
}

// Changing to the second button fires toggled(false) on the first, which is ignored, and
// toggled(true) on the second, which writes "2"; going back writes "1".
void SystemSettingPage::setMeasureMethod(bool checked)
{
    // Both buttons report; the one switched on speaks for the pair.
    if (checked)
        write(keys::user::MeasureMethod.id, rb_MeasureMethod2->isChecked() ? QStringLiteral("2") : kOne,
              rb_MeasureMethod2);
}

void SystemSettingPage::showWeight(int kilograms)
{
    // Shows the weight in whole kilograms in the read-only edit_Weight; nothing is stored.
    edit_Weight->setText(QString::number(kilograms));
}

// --- 路径设置 ---

void SystemSettingPage::SetImagePath(const QString& text)
{
    // A Text binding, so an empty path is accepted.
    store(le_ImagePath, text);
}

void SystemSettingPage::GetImagePath()
{
    // A cancelled choice returns empty and changes nothing; a chosen folder is stored through
    // textChanged.
    const QString folder = dialogs_.existingFolder(QStringLiteral("选择文件夹"), le_ImagePath->text());
    if (!folder.isEmpty())
        le_ImagePath->setText(folder);
}

} // namespace ui
