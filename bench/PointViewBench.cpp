// Redrawing a 20 m semi-trailer's point cloud (about 450 profiles per side) in the point view, as the
// operator turns it with the mouse: the view's size on the measuring screen and maximised. Run under
// Xvfb (software GL): xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_point_view
// Target: a redraw under 50 ms.
#include "bench/LongPass.h"
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "views/GLFormat.h"
#include "views/GLWidget.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

// The engine's profile lists after evaluating the pass, as the window hands them to the view.
struct EvaluatedPass
{
    engine::Kestran kestran;
    float length = 0;
    float height = 0;

    EvaluatedPass()
    {
        bench::QuietEngine(kestran);
        kestran.SetMeasureMode(engine::Kestran::ModeBoxTrailer);
        engine::EvaluatePass(kestran, bench::LongPassPrefix());
        const auto [w, h, l] = kestran.Dimensions();
        length = l;
        height = h;
    }
};

// Counts its paints: every iteration must draw the pass once.
class CountingView : public views::GLWidget
{
public:
    long paints = 0;

protected:
    void paintGL() override
    {
        ++paints;
        GLWidget::paintGL();
    }
};

const EvaluatedPass& longPass()
{
    static const EvaluatedPass pass;
    return pass;
}

void BM_RedrawWhileTurning(benchmark::State& state)
{
    const EvaluatedPass& pass = longPass();
    CountingView view;
    view.resize(int(state.range(0)), int(state.range(1)));
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        state.SkipWithError("the view was not shown (no display?)");
        return;
    }
    view.setProfiles(pass.kestran.LeftProfiles(), pass.kestran.RightProfiles());
    view.showTopView(pass.length, pass.height);
    QTest::qWait(200); // the pass is uploaded once
    const long paintsBefore = view.paints;
    int angle = 0;
    for (auto _ : state) {
        // As a mouse move does: the angle changes, the view is drawn at the next turn of the event
        // loop and shown on the screen.
        const long before = view.paints;
        view.setYRotation(angle += 8);
        while (view.paints == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        view.makeCurrent();
        QOpenGLContext::currentContext()->functions()->glFinish();
        view.doneCurrent();
    }
    state.counters["paints"] =
        benchmark::Counter(double(view.paints - paintsBefore), benchmark::Counter::kAvgIterations);
    state.counters["points"] = view.pointCloud().pointCount();
    state.counters["profiles"] = view.pointCloud().profileCount;
}
// On the measuring screen, and maximised.
BENCHMARK(BM_RedrawWhileTurning)
    ->Args({520, 270})
    ->Args({1280, 700})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    views::SetDefaultGLFormat();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
