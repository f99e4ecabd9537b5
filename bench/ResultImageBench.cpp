// Time per result picture for a pass of realistic size: about 450 profiles of 100 points per side.
// The station waits 50 ms after each picture; drawing and writing one should stay well below that.
#include "engine/Kestran.h"
#include "engine/ResultImage.h"
#include "render/Jpeg.h"
#include "render/OffscreenRenderer.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A 12 m truck, 4 m high, recorded while it approached from 18 m to 6 m.
engine::ProfileList side(bool left)
{
    engine::ProfileList list;
    for (int i = 0; i < 450; ++i) {
        engine::ScanProfile p;
        p.side = left;
        p.distance = 18000 - i * 12000 / 450;
        for (int k = 0; k < 100; ++k)
            p.points.push_back({(left ? 1 : -1) * (1200.0 - (k % 7) * 10), 300.0 + k * 37});
        list.push_back(std::move(p));
    }
    return list;
}

struct Pass
{
    engine::ProfileList left = side(true);
    engine::ProfileList right = side(false);
};

const Pass& pass()
{
    static const Pass p;
    return p;
}

void BM_DrawPicture(benchmark::State& state)
{
    const bool sideView = state.range(0) != 0;
    auto renderer = render::MakeEglRenderer();
    const render::RenderScene scene =
        engine::ResultImageScene(sideView, 12000, 4000, pass().left, pass().right);
    render::RgbPicture picture;
    for (auto _ : state) {
        if (renderer->Render(scene, picture) != render::RenderStatus::Ok) {
            state.SkipWithError("no off-screen context");
            break;
        }
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.SetLabel(sideView ? "side view" : "top view");
}
BENCHMARK(BM_DrawPicture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The first picture of an engine also creates its GL context and has the driver compile its
// shaders; later pictures reuse both.
void BM_FirstPicture(benchmark::State& state)
{
    const render::RenderScene scene = engine::ResultImageScene(true, 12000, 4000, pass().left, pass().right);
    render::RgbPicture picture;
    for (auto _ : state) {
        auto renderer = render::MakeEglRenderer();
        if (renderer->Render(scene, picture) != render::RenderStatus::Ok) {
            state.SkipWithError("no off-screen context");
            break;
        }
    }
}
BENCHMARK(BM_FirstPicture)->Unit(benchmark::kMillisecond);

void BM_SaveJpeg(benchmark::State& state)
{
    auto renderer = render::MakeEglRenderer();
    render::RgbPicture picture;
    renderer->Render(engine::ResultImageScene(true, 12000, 4000, pass().left, pass().right), picture);
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("picture.jpg").toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(render::SaveBitmapAsJpeg(picture, path));
}
BENCHMARK(BM_SaveJpeg)->Unit(benchmark::kMillisecond);

// What the outline step spends per picture: scene, drawing and the JPEG file.
void BM_RenderResultImage(benchmark::State& state)
{
    const bool sideView = state.range(0) != 0;
    QTemporaryDir dir;
    engine::Kestran kestran;
    kestran.SetWaits(engine::ProcessWaits::None());
    kestran.SetImageDirectory(dir.path());
    kestran.LeftProfiles() = pass().left;
    kestran.RightProfiles() = pass().right;
    kestran.ComputeOutline(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(kestran.RenderResultImage(sideView));
    state.SetLabel(sideView ? "side view" : "top view");
}
BENCHMARK(BM_RenderResultImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
