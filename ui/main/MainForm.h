#pragma once

#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class QCircularBar;

namespace ui {

// The measuring screen of the main window: every widget the workflow, the pages and the remote link
// address, by its object name. setupUi builds them as children of the window at their places; the 3D
// view is not part of it (the window makes it).
struct MainForm
{
    // Title bar and header.
    QLabel* lb_Title = nullptr;
    QLabel* lb_UnitName = nullptr;
    QToolButton* tb_minum = nullptr;
    QToolButton* tb_close = nullptr;
    QToolButton* tb_ReportQuery = nullptr;
    QToolButton* tb_Preview = nullptr;
    QToolButton* tb_UserManagement = nullptr;
    QToolButton* tb_SystemSetting = nullptr;
    QToolButton* tb_Aid = nullptr;
    QToolButton* tb_Exit = nullptr;

    // Vehicle data.
    QComboBox* cb_VehicleType = nullptr;
    QComboBox* cb_PlateNoType = nullptr;
    QComboBox* cb_CheckType = nullptr;
    QLineEdit* le_plateNo = nullptr;
    QLineEdit* le_VIN = nullptr;
    QLineEdit* le_VehicleOwner = nullptr;
    QLineEdit* le_Serialnumber = nullptr;
    QLineEdit* le_CheckNo = nullptr;
    QToolButton* tb_QueryVehicleInfo = nullptr;

    // Standard (expected) values.
    QGroupBox* groupBox_Standard = nullptr;
    QLineEdit* le_length = nullptr;
    QLineEdit* le_width = nullptr;
    QLineEdit* le_height = nullptr;
    QLineEdit* le_LeftFender = nullptr;
    QLineEdit* le_RightFender = nullptr;
    QLineEdit* le_CargoboxLength = nullptr;
    QLineEdit* le_CargoboxWidth = nullptr;
    QLineEdit* le_CargoboxHeight = nullptr;
    QLineEdit* le_TotalWeight = nullptr;
    QLineEdit* le_AxisDis1 = nullptr;
    QLineEdit* le_AxisDis2 = nullptr;
    QLineEdit* le_AxisDis3 = nullptr;
    QLineEdit* le_AxisDis4 = nullptr;

    // Measured values: the same names with the suffix "_m".
    QGroupBox* groupBox_Mesure = nullptr;
    QLineEdit* le_length_m = nullptr;
    QLineEdit* le_width_m = nullptr;
    QLineEdit* le_height_m = nullptr;
    QLineEdit* le_LeftFender_m = nullptr;
    QLineEdit* le_RightFender_m = nullptr;
    QLineEdit* le_CargoboxLength_m = nullptr;
    QLineEdit* le_CargoboxWidth_m = nullptr;
    QLineEdit* le_CargoboxHeight_m = nullptr;
    QLineEdit* le_TotalWeight_m = nullptr;
    QLineEdit* le_AxisDis1_m = nullptr;
    QLineEdit* le_AxisDis2_m = nullptr;
    QLineEdit* le_AxisDis3_m = nullptr;
    QLineEdit* le_AxisDis4_m = nullptr;
    // The start-axle selector, hidden at start.
    QComboBox* cb_StartAxis = nullptr;

    // Measuring.
    QCircularBar* RoundBar6 = nullptr;
    QToolButton* tb_Start = nullptr;
    QToolButton* tb_next = nullptr;
    QToolButton* tb_save = nullptr;
    QToolButton* tb_print = nullptr;
    QToolButton* tb_back = nullptr;
    QToolButton* tb_gonext = nullptr;
    QToolButton* tb_TestOffline = nullptr;

    // Devices.
    QToolButton* tb_SystemInit = nullptr;
    QToolButton* tb_BuildBackground = nullptr;
    QToolButton* tb_LeftScaner = nullptr;
    QToolButton* tb_FrontScaner = nullptr;
    QToolButton* tb_RightScaner = nullptr;

    // Pictures and status.
    QLabel* lb_Camera1Frame = nullptr;
    QLabel* lb_Camera2Frame = nullptr;
    QLabel* widget_FrontImage = nullptr;
    QLabel* widget_RearImage = nullptr;
    QLabel* lb_InfoLabel = nullptr;
    QLabel* le_surveyor = nullptr;

    void setupUi(QWidget* window);

    // The value fields of the two groups, in the order of the names above.
    QList<QLineEdit*> standardFields() const;
    QList<QLineEdit*> measuredFields() const;
};

} // namespace ui
