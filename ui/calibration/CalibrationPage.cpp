/*
 * Builds the calibration page from the kBoxes table: one spin box per row, grouped into left,
 * right and front boxes beside the schematic view. Each box is loaded from its key before any
 * connection exists. After that, a changed value goes to its slot, which writes the key and then
 * moves the view or tells the devices. The radio buttons set the view's mode and framing, and the
 * start button only changes its caption.
 */
#include "ui/calibration/CalibrationPage.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/ProfileIni.h"
#include "ui/calibration/CalibrationDevices.h"
#include "ui/calibration/Log.h"
#include "views/GLWidgetCalibration.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace calibration {
namespace {

namespace keys = config::keys::calibrationPage;

// Also an index into buildForm's groups and forms arrays, so Left, Right, Front must stay 0, 1, 2.
enum class Group { Left, Right, Front };

// One row of the form; buildForm creates, ranges, loads and connects a spin box from each.
struct Box
{
    Group group;
    const char* objectName;
    const char* label;
    int minimum;
    int maximum;
    // Compared by address in buildForm to find the FrontEnd row.
    const config::IntKey* key;
    // Connected to the box's valueChanged, so it runs only on the operator's changes after
    // loading.
    void (CalibrationPage::*slot)(int);
};

using P = CalibrationPage;

// In the order of the form, group by group.
const std::array<Box, 22> kBoxes{{
    {Group::Left, "sb_LeftScannerHeight", "高度", 1000, 8000, &keys::HeightLeft, &P::setHeightLeft},
    {Group::Left, "sb_LeftScannerOffsetX", "横向偏移", -8000, 0, &keys::OffsetLeft, &P::setOffsetLeft},
    {Group::Left, "sb_LeftScannerStart", "扫描起始点数", 0, 528, &keys::LeftStart, &P::setLeftStart},
    {Group::Left, "sb_LeftScannerEnd", "扫描结束点数", 0, 528, &keys::LeftEnd, &P::setLeftEnd},
    {Group::Left, "sb_LeftScannerRotate", "旋转点数", -20, 20, &keys::LeftRotate, &P::setLeftRotate},
    {Group::Left, "sb_LeftY", "检测区域高", 0, 8000, &keys::LeftY, &P::setLeftY},
    {Group::Left, "sb_LeftX", "检测区域长", 0, 31000, &keys::LeftX, &P::setLeftX},
    {Group::Right, "sb_RightScannerStart", "扫描起始点数", 0, 528, &keys::RightStart, &P::setRightStart},
    {Group::Right, "sb_RightScannerEnd", "扫描结束点数", 0, 528, &keys::RightEnd, &P::setRightEnd},
    {Group::Right, "sb_RightScannerRotate", "旋转点数", -20, 20, &keys::RightRotate, &P::setRightRotate},
    {Group::Right, "sb_RightScannerHeight", "高度", 1000, 8000, &keys::HeightRight, &P::setHeightRight},
    {Group::Right, "sb_RightScannerOffsetX", "横向偏移", 0, 8000, &keys::OffsetRight, &P::setOffsetRight},
    {Group::Right, "sb_RightY", "检测区域高", 0, 8000, &keys::RightY, &P::setRightY},
    {Group::Right, "sb_RightX", "检测区域长", 0, 31000, &keys::RightX, &P::setRightX},
    {Group::Front, "sb_FronttScannerHeight", "高度", 1000, 8000, &keys::HeightFront, &P::setHeightFront},
    {Group::Front, "sb_FrontX", "检测区域长", 0, 31000, &keys::FrontX, &P::setFrontX},
    {Group::Front, "sb_FrontY", "检测区域高", 0, 8000, &keys::FrontY, &P::setFrontY},
    {Group::Front, "sb_Front2Start", "距检测面距离", 0, 30000, &keys::Front2Start, &P::setFront2Start},
    {Group::Front, "sb_FrontFilterNum", "最小有效点数", 1, 20, &keys::FrontFilterNum, &P::setFrontFilterNum},
    {Group::Front, "sb_FrontScannerStart", "扫描起始点数", 0, 528, &keys::FrontStart, &P::setFrontStart},
    {Group::Front, "sb_FrontScannerEnd", "扫描结束点数", 0, 528, &keys::FrontEnd, &P::setFrontEnd},
    {Group::Front, "sb_FrontScannerRotate", "旋转点数", -20, 20, &keys::FrontRotate, &P::setFrontRotate},
}};

// The RSL 430 front sensor ([LidarType] Front 3) sweeps with angles of its own: its window ends at
// "FrontEnd" too, at most at 900.
constexpr int kRsl430 = 3;
// Replaces only the FrontEnd box's maximum, e.g. 0 to 900 instead of 0 to 528.
constexpr int kRsl430FrontEndMaximum = 900;

// The schematic's frame is 1000 by 680 zoom steps: a view of that shape draws the gate to scale.
constexpr int kViewWidth = 735;
// 735 / 500 = 1.47, close to 1000 / 680 ≈ 1.4706.
constexpr int kViewHeight = 500;

// Also the prefix of each spin box's accessible name; a value outside the three cases gives an
// empty title.
QString groupTitle(Group group)
{
    switch (group) {
    case Group::Left:
        return QStringLiteral("左侧雷达");
    case Group::Right:
        return QStringLiteral("右侧雷达");
    case Group::Front:
        return QStringLiteral("前置雷达");
    }
    return {};
}

} // namespace

