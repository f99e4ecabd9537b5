// The lane-exit LED screen, the two cameras, the axle-distance sensor and the weighing device on the
// window: made at construction (the screen greets, the cameras connect), the screen's farewell at the
// exit, the pictures in their places, the weight in its fields. The measuring cycle drives them through
// auxDevices().over(…).
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "devices/aux/StationAux.h"
#include "drivers/gate/GateDevices.h"
#include "drivers/scanners/ROD4ScannerFront.h"
#include "ui/main/Log.h"
#include "ui/main/NoFramMain.h"
#include "workflow/Dialogs.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QLineEdit>

namespace ui {

void NoFramMain::createAuxDevices()
{
    aux::AuxEnvironment environment;
    environment.status = [this](const QString& text) { setStatus(text); };
    environment.showPicture = [this](int camera, const QString& path) { showPicture(camera, path); };
    if (scanners::ROD4ScannerFront* front = devices_->front())
        environment.frontDistance = [front] { return front->distance(); };
    environment.ledPauses = context_.ledPauses;
    environment.cameraWaits = context_.cameraWaits;
    aux_ = std::make_unique<aux::StationAux>(environment);

    connect(aux_.get(), &aux::StationAux::cameraConnectionFailed, this,
            [this](int, int hostStatusCode, const QString& message) {
                cycle_->form().hostStatusCode = hostStatusCode;
                if (!session().remoteControl)
                    dialogs().information(QStringLiteral("提示"), message);
            });
    // The exit was confirmed: the screen says goodbye before the devices stop.
    connect(this, &NoFramMain::Exiting, aux_.get(), &aux::StationAux::farewell);
}

void NoFramMain::startAuxDevices()
{
    aux_->start();
}

void NoFramMain::GetWeight()
{
    const aux::WeightFileResult read = aux::StationAux::KerbMassFromFile();
    if (!read.weight) {
        setStatus(read.error);
        return;
    }
    QLineEdit* field = form_.le_TotalWeight_m;
    field->setText(*read.weight);
    // As if typed: whoever keeps the measured values takes it from the field's edit.
    emit field->textEdited(*read.weight);
}

} // namespace ui
