// The measuring cycle on the measuring screen: the window makes the cycle with its peripherals, hands
// it the operator's commands and edits, connects the engine's and the scanners' notifications to it,
// and applies its form to the widgets after every step.
#include "devices/aux/StationAux.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "platform/StationLinks.h"
#include "resources/Resources.h"
#include "ui/main/Log.h"
#include "ui/main/MakePeripherals.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/ScannerLamps.h"
#include "views/GLWidget.h"
#include "widgets/QCircularBar.h"
#include "workflow/MeasuringCycle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>

namespace ui {
namespace {

using workflow::MeasureForm;

void showText(QLineEdit* edit, const QString& text)
{
    // Only a change: setText would move the operator's cursor and undo history.
    if (edit->text() != text)
        edit->setText(text);
}

void showText(QComboBox* combo, const QString& text)
{
    if (combo->currentText() == text)
        return;
    if (combo->isEditable())
        combo->setEditText(text);
    else if (const int index = combo->findText(text); index >= 0)
        combo->setCurrentIndex(index);
    else
        qCWarning(lcWindow).noquote() << combo->objectName() << "has no entry" << text;
}

void showEnabled(QWidget* widget, bool enabled)
{
    if (widget->isEnabled() != enabled)
        widget->setEnabled(enabled);
}

void showShown(QWidget* widget, bool shown)
{
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

// A value field and the label that names it.
void showFieldShown(QLineEdit* field, bool shown)
{
    showShown(field, shown);
    for (QLabel* label : field->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == field)
            showShown(label, shown);
}

} // namespace

void NoFramMain::createCycle()
{
    PeripheralsContext peripherals;
    peripherals.session = context_.session;
    peripherals.dialogs = context_.dialogs;
    peripherals.clock = context_.clock;
    peripherals.owner = this;
    peripherals.showPicture = [this](int camera, const QString& path) { showPicture(camera, path); };
    peripherals_ = MakePeripherals(peripherals);
    cycle_ = std::make_unique<workflow::MeasuringCycle>(workflow::MeasuringCycle::Environment{
        kestran(), &devices_->locks().passage, session(), dialogs(), clock(),
        aux_->over(platformLinks().over(peripherals_->peripherals()))});

    // The form starts as the screen does: the plate kind shows its first entry; nothing can be started,
    // saved or printed before there is a background and a result.
    workflow::MeasureForm& f = cycle_->form();
    f.plateNoType.text = form_.cb_PlateNoType->currentText();
    f.start.enabled = false;
    f.save.enabled = false;
    f.print.enabled = false;
    // Each value field of the form with its widget, in the form's order.
    workflow::ForEachField(cycle_->form(), [this](const QString& name, workflow::Field& field) {
        FieldBinding binding{&field};
        QWidget* widget = findChild<QWidget*>(name);
        binding.edit = qobject_cast<QLineEdit*>(widget);
        binding.combo = qobject_cast<QComboBox*>(widget);
        if (!binding.edit && !binding.combo)
            qCCritical(lcWindow).noquote() << "the measuring screen has no field" << name;
        fieldBindings_.push_back(binding);
    });
}

void NoFramMain::connectMeasuring()
{
    workflow::MeasuringCycle* cycle = cycle_.get();
    connect(cycle, &workflow::MeasuringCycle::FormChanged, this, &NoFramMain::applyForm);

    // The operator's commands.
    connect(form_.tb_next, &QToolButton::clicked, this, &NoFramMain::NewMeasurement);
    connect(form_.tb_Start, &QToolButton::clicked, this, &NoFramMain::StartMeasure);
    connect(form_.tb_save, &QToolButton::clicked, this, &NoFramMain::savedata);
    connect(form_.tb_QueryVehicleInfo, &QToolButton::clicked, this, &NoFramMain::QueryVehicleInfo);
    connect(form_.tb_TestOffline, &QToolButton::clicked, this, &NoFramMain::OfflineTest);

    // What the operator types and chooses goes into the form; what the window itself shows while it
    // applies the form does not come back.
    for (const FieldBinding& b : fieldBindings_) {
        if (b.edit)
            connect(b.edit, &QLineEdit::textEdited, this,
                    [field = b.field](const QString& text) { field->text = text; });
    }
    connect(form_.cb_VehicleType, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!applyingForm_)
            cycle_->VehicleTypeChange(text);
    });
    connect(form_.cb_PlateNoType, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!applyingForm_)
            cycle_->form().plateNoType.text = text;
    });
    connect(form_.cb_CheckType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!applyingForm_)
            cycle_->CheckTypeChange(index);
    });
    connect(form_.cb_StartAxis, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!applyingForm_)
            cycle_->form().startAxis.index = index;
    });

    // The engine's and the scanners' notifications, queued from their threads.
    cycle->connectEngine();
    gate::GateDevices& d = *devices_;
    using workflow::MeasuringCycle;
    connect(d.left(), &scanners::ROD4Scanner::Scanning, cycle, &MeasuringCycle::LeftScanning);
    connect(d.right(), &scanners::ROD4Scanner::Scanning, cycle, &MeasuringCycle::RightScanning);
    connect(d.front(), &scanners::ROD4ScannerFront::Scanning, cycle, &MeasuringCycle::FrontScanning);
    connect(d.left(), &scanners::ROD4Scanner::Waiting, cycle, &MeasuringCycle::LeftWaiting);
    connect(d.right(), &scanners::ROD4Scanner::Waiting, cycle, &MeasuringCycle::RightWaiting);
    connect(d.front(), &scanners::ROD4ScannerFront::Waiting, cycle, &MeasuringCycle::FrontWaiting);
    connect(d.front(), &scanners::ROD4ScannerFront::SettingError, cycle, &MeasuringCycle::FrontSettingError);
}

