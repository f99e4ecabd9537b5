// The two result pictures of a pass: side and top view of the point cloud, written as JPEG files
// named after the pass's image name.
#include "engine/ResultImage.h"

#include "engine/Kestran.h"
#include "engine/Log.h"
#include "pass/ConsoleOut.h"
#include "render/Jpeg.h"

#include <QDir>
#include <QFile>

namespace engine {
namespace {

constexpr int kMinSideViewProfiles = 6;

// Road grid: 100 mm squares, 6 m across the lane and 20 m along it.
render::RenderBatch roadGrid()
{
    render::RenderBatch grid;
    grid.kind = render::RenderBatch::Kind::Lines;
    grid.colour = {0.8f, 0.8f, 0.8f};
    grid.vertices.reserve((60 + 200) * 6);
    auto line = [&grid](float x0, float z0, float x1, float z1) {
        grid.vertices.insert(grid.vertices.end(), {x0, 0, z0, x1, 0, z1});
    };
    for (int i = -30; i < 30; ++i)
        line(100.0f * i, -10000, 100.0f * i, 10000);
    for (int i = -100; i < 100; ++i)
        line(-3000, 100.0f * i, 3000, 100.0f * i);
    return grid;
}

render::RenderBatch pointCloud(const ProfileList& left, const ProfileList& right)
{
    // Centre of the left pass along the lane; distances are whole millimetres, so the halving
    // truncates.
    long long centre = 0;
    if (!left.empty()) {
        const long long d0 = left.front().distance;
        const long long dn = left.back().distance;
        centre = dn + (d0 - dn) / 2;
    }
    size_t count = 0;
    for (const ProfileList* list : {&left, &right})
        for (const ScanProfile& p : *list)
            count += p.points.size();

    render::RenderBatch cloud;
    cloud.kind = render::RenderBatch::Kind::Points;
    cloud.colour = {0, 0, 1};
    cloud.vertices.reserve(count * 3);
    for (const ProfileList* list : {&left, &right})
        for (const ScanProfile& p : *list) {
            const float z = float(p.distance - centre);
            for (const ProfilePoint& point : p.points)
                cloud.vertices.insert(cloud.vertices.end(), {float(point.x), float(point.y), z});
        }
    return cloud;
}

const char* failureText(render::RenderStatus status)
{
    switch (status) {
    case render::RenderStatus::NoDeviceContext:
        return "Could not create memory device context";
    case render::RenderStatus::NoBitmap:
        return "Could not create bitmap";
    case render::RenderStatus::BitmapNotSelected:
        return "Could not select bitmap into DC";
    case render::RenderStatus::NoPixelFormat:
        return "Pixel format selection failed";
    case render::RenderStatus::PixelFormatNotSet:
        return "Pixel format set failed";
    case render::RenderStatus::NoGlContext:
        return "OpenGL resource context creation failed";
    case render::RenderStatus::Ok:
        break;
    }
    return "";
}

} // namespace

render::RenderScene ResultImageScene(bool sideView, float length, float height, const ProfileList& left,
                                     const ProfileList& right)
{
    render::RenderScene scene;
    scene.width = 1024;
    scene.height = 768;
    scene.background = {1, 1, 1};
    if (sideView && int(left.size()) < kMinSideViewProfiles)
        return scene;

    // 0.364 is the tangent of half the 40 degree field of view: the side view fits about 90 % of
    // the length into the picture, the top view all of it.
    const float l = length;
    const float h = height;
    scene.camera =
        sideView
            ? render::RenderCamera{40, 1.333, 1, 30000, {l * 0.45f / 0.364f, h, 0}, {0, h / 2, 0}, {0, 1, 0}}
            : render::RenderCamera{40, 1.333, 1, 30000, {0, l * 0.5f / 0.364f, 0}, {0, h / 2, 0}, {-1, 0, 0}};
    scene.batches.push_back(roadGrid());
    scene.batches.push_back(pointCloud(left, right));
    return scene;
}

bool Kestran::RenderResultImage(bool sideView)
{
    // An empty folder turns the pictures off (batch replays).
    if (imageDirectory_.isEmpty())
        return false;

    const render::RenderScene scene =
        ResultImageScene(sideView, length_, height_, leftProfiles_, rightProfiles_);
    render::RgbPicture picture;
    const render::RenderStatus status = imageRenderer_->Render(scene, picture);
    if (status != render::RenderStatus::Ok) {
        ConsoleOut(failureText(status));
        return false;
    }

    const QString name = QString::fromStdString(imageName_) + (sideView ? "_1.jpg" : "_2.jpg");
    const QString path = QDir(imageDirectory_).filePath(name);
    if (!render::SaveBitmapAsJpeg(picture, QFile::encodeName(path).toStdString())) {
        qCDebug(lcEngine) << "result image not written:" << path;
        return false;
    }
    return true;
}

} // namespace engine
