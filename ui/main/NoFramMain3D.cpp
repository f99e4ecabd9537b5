// The 3D point view of the measuring screen, all in one place: the view, its buttons, maximising and
// the camera presets.
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "ui/main/Log.h"
#include "ui/main/NoFramMain.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>

namespace ui {
namespace {

// Stands where the OpenGL point view goes until that view exists.
class PointViewPlaceholder : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Paints a black field with a dark blue border, a fan of green lines and a centred caption, so
    // the view's place and size are visible before real points are drawn.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setPen(QColor(0, 0, 127));
        // Shrinking the rectangle by one pixel keeps the right and bottom edges of the border
        // inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(QColor(0, 90, 0));
        // Lines start every 26 px on the line at two-thirds of the height and end at the bottom
        // three times as far from the centre; at width 520, x = 0 ends at 260 − 780 = −520,
        // outside the left edge.
        for (int x = 0; x < width(); x += 26)
            painter.drawLine(x, height() * 2 / 3, width() / 2 + (x - width() / 2) * 3, height());
        painter.setPen(QColor(150, 160, 175));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("三维视图"));
    }
};

// Makes one 34 × 22 view button; with no focus policy, a click never takes keyboard focus away
// from the window.
QPushButton* viewButton(QWidget* parent, const char* name, const QString& text, const QString& purpose)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(purpose);
    b->setFixedSize(34, 22);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The view starts at its normal place, with the construction camera, and slides only through its
// own geometry animation; its buttons are children of the view, so they move and scale with it.
void NoFramMain::create3DView()
{
    view3D_ = new PointViewPlaceholder(this);
    view3D_->setObjectName(QStringLiteral("widget_3D"));
    view3D_->setAccessibleName(QStringLiteral("三维视图"));
    view3D_->setGeometry(kView3DGeometry);
    view3DAnimation_ = new QPropertyAnimation(view3D_, "geometry", this);
    view3DAnimation_->setEasingCurve(QEasingCurve::InOutSine);
    camera3D_ = ConstructionCamera();

    // The view's buttons ride on the view, at its top right corner.
    auto* bar = new QWidget(view3D_);
    bar->setObjectName(QStringLiteral("view3DButtons"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    auto* outline = new QCheckBox(QStringLiteral("三维轮廓"), bar);
    outline->setObjectName(QStringLiteral("cb_3d2d"));
    outline->setChecked(true);
    outline->setStyleSheet(QStringLiteral("color: #d0d8e0;"));
    outline->setFocusPolicy(Qt::NoFocus);
    QPushButton* front =
        viewButton(bar, "pb_widget_3DFrontView", QStringLiteral("前"), QStringLiteral("前视图"));
    QPushButton* top =
        viewButton(bar, "pb_widget_3DMaxTopView", QStringLiteral("俯"), QStringLiteral("俯视图"));
    QPushButton* left =
        viewButton(bar, "pb_widget_3DMaxLeftView", QStringLiteral("侧"), QStringLiteral("侧视图"));
    QPushButton* maximise =
        viewButton(bar, "pb_widget_3DMax", QStringLiteral("放大"), QStringLiteral("放大或还原"));
    // Wider than the one-character buttons because its label has two characters.
    maximise->setFixedWidth(44);
    layout->addWidget(outline);
    layout->addWidget(front);
    layout->addWidget(top);
    layout->addWidget(left);
    layout->addWidget(maximise);
    // Sizes the bar to its layout now, so the event filter has a real width the first time it
    // places the bar.
    bar->adjustSize();
    view3D_->installEventFilter(this);

    connect(maximise, &QPushButton::clicked, this, &NoFramMain::widget3DResize);
    connect(front, &QPushButton::clicked, this, &NoFramMain::widget3DFrontView);
    connect(top, &QPushButton::clicked, this, &NoFramMain::widget3DTopView);
    connect(left, &QPushButton::clicked, this, &NoFramMain::widget3DLeftView);
    connect(outline, &QCheckBox::toggled, this, &NoFramMain::Change3D2D);
}

// On every resize of the view, including each step of the maximise slide, the bar is pinned to the
// top right: a 520 px view with a 200 px bar puts it at x = 320. Every event still goes on to
// QWidget, so none is swallowed.
bool NoFramMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view3D_ && event->type() == QEvent::Resize) {
        if (auto* bar = view3D_->findChild<QWidget*>(QStringLiteral("view3DButtons")))
            bar->move(view3D_->width() - bar->width(), 0);
    }
    return QWidget::eventFilter(watched, event);
}

void NoFramMain::widget3DResize()
{
    // A default QRect is invalid, so the normal geometry is saved on the first click only; a click
    // during a slide never saves a half-way rectangle.
    if (!saved3DGeometry_.isValid())
        saved3DGeometry_ = view3D_->geometry();
    // Raised only when growing, so the maximised view covers the pages and panels beneath it.
    if (!view3DMaximised_)
        view3D_->raise();
    slide(view3DAnimation_, view3DMaximised_ ? saved3DGeometry_ : kView3DMaximised);
    // The flag flips as the slide starts, so a second click mid-slide reverses it.
    view3DMaximised_ = !view3DMaximised_;
}

void NoFramMain::apply3DCamera(const Camera& camera)
{
    camera3D_ = camera;
    view3D_->update();
}

void NoFramMain::widget3DFrontView()
{
    // Only the length and height are used; the front view also depends on whether a stored record
    // is on screen.
    const auto [width, height, length] = kestran().Dimensions();
    apply3DCamera(FrontViewCamera(length, height, state_.showingStoredRecord));
}

void NoFramMain::widget3DTopView()
{
    const auto [width, height, length] = kestran().Dimensions();
    apply3DCamera(TopViewCamera(length, height));
}

void NoFramMain::widget3DLeftView()
{
    const auto [width, height, length] = kestran().Dimensions();
    apply3DCamera(LeftViewCamera(length, height));
}

void NoFramMain::Change3D2D(bool checked)
{
    // Switching to the outline clears the points; switching back draws nothing until the next pass.
    if (!checked)
        view3D_->update();
}

} // namespace ui
