#pragma once

#include "pass/ScanProfile.h"

#include <QString>

#include <array>
#include <memory>

// The measuring screen as a value: the vehicle data, the standard and measured values, which controls
// take input and which are shown, the status line, the lamps, the gauge and the status code for the
// control host. The measuring cycle reads and writes it; the window copies what the operator types
// into it and applies it to its widgets after every step (ForEachField names each member by the
// object name of its widget). Other slots of the window that show a status text or a lamp write it
// here too, so that the screen has one source.
namespace workflow {

// A line edit, or the edit text of an editable combo box.
struct Field
{
    QString text;
    bool enabled = true;
};

// A combo box chosen by index.
struct Choice
{
    int index = 0;
    bool enabled = true;
};

// A button.
struct Button
{
    bool enabled = true;
};

// The values of groupBox_Standard (object names without suffix) or of groupBox_Mesure (the same names
// with "_m").
struct ValueFields
{
    Field length, width, height;
    Field leftFender, rightFender;
    Field cargoBoxLength, cargoBoxWidth, cargoBoxHeight;
    Field totalWeight;
    std::array<Field, 4> axisDis; // 1–2, 2–3, 3–4, 4–5
};

// The scanner lamps: red off or failed, green ready, blue and purple alternating while scans arrive.
enum class Lamp { Red, Green, Blue, Purple };

// What the 3D view shows: the profile lists of the last pass (copied out of the engine) or nothing,
// seen from the front or from the top. `revision` changes whenever the cloud or the preset does,
// so the window reloads the view only then. The presets frame the extent of the last measured pass
// (its length and height, mm; 0 before any pass), which a new measurement keeps.
struct View3D
{
    enum class Preset { Front, Top };
    struct Cloud
    {
        engine::ProfileList left;
        engine::ProfileList right;
    };
    std::shared_ptr<const Cloud> cloud;
    Preset preset = Preset::Front;
    int revision = 0;
    float length = 0;
    float height = 0;
};

struct MeasureForm
{
    // Vehicle data.
    Field plateNo;      // le_plateNo
    Field plateNoType;  // cb_PlateNoType (edit text)
    Field vin;          // le_VIN
    Field vehicleType;  // cb_VehicleType (edit text: code, blank, name)
    Choice checkType;   // cb_CheckType: 0 "在用车检测", 1 "新车检测"
    Field vehicleOwner; // le_VehicleOwner
    Field checkNo;      // le_CheckNo
    Field serialNumber; // le_Serialnumber
    Choice startAxis;   // cb_StartAxis: "2", "2.5", "3", "3.5", "4", "5"

    ValueFields standard;
    ValueFields measured;

    // Optional groups, shown by the vehicle type and the settings: the cargo box (standard and
    // measured length, width, height), the two side boards, the start-axle selector with its label
    // (label_StartEndAxis).
    bool cargoBoxShown = false;
    bool sideBoardsShown = false;
    bool startAxleShown = false;

    Button start;       // tb_Start
    Button next;        // tb_next
    Button save{false}; // tb_save: only a shown result can be saved
    Button print;       // tb_print

    // The camera pictures (widget_FrontImage, widget_RearImage); the cameras show them when taken.
    bool frontImageShown = false;
    bool rearImageShown = false;

    Lamp leftLamp = Lamp::Red;  // tb_LeftScaner
    Lamp frontLamp = Lamp::Red; // tb_FrontScaner
    Lamp rightLamp = Lamp::Red; // tb_RightScaner
    int gauge = 0;              // RoundBar6, 0–100
    QString status;             // lb_InfoLabel
    int hostStatusCode = 1;     // sent to the control host

    View3D view;
};

// The start-axle selector's entries, by index.
QString StartAxisText(int index);

// Every text field of the form with the object name of its widget, in the form's order: the vehicle
// data, then the standard values, then the measured values ("le_length_m" …).
template <typename Form, typename Visit> void ForEachField(Form& form, Visit&& visit)
{
    visit(QStringLiteral("le_plateNo"), form.plateNo);
    visit(QStringLiteral("cb_PlateNoType"), form.plateNoType);
    visit(QStringLiteral("le_VIN"), form.vin);
    visit(QStringLiteral("cb_VehicleType"), form.vehicleType);
    visit(QStringLiteral("le_VehicleOwner"), form.vehicleOwner);
    visit(QStringLiteral("le_CheckNo"), form.checkNo);
    visit(QStringLiteral("le_Serialnumber"), form.serialNumber);
    for (const bool measured : {false, true}) {
        auto& v = measured ? form.measured : form.standard;
        const QString suffix = measured ? QStringLiteral("_m") : QString();
        visit(QStringLiteral("le_length") + suffix, v.length);
        visit(QStringLiteral("le_width") + suffix, v.width);
        visit(QStringLiteral("le_height") + suffix, v.height);
        visit(QStringLiteral("le_LeftFender") + suffix, v.leftFender);
        visit(QStringLiteral("le_RightFender") + suffix, v.rightFender);
        visit(QStringLiteral("le_CargoboxLength") + suffix, v.cargoBoxLength);
        visit(QStringLiteral("le_CargoboxWidth") + suffix, v.cargoBoxWidth);
        visit(QStringLiteral("le_CargoboxHeight") + suffix, v.cargoBoxHeight);
        visit(QStringLiteral("le_TotalWeight") + suffix, v.totalWeight);
        for (int i = 0; i < 4; ++i)
            visit(QStringLiteral("le_AxisDis%1").arg(i + 1) + suffix, v.axisDis[size_t(i)]);
    }
}

// The form's choices and buttons with their object names.
template <typename Form, typename Visit> void ForEachChoice(Form& form, Visit&& visit)
{
    visit(QStringLiteral("cb_CheckType"), form.checkType);
    visit(QStringLiteral("cb_StartAxis"), form.startAxis);
}
template <typename Form, typename Visit> void ForEachButton(Form& form, Visit&& visit)
{
    visit(QStringLiteral("tb_Start"), form.start);
    visit(QStringLiteral("tb_next"), form.next);
    visit(QStringLiteral("tb_save"), form.save);
    visit(QStringLiteral("tb_print"), form.print);
}

} // namespace workflow
