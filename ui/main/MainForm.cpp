/*
 * Builds the measuring screen by hand. Small helpers create each widget at a fixed place, and
 * setupUi stores every one in its MainForm member. Both value groups are filled from one field
 * table, so the standard and measured fields share their labels and differ only in the "_m" suffix
 * of their object names. standardFields and measuredFields then hand those pointers out as lists
 * whose order differs from the grid's.
 */
#include "ui/main/MainForm.h"

#include "resources/Resources.h"
#include "widgets/Placed.h"
#include "widgets/QCircularBar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace ui {
namespace {

using widgets::Placed;

// Every button made here goes through Placed with its object name and geometry. Only the text is
// set in this helper.
QToolButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* b = Placed<QToolButton>(parent, name, geometry);
    b->setText(text);
    return b;
}

// A header button: icon above its text.
QToolButton* pageButton(QWidget* parent, const char* name, const QString& text, const QString& icon, int x)
{
    // Header buttons share y 22 and a 72×58 size. Callers step x by 76 (814, 890 … 1194), which
    // leaves 4 px between neighbours.
    QToolButton* b = button(parent, name, text, QRect(x, 22, 72, 58));
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(28, 28));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    return b;
}

// An icon-only lamp: its tool tip says which scanner it stands for, and so does its accessible name.
QToolButton* lamp(QWidget* parent, const char* name, const QString& purpose, int x)
{
    // A lamp starts with the red icon. NoFocus keeps keyboard focus moving past the lamps.
    auto* b = Placed<QToolButton>(parent, name, QRect(x, 174, 26, 26));
    b->setToolTip(purpose);
    b->setAccessibleName(purpose);
    b->setIcon(QIcon(resources::kLampRed));
    b->setIconSize(QSize(22, 22));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Every caption gets the same object name, lb_VehicleCaption, so that name does not single out one
// caption.
QLabel* caption(QWidget* parent, const QString& text, const QRect& geometry, QWidget* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setObjectName(QStringLiteral("lb_VehicleCaption"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

// name is the Latin-1 base of the edit's object name. label is the UTF-8 caption text.
struct FieldSpec
{
    const char* name;
    const char* label;
};

// The value fields of one group, three to a row, each with its label as buddy.
QList<QLineEdit*> fillGroup(QGroupBox* group, const FieldSpec (&fields)[13], const char* suffix)
{
    // The margins leave room above the rows for the group box's title.
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(12, 18, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    QList<QLineEdit*> edits;
    for (int i = 0; i < 13; ++i) {
        auto* edit = new QLineEdit(group);
        // The suffix is empty for the standard group and "_m" for the measured group, which
        // matches the MainForm member names.
        edit->setObjectName(QString::fromLatin1(fields[i].name) + QString::fromLatin1(suffix));
        auto* label = new QLabel(QString::fromUtf8(fields[i].label), group);
        label->setBuddy(edit);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Field i goes to row i/3, with its label in column (i%3)*2 and its edit one column to the
        // right. For i = 10 that is row 3, columns 2 and 3. Field 12 alone fills row 4, leaving
        // columns 2 to 5 of that row free.
        grid->addWidget(label, i / 3, (i % 3) * 2);
        grid->addWidget(edit, i / 3, (i % 3) * 2 + 1);
        edits.append(edit);
    }
    return edits;
}

// This order sets both the grid order and the index order that the slot arrays in setupUi rely on.
// Reorder all three together.
constexpr FieldSpec kValueFields[13] = {
    {"le_length", "车长(mm)"},       {"le_width", "车宽(mm)"},       {"le_height", "车高(mm)"},
    {"le_LeftFender", "左栏板高"},   {"le_RightFender", "右栏板高"}, {"le_TotalWeight", "整备质量(kg)"},
    {"le_CargoboxLength", "货厢长"}, {"le_CargoboxWidth", "货厢宽"}, {"le_CargoboxHeight", "货厢高"},
    {"le_AxisDis1", "轴距一"},       {"le_AxisDis2", "轴距二"},      {"le_AxisDis3", "轴距三"},
    {"le_AxisDis4", "轴距四"},
};

} // namespace

void MainForm::setupUi(QWidget* window)
{
    // Title bar and header.
    lb_Title = Placed<QLabel>(window, "lb_Title", QRect(20, 22, 480, 40));
    lb_Title->setText(QStringLiteral("车辆外廓尺寸测量系统"));
    lb_UnitName = Placed<QLabel>(window, "lb_UnitName", QRect(24, 60, 500, 20));
    // The title-bar buttons show only a symbol, so each gets an accessible name and a tool tip.
    tb_minum = button(window, "tb_minum", QStringLiteral("—"), QRect(1220, 0, 28, 20));
    tb_minum->setAccessibleName(QStringLiteral("最小化"));
    tb_minum->setToolTip(QStringLiteral("最小化"));
    tb_close = button(window, "tb_close", QStringLiteral("✕"), QRect(1250, 0, 28, 20));
    tb_close->setAccessibleName(QStringLiteral("关闭"));
    tb_close->setToolTip(QStringLiteral("关闭"));
    tb_ReportQuery = pageButton(window, "tb_ReportQuery", QStringLiteral("数据查询"),
                                QStringLiteral(":/Torvane/Resources/query.png"), 814);
    tb_Preview = pageButton(window, "tb_Preview", QStringLiteral("打印预览"),
                            QStringLiteral(":/Torvane/Resources/preview.png"), 890);
    tb_UserManagement = pageButton(window, "tb_UserManagement", QStringLiteral("用户管理"),
                                   QStringLiteral(":/Torvane/Resources/users.png"), 966);
    tb_SystemSetting = pageButton(window, "tb_SystemSetting", QStringLiteral("系统设定"),
                                  QStringLiteral(":/Torvane/Resources/settings.png"), 1042);
    tb_Aid = pageButton(window, "tb_Aid", QStringLiteral("标定辅助"),
                        QStringLiteral(":/Torvane/Resources/calibration.png"), 1118);
    tb_Exit = pageButton(window, "tb_Exit", QStringLiteral("退出系统"),
                         QStringLiteral(":/Torvane/Resources/exit.png"), 1194);

    // Vehicle data, two rows under the title.
    cb_VehicleType = Placed<QComboBox>(window, "cb_VehicleType", QRect(86, 84, 230, 22));
    // Editable, so a vehicle type that is not in the list can still be typed.
    cb_VehicleType->setEditable(true);
    caption(window, QStringLiteral("车辆类型"), QRect(10, 84, 72, 22), cb_VehicleType);
    cb_PlateNoType = Placed<QComboBox>(window, "cb_PlateNoType", QRect(402, 84, 80, 22));
    // Adds the codes "01" to "24", zero-padded to two digits (7 becomes "07"), then "99": 25 items
    // in all.
    for (int code = 1; code <= 24; ++code)
        cb_PlateNoType->addItem(QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0')));
    cb_PlateNoType->addItem(QStringLiteral("99"));
    caption(window, QStringLiteral("号牌种类"), QRect(326, 84, 72, 22), cb_PlateNoType);
    le_plateNo = Placed<QLineEdit>(window, "le_plateNo", QRect(568, 84, 140, 22));
    caption(window, QStringLiteral("号牌号码"), QRect(492, 84, 72, 22), le_plateNo);
    cb_CheckType = Placed<QComboBox>(window, "cb_CheckType", QRect(796, 84, 130, 22));
    cb_CheckType->addItems({QStringLiteral("在用车检测"), QStringLiteral("新车检测")});
    caption(window, QStringLiteral("检测类别"), QRect(720, 84, 72, 22), cb_CheckType);
    le_VIN = Placed<QLineEdit>(window, "le_VIN", QRect(86, 108, 230, 22));
    caption(window, QStringLiteral("识别代号"), QRect(10, 108, 72, 22), le_VIN);
    le_VehicleOwner = Placed<QLineEdit>(window, "le_VehicleOwner", QRect(402, 108, 306, 22));
    caption(window, QStringLiteral("车辆所有人"), QRect(318, 108, 80, 22), le_VehicleOwner);
    le_Serialnumber = Placed<QLineEdit>(window, "le_Serialnumber", QRect(796, 108, 180, 22));
    caption(window, QStringLiteral("测量流水号"), QRect(712, 108, 80, 22), le_Serialnumber);
    le_CheckNo = Placed<QLineEdit>(window, "le_CheckNo", QRect(1066, 108, 70, 22));
    caption(window, QStringLiteral("检查次数"), QRect(990, 108, 72, 22), le_CheckNo);
    // At y 84 with a height of 46 it spans both vehicle rows (84 and 108, each 22 high, so 84 to
    // 130).
    tb_QueryVehicleInfo =
        button(window, "tb_QueryVehicleInfo", QStringLiteral("获取信息"), QRect(1160, 84, 100, 46));

    // The two value groups.
    groupBox_Standard = Placed<QGroupBox>(window, "groupBox_Standard", QRect(15, 136, 521, 235));
    groupBox_Standard->setTitle(QStringLiteral("车辆标准尺寸"));
    // standard[i] belongs to kValueFields[i], so standardSlots must list the members in the
    // table's order.
    const QList<QLineEdit*> standard = fillGroup(groupBox_Standard, kValueFields, "");
    QLineEdit** standardSlots[13] = {
        &le_length,      &le_width,          &le_height,        &le_LeftFender,     &le_RightFender,
        &le_TotalWeight, &le_CargoboxLength, &le_CargoboxWidth, &le_CargoboxHeight, &le_AxisDis1,
        &le_AxisDis2,    &le_AxisDis3,       &le_AxisDis4};
    groupBox_Mesure = Placed<QGroupBox>(window, "groupBox_Mesure", QRect(745, 136, 521, 235));
    groupBox_Mesure->setTitle(QStringLiteral("仪器测量结果"));
    const QList<QLineEdit*> measured = fillGroup(groupBox_Mesure, kValueFields, "_m");
    QLineEdit** measuredSlots[13] = {
        &le_length_m,      &le_width_m,          &le_height_m,        &le_LeftFender_m,     &le_RightFender_m,
        &le_TotalWeight_m, &le_CargoboxLength_m, &le_CargoboxWidth_m, &le_CargoboxHeight_m, &le_AxisDis1_m,
        &le_AxisDis2_m,    &le_AxisDis3_m,       &le_AxisDis4_m};
    // This writes the widgets that fillGroup made into the form's members. Until it runs, those
    // members stay null.
    for (int i = 0; i < 13; ++i) {
        *standardSlots[i] = standard[i];
        *measuredSlots[i] = measured[i];
    }
    // It goes into row 4, column 3, an empty edit cell beside axle distance four, with no label in
    // column 2. The accessible name stands in for that label.
    cb_StartAxis = new QComboBox(groupBox_Mesure);
    cb_StartAxis->setObjectName(QStringLiteral("cb_StartAxis"));
    cb_StartAxis->setAccessibleName(QStringLiteral("起始轴"));
    cb_StartAxis->addItems({QStringLiteral("1"), QStringLiteral("2")});
    // The static_cast holds only because fillGroup installed a QGridLayout on this group.
    static_cast<QGridLayout*>(groupBox_Mesure->layout())->addWidget(cb_StartAxis, 4, 3);

    // Devices: system and background buttons, the scanner lamps.
    tb_SystemInit = button(window, "tb_SystemInit", QStringLiteral("系统启动"), QRect(548, 138, 92, 32));
    tb_SystemInit->setIcon(QIcon(resources::kTurnOn));
    tb_SystemInit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Checkable, so the button can show on and off states.
    tb_SystemInit->setCheckable(true);
    tb_BuildBackground =
        button(window, "tb_BuildBackground", QStringLiteral("创建背景"), QRect(642, 138, 92, 32));
    tb_BuildBackground->setIcon(QIcon(resources::kNoBackground));
    tb_BuildBackground->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Background building starts disabled.
    tb_BuildBackground->setEnabled(false);
    // The lamps sit 61 px apart (566, 627, 688) in one row at y 174.
    tb_LeftScaner = lamp(window, "tb_LeftScaner", QStringLiteral("左侧雷达"), 566);
    tb_FrontScaner = lamp(window, "tb_FrontScaner", QStringLiteral("前方雷达"), 627);
    tb_RightScaner = lamp(window, "tb_RightScaner", QStringLiteral("右侧雷达"), 688);

    // The gauge with the start button in its centre.
    RoundBar6 = Placed<QCircularBar>(window, "RoundBar6", QRect(550, 206, 180, 180));
    RoundBar6->setAccessibleName(QStringLiteral("测量进度"));
    tb_Start = button(window, "tb_Start", QStringLiteral("开始测量"), QRect(580, 235, 120, 120));
    // Measuring starts disabled.
    tb_Start->setEnabled(false);

    // Measuring and browsing.
    tb_next = button(window, "tb_next", QStringLiteral("下一次测量&N"), QRect(15, 378, 130, 40));
    // The ampersands make Alt+N, Alt+S and Alt+P mnemonics. Save and print start disabled.
    tb_save = button(window, "tb_save", QStringLiteral("保存&S"), QRect(152, 378, 100, 40));
    tb_save->setEnabled(false);
    tb_print = button(window, "tb_print", QStringLiteral("打印&P"), QRect(259, 378, 100, 40));
    tb_print->setEnabled(false);
    tb_TestOffline = button(window, "tb_TestOffline", QStringLiteral("离线测试"), QRect(366, 378, 100, 40));
    tb_back = button(window, "tb_back", QStringLiteral("查看上一组检测"), QRect(745, 378, 150, 40));
    tb_back->setIcon(QIcon(QStringLiteral(":/Torvane/Resources/back.png")));
    tb_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tb_gonext = button(window, "tb_gonext", QStringLiteral("查看下一组检测"), QRect(902, 378, 150, 40));
    tb_gonext->setIcon(QIcon(QStringLiteral(":/Torvane/Resources/next.png")));
    tb_gonext->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // Camera pictures over their frames.
    lb_Camera1Frame = Placed<QLabel>(window, "lb_Camera1Frame", QRect(11, 426, 360, 270));
    // The frame label shows its camera caption wherever no picture label covers it.
    lb_Camera1Frame->setText(QStringLiteral("一号相机"));
    lb_Camera1Frame->setAlignment(Qt::AlignCenter);
    lb_Camera2Frame = Placed<QLabel>(window, "lb_Camera2Frame", QRect(905, 427, 360, 270));
    lb_Camera2Frame->setText(QStringLiteral("二号相机"));
    lb_Camera2Frame->setAlignment(Qt::AlignCenter);
    // Same geometry as lb_Camera1Frame but created later, so this label is stacked above the
    // frame.
    widget_FrontImage = Placed<QLabel>(window, "widget_FrontImage", QRect(11, 426, 360, 270));
    // The picture is stretched to 360×270 whatever its own size.
    widget_FrontImage->setScaledContents(true);
    widget_FrontImage->setAccessibleName(QStringLiteral("一号相机"));
    widget_RearImage = Placed<QLabel>(window, "widget_RearImage", QRect(905, 427, 360, 270));
    widget_RearImage->setScaledContents(true);
    widget_RearImage->setAccessibleName(QStringLiteral("二号相机"));

    // Status line and operator.
    lb_InfoLabel = Placed<QLabel>(window, "lb_InfoLabel", QRect(10, 699, 611, 18));
    // Although its prefix says le_, this is a QLabel.
    le_surveyor = Placed<QLabel>(window, "le_surveyor", QRect(1000, 699, 265, 18));
    le_surveyor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// This list puts TotalWeight after the three cargo-box fields, unlike the grid, so index i of the
// list is not field i of kValueFields.
QList<QLineEdit*> MainForm::standardFields() const
{
    return {le_length,         le_width,         le_height,         le_LeftFender,  le_RightFender,
            le_CargoboxLength, le_CargoboxWidth, le_CargoboxHeight, le_TotalWeight, le_AxisDis1,
            le_AxisDis2,       le_AxisDis3,      le_AxisDis4};
}

// Same order as standardFields, so index i of the two lists names the same quantity.
QList<QLineEdit*> MainForm::measuredFields() const
{
    return {le_length_m,         le_width_m,         le_height_m,         le_LeftFender_m,  le_RightFender_m,
            le_CargoboxLength_m, le_CargoboxWidth_m, le_CargoboxHeight_m, le_TotalWeight_m, le_AxisDis1_m,
            le_AxisDis2_m,       le_AxisDis3_m,      le_AxisDis4_m};
}

} // namespace ui