// --- the operator's commands: one operation each, the form shows the outcome ---

void NoFramMain::NewMeasurement()
{
    cycle_->NewMeasurement();
}

void NoFramMain::StartMeasure()
{
    cycle_->StartMeasure();
}

void NoFramMain::savedata()
{
    cycle_->savedata();
}

void NoFramMain::OfflineTest()
{
    cycle_->OfflineTest();
}

void NoFramMain::QueryVehicleInfo()
{
    cycle_->QueryVehicleInfo();
}

// --- the screen ---

void NoFramMain::setLamps(workflow::Lamp left, workflow::Lamp front, workflow::Lamp right)
{
    MeasureForm& f = cycle_->form();
    f.leftLamp = left;
    f.frontLamp = front;
    f.rightLamp = right;
    applyForm();
}

void NoFramMain::showPicture(int camera, const QString& path)
{
    QLabel* label = camera == 1 ? form_.widget_FrontImage : form_.widget_RearImage;
    const QPixmap picture(path);
    if (picture.isNull()) {
        qCWarning(lcWindow).noquote() << "camera" << camera << "picture" << path << "cannot be shown";
        return;
    }
    label->setPixmap(picture);
    (camera == 1 ? cycle_->form().frontImageShown : cycle_->form().rearImageShown) = true;
    applyForm();
}

void NoFramMain::applyForm()
{
    // A widget signal raised while the form is shown must not feed the form back into the cycle.
    const bool nested = applyingForm_;
    applyingForm_ = true;
    const MeasureForm& f = cycle_->form();

    for (const FieldBinding& b : fieldBindings_) {
        QWidget* widget = b.edit ? static_cast<QWidget*>(b.edit) : b.combo;
        if (!widget)
            continue;
        if (b.edit)
            showText(b.edit, b.field->text);
        else
            showText(b.combo, b.field->text);
        showEnabled(widget, b.field->enabled);
    }
    if (form_.cb_CheckType->currentIndex() != f.checkType.index)
        form_.cb_CheckType->setCurrentIndex(f.checkType.index);
    showEnabled(form_.cb_CheckType, f.checkType.enabled);
    if (form_.cb_StartAxis->currentIndex() != f.startAxis.index)
        form_.cb_StartAxis->setCurrentIndex(f.startAxis.index);
    showEnabled(form_.cb_StartAxis, f.startAxis.enabled);

    // The groups the vehicle type shows.
    for (QLineEdit* field : {form_.le_CargoboxLength, form_.le_CargoboxWidth, form_.le_CargoboxHeight,
                             form_.le_CargoboxLength_m, form_.le_CargoboxWidth_m, form_.le_CargoboxHeight_m})
        showFieldShown(field, f.cargoBoxShown);
    for (QLineEdit* field :
         {form_.le_LeftFender, form_.le_RightFender, form_.le_LeftFender_m, form_.le_RightFender_m})
        showFieldShown(field, f.sideBoardsShown);
    showShown(form_.label_StartEndAxis, f.startAxleShown);
    showShown(form_.cb_StartAxis, f.startAxleShown);

    showEnabled(form_.tb_Start, f.start.enabled);
    showEnabled(form_.tb_next, f.next.enabled);
    showEnabled(form_.tb_save, f.save.enabled);
    showEnabled(form_.tb_print, f.print.enabled);
    showShown(form_.widget_FrontImage, f.frontImageShown);
    showShown(form_.widget_RearImage, f.rearImageShown);

    lamps_->show(ScannerLamps::Which::Left, f.leftLamp);
    lamps_->show(ScannerLamps::Which::Front, f.frontLamp);
    lamps_->show(ScannerLamps::Which::Right, f.rightLamp);
    if (form_.RoundBar6->value() != double(f.gauge))
        form_.RoundBar6->setValue(f.gauge);
    if (form_.lb_InfoLabel->text() != f.status)
        form_.lb_InfoLabel->setText(f.status);

    // The background button: green while the cycle has a background.
    const bool ready = cycle_->backgroundReady();
    if (shownBackgroundReady_ != ready) {
        shownBackgroundReady_ = ready;
        form_.tb_BuildBackground->setIcon(
            QIcon(ready ? resources::kBackgroundReady : resources::kNoBackground));
    }

    apply3DView();
    applyingForm_ = nested;
}

void NoFramMain::apply3DView()
{
    const workflow::View3D& v = cycle_->form().view;
    if (v.revision == shownViewRevision_)
        return;
    shownViewRevision_ = v.revision;
    view3D_->clearProfiles();
    if (v.cloud)
        view3D_->setProfiles(v.cloud->left, v.cloud->right);
    if (v.preset == workflow::View3D::Preset::Top)
        view3D_->showTopView(v.length, v.height);
    else
        view3D_->showFrontView(v.length, v.height, cycle_->storedRecord().showingStoredRecord);
}

} // namespace ui
