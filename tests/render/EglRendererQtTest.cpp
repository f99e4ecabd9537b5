// The station draws its 3D view with Qt on the GUI thread, and an offline evaluation may render the
// result pictures on that same thread while Qt's context is current there.
#include "render/OffscreenRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <gtest/gtest.h>

namespace {

TEST(EglRendererBesideQt, ReleasesACurrentQtContextAndQtCanTakeItBack)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext qtContext;
    if (!qtContext.create() || !qtContext.makeCurrent(&surface))
        GTEST_SKIP() << "no Qt OpenGL on this platform (run under xvfb-run)";

    render::RenderScene scene;
    scene.width = 64;
    scene.height = 48;
    scene.background = {1, 0, 0};
    auto renderer = render::MakeEglRenderer();
    for (int round = 0; round < 2; ++round) {
        render::RgbPicture picture;
        ASSERT_EQ(renderer->Render(scene, picture), render::RenderStatus::Ok) << "round " << round;
        ASSERT_EQ(picture.pixels.size(), size_t(64 * 48 * 3));
        EXPECT_EQ(picture.pixels[0], 255);
        EXPECT_EQ(picture.pixels[1], 0);
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
        EXPECT_TRUE(qtContext.makeCurrent(&surface)) << "round " << round;
    }
    qtContext.doneCurrent();
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display the test can only report that it has nothing to check.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
