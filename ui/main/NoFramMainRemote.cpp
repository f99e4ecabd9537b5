// The window as the control host's station: the link, made in remote control mode only, and the
// commands it runs on the window's slots.
#include "engine/Kestran.h"
#include "remote/RemoteLink.h"
#include "ui/main/Log.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/RemoteStation.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QComboBox>
#include <QLineEdit>

namespace ui {

void NoFramMain::createRemoteLink()
{
    if (!session().remoteControl)
        return;
    remoteStation_ = std::make_unique<RemoteStation>(*this);
    remoteLink_ = std::make_unique<remote::RemoteLink>(*remoteStation_, *remoteStation_);
    cycle_->form().hostStatusCode = 1;
    const remote::LinkStart started = remoteLink_->start(remote::ReadLinkSettings());
    // Without the command port the station would wait for commands that never come: say so.
    if (!started.problem.isEmpty())
        setStatus(started.problem);
}

void RemoteStation::VSSystemInit()
{
    window_.VSSystemInit();
}

void RemoteStation::VSSystemSystemShutdown()
{
    window_.VSSystemSystemShutdown();
}

void RemoteStation::VSSystemBuildBackground()
{
    window_.VSSystemBuildBackground();
}

void RemoteStation::NewMeasurement()
{
    window_.NewMeasurement();
}

void RemoteStation::StartMeasureFor(const remote::VehicleSelection& vehicle)
{
    workflow::MeasuringCycle& cycle = window_.cycle();
    if (window_.session().commandFile && !cycle.passOutstanding())
        window_.QueryVehicleInfo();
    // Through the widgets, as the operator would choose: their change signals run VehicleTypeChange,
    // CheckTypeChange and the start axle's choice.
    MainForm& screen = window_.form();
    screen.cb_VehicleType->setEditText(QString::fromStdString(vehicle.typeCode));
    screen.cb_CheckType->setCurrentIndex(vehicle.checkType);
    screen.cb_StartAxis->setCurrentIndex(vehicle.startAxis);
    window_.StartMeasure();
}

void RemoteStation::savedata()
{
    window_.savedata();
}

void RemoteStation::goback()
{
    window_.goback();
}

void RemoteStation::gonext()
{
    window_.gonext();
}

void RemoteStation::ExitSystem()
{
    // No question under remote control; the link takes no further command after this one.
    window_.ExitSystem();
}

remote::StatusFields RemoteStation::hostStatus()
{
    remote::StatusFields s;
    s.systemState = window_.kestran().UpdateSystemState();
    s.hostStatusCode = window_.cycle().form().hostStatusCode;
    // The texts the screen shows, also of a stored record being browsed.
    const MainForm& f = window_.form();
    s.serialNumber = f.le_Serialnumber->text();
    s.length = f.le_length_m->text();
    s.width = f.le_width_m->text();
    s.height = f.le_height_m->text();
    s.leftFender = f.le_LeftFender_m->text();
    s.rightFender = f.le_RightFender_m->text();
    s.cargoboxWidth = f.le_CargoboxWidth_m->text();
    s.cargoboxHeight = f.le_CargoboxHeight_m->text();
    s.cargoboxLength = f.le_CargoboxLength_m->text();
    s.kerbMass = f.le_TotalWeight_m->text();
    s.axisDis1 = f.le_AxisDis1_m->text();
    s.axisDis2 = f.le_AxisDis2_m->text();
    s.axisDis3 = f.le_AxisDis3_m->text();
    s.axisDis4 = f.le_AxisDis4_m->text();
    return s;
}

} // namespace ui