CalibrationPage::CalibrationPage(CalibrationDevices* devices, QWidget* parent)
    : QWidget(parent), devices_(devices)
{
    setObjectName(QStringLiteral("widget_Calibration"));
    // Must come first: the view and the spin boxes read below exist only after it.
    buildForm();

    // The view starts where the loaded values put the scanners.
    view_->setLeftOffset(float(spinBox(QStringLiteral("sb_LeftScannerOffsetX"))->value()));
    view_->setRightOffset(float(spinBox(QStringLiteral("sb_RightScannerOffsetX"))->value()));
    view_->setLeftHeight(float(spinBox(QStringLiteral("sb_LeftScannerHeight"))->value()));
    view_->setRightHeight(float(spinBox(QStringLiteral("sb_RightScannerHeight"))->value()));
    view_->setFrontHeight(float(spinBox(QStringLiteral("sb_FronttScannerHeight"))->value()));
    view_->setFrontOffset(float(spinBox(QStringLiteral("sb_Front2Start"))->value()));
}

CalibrationPage::~CalibrationPage() = default;

void CalibrationPage::buildForm()
{
    auto* title = new QLabel(QStringLiteral("标定辅助"), this);
    title->setObjectName(QStringLiteral("lb_CalibrationTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 4);
    titleFont.setBold(true);
    title->setFont(titleFont);

    view_ = new views::GLWidgetCalibration(this);
    view_->setObjectName(QStringLiteral("widget_2D"));
    view_->setAccessibleName(QStringLiteral("标定辅助"));
    // Fixed, so the aspect ratio stays at kViewWidth by kViewHeight whatever the layout does.
    view_->setFixedSize(kViewWidth, kViewHeight);

    sideButton_ = new QRadioButton(QStringLiteral("侧扫雷达标定"), this);
    sideButton_->setObjectName(QStringLiteral("rb_SideScanner"));
    // Checked before the toggled connections exist, so setSideSetting does not run for this
    // initial state.
    sideButton_->setChecked(true);
    frontButton_ = new QRadioButton(QStringLiteral("前置雷达标定"), this);
    frontButton_->setObjectName(QStringLiteral("rb_FrontScanner"));
    // The group is exclusive, so checking one button unchecks the other and both buttons emit
    // toggled.
    auto* modes = new QButtonGroup(this);
    modes->addButton(sideButton_);
    modes->addButton(frontButton_);

    startButton_ = new QToolButton(this);
    startButton_->setObjectName(QStringLiteral("tb_StartCalibration"));
    // Checkable, so each click flips the state that StartCalibration reads.
    startButton_->setCheckable(true);
    startButton_->setText(QStringLiteral("启动雷达"));
    startButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    startButton_->setMinimumSize(100, 32);

    auto* controls = new QHBoxLayout;
    controls->addWidget(sideButton_);
    controls->addWidget(frontButton_);
    controls->addStretch();
    controls->addWidget(startButton_);

    auto* viewColumn = new QVBoxLayout;
    viewColumn->addWidget(title);
    viewColumn->addWidget(view_);
    viewColumn->addLayout(controls);
    viewColumn->addStretch();

    // Indexed by int(Group); filled by the loop below before any use.
    QGroupBox* groups[3] = {};
    QFormLayout* forms[3] = {};
    for (Group g : {Group::Left, Group::Right, Group::Front}) {
        auto* box = new QGroupBox(groupTitle(g), this);
        groups[int(g)] = box;
        forms[int(g)] = new QFormLayout(box);
    }
    groups[int(Group::Left)]->setObjectName(QStringLiteral("groupBox_LeftScanner"));
    groups[int(Group::Right)]->setObjectName(QStringLiteral("groupBox_RightScanner"));
    groups[int(Group::Front)]->setObjectName(QStringLiteral("groupBox_FrontScanner"));

    // Read once, when the page is built; a later change of the lidar type does not change the
    // range.
    const bool rsl430 = config::ProfileInt(config::keys::lidarType::Front) == kRsl430;
    for (const Box& b : kBoxes) {
        auto* spin = new QSpinBox(groups[int(b.group)]);
        spin->setObjectName(QString::fromLatin1(b.objectName));
        // Matched by key address, so only the FrontEnd row gets the kRsl430 range.
        const bool frontEnd = b.key == &keys::FrontEnd;
        spin->setRange(b.minimum, frontEnd && rsl430 ? kRsl430FrontEndMaximum : b.maximum);
        spin->setKeyboardTracking(false);
        spin->setAccessibleName(groupTitle(b.group) + QStringLiteral(" ") + QString::fromUtf8(b.label));
        // Loaded before any connection exists: loading writes nothing.
        spin->setValue(config::SettingInt(*b.key));
        auto* label = new QLabel(QString::fromUtf8(b.label), groups[int(b.group)]);
        label->setBuddy(spin);
        forms[int(b.group)]->addRow(label, spin);
    }
    // Run as a separate pass after every box is loaded, and boxes are looked up by object name, so
    // the names in kBoxes must be unique.
    for (const Box& b : kBoxes)
        connect(spinBox(QString::fromLatin1(b.objectName)), &QSpinBox::valueChanged, this, b.slot);

    auto* settings = new QGridLayout;
    settings->addWidget(groups[int(Group::Left)], 0, 0);
    settings->addWidget(groups[int(Group::Right)], 0, 1);
    // The front group spans both columns of the second row.
    settings->addWidget(groups[int(Group::Front)], 1, 0, 1, 2);
    settings->setRowStretch(2, 1);

    auto* page = new QHBoxLayout(this);
    page->addLayout(viewColumn);
    // Stretch 1 gives the settings any spare width; the view column keeps its fixed width.
    page->addLayout(settings, 1);

    connect(sideButton_, &QRadioButton::toggled, this, &CalibrationPage::setSideSetting);
    connect(frontButton_, &QRadioButton::toggled, this, &CalibrationPage::setFrontSetting);
    connect(startButton_, &QToolButton::clicked, this, &CalibrationPage::StartCalibration);
}

// Searches all descendants; an unknown name gives null, which the callers here do not check.
QSpinBox* CalibrationPage::spinBox(const QString& objectName) const
{
    return findChild<QSpinBox*>(objectName);
}

// A failed write logs the key and shows kWriteFailed; the caller still updates the view and
// devices, so they may differ from the file.
void CalibrationPage::writeKey(const config::IntKey& key, int value)
{
    if (config::WriteSetting(key.id, QString::number(value)))
        return;
    qCWarning(lcCalibration, "cannot write %s/%s = %d", key.id.section, key.id.name, value);
    emit statusText(kWriteFailed);
}

void CalibrationPage::setHeightLeft(int value)
{
    writeKey(keys::HeightLeft, value);
    view_->setLeftHeight(float(value));
}

void CalibrationPage::setOffsetLeft(int value)
{
    writeKey(keys::OffsetLeft, value);
    // Order: file, then the view's marker, then the scanner.
    view_->setLeftOffset(float(value));
    // Without devices the change reaches only the file and the view.
    if (devices_)
        devices_->setLeftOffset(value);
}

void CalibrationPage::setLeftStart(int value)
{
    writeKey(keys::LeftStart, value);
}

void CalibrationPage::setLeftEnd(int value)
{
    writeKey(keys::LeftEnd, value);
}

void CalibrationPage::setLeftRotate(int value)
{
    writeKey(keys::LeftRotate, value);
}

void CalibrationPage::setLeftY(int value)
{
    writeKey(keys::LeftY, value);
    // Passes the new value only; the devices object supplies the other three detection-area values
    // it holds.
    if (devices_)
        devices_->setLeftY(value);
}

void CalibrationPage::setLeftX(int value)
{
    writeKey(keys::LeftX, value);
    if (devices_)
        devices_->setLeftX(value);
}

void CalibrationPage::setRightStart(int value)
{
    writeKey(keys::RightStart, value);
}

void CalibrationPage::setRightEnd(int value)
{
    writeKey(keys::RightEnd, value);
}

void CalibrationPage::setRightRotate(int value)
{
    writeKey(keys::RightRotate, value);
}

void CalibrationPage::setHeightRight(int value)
{
    writeKey(keys::HeightRight, value);
    view_->setRightHeight(float(value));
}

void CalibrationPage::setOffsetRight(int value)
{
    writeKey(keys::OffsetRight, value);
    view_->setRightOffset(float(value));
    if (devices_)
        devices_->setRightOffset(value);
}

void CalibrationPage::setRightY(int value)
{
    writeKey(keys::RightY, value);
    if (devices_)
        devices_->setRightY(value);
}

void CalibrationPage::setRightX(int value)
{
    writeKey(keys::RightX, value);
    if (devices_)
        devices_->setRightX(value);
}

void CalibrationPage::setHeightFront(int value)
{
    writeKey(keys::HeightFront, value);
    view_->setFrontHeight(float(value));
}

void CalibrationPage::setFrontX(int value)
{
    writeKey(keys::FrontX, value);
}

void CalibrationPage::setFrontY(int value)
{
    writeKey(keys::FrontY, value);
}

void CalibrationPage::setFront2Start(int value)
{
    writeKey(keys::Front2Start, value);
    view_->setFrontOffset(float(value));
}

void CalibrationPage::setFrontFilterNum(int value)
{
    writeKey(keys::FrontFilterNum, value);
}

void CalibrationPage::setFrontStart(int value)
{
    writeKey(keys::FrontStart, value);
}

void CalibrationPage::setFrontEnd(int value)
{
    writeKey(keys::FrontEnd, value);
}

void CalibrationPage::setFrontRotate(int value)
{
    writeKey(keys::FrontRotate, value);
}

// The argument is ignored: the mode comes from sideButton_, so either button's toggled gives the
// same mode.
void CalibrationPage::setSideSetting(bool)
{
    const bool side = sideButton_->isChecked();
    view_->setSideMode(side);
    // The front zoom here is fixed at 80; setFrontSetting instead frames the front view by the
    // distance.
    view_->setZoom(side ? 6 : 80);
}

void CalibrationPage::setFrontSetting(bool)
{
    const bool side = sideButton_->isChecked();
    view_->setSideMode(side);
    if (side) {
        view_->setZoom(6);
        return;
    }
    // The whole distance to the detection plane in view, the front scanner near the right edge.
    const double v = spinBox(QStringLiteral("sb_Front2Start"))->value();
    view_->setZoom(float(v / 1000 + 1));
    view_->setPanX(float((v / 1000 + 1) * 500 - 500));
}

void CalibrationPage::StartCalibration()
{
    // Only the caption follows the checked state; nothing else is started or stopped here.
    startButton_->setText(startButton_->isChecked() ? QStringLiteral("暂停雷达")
                                                    : QStringLiteral("启动雷达"));
}

} // namespace calibration
