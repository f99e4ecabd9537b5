// The background of the side scanners: the window owns the background commands, runs them from the
// background button and the control host, and shows what they announce. Whether a background is ready
// is kept by the measuring cycle, which needs it for every new measurement.
#include "drivers/gate/GateDevices.h"
#include "ui/calibration/BackgroundWorkflow.h"
#include "ui/main/NoFramMain.h"
#include "workflow/MeasuringCycle.h"

#include <QToolButton>

namespace ui {

void NoFramMain::createBackground()
{
    using calibration::BackgroundWorkflow;
    using workflow::MeasuringCycle;
    backgroundCommands_ = std::make_unique<BackgroundWorkflow>(kestran(), dialogs(), session(),
                                                               [this] { return cycle_->backgroundReady(); });
    BackgroundWorkflow* b = backgroundCommands_.get();
    b->connectScanners(devices_->left(), devices_->right());
    connect(form_.tb_BuildBackground, &QToolButton::clicked, this, &NoFramMain::VSSystemBuildBackground);

    connect(b, &BackgroundWorkflow::statusText, this, &NoFramMain::setStatus);
    connect(b, &BackgroundWorkflow::backgroundMade, this, [this](bool fromFiles) {
        cycle_->setBackgroundReady(fromFiles ? MeasuringCycle::BackgroundSource::Files
                                             : MeasuringCycle::BackgroundSource::Built);
        applyForm();
    });
    connect(b, &BackgroundWorkflow::backgroundCleared, this, [this] {
        cycle_->clearBackground();
        applyForm();
    });
    connect(b, &BackgroundWorkflow::leftLampGreen, this, [this] {
        cycle_->form().leftLamp = workflow::Lamp::Green;
        applyForm();
    });
    connect(b, &BackgroundWorkflow::rightLampGreen, this, [this] {
        cycle_->form().rightLamp = workflow::Lamp::Green;
        applyForm();
    });
    connect(b, &BackgroundWorkflow::measuringButtonsEnabled, this, [this](bool enabled) {
        cycle_->form().next.enabled = enabled;
        cycle_->form().start.enabled = enabled;
        applyForm();
    });
    connect(b, &BackgroundWorkflow::saveEnabled, this, [this](bool enabled) {
        cycle_->form().save.enabled = enabled;
        applyForm();
    });
    connect(b, &BackgroundWorkflow::automaticCycleReady, cycle_.get(), &MeasuringCycle::StartAutoCheck);
}

void NoFramMain::VSSystemBuildBackground()
{
    backgroundCommands_->VSSystemBuildBackground();
}

void NoFramMain::VSSystemReadBackground()
{
    backgroundCommands_->VSSystemReadBackground();
}

} // namespace ui
