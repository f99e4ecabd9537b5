// Off-screen drawing with Mesa's EGL on the surfaceless platform. The station's steps of preparing
// an off-screen context map onto EGL as follows:
//   drawing surface (device context)  - the surfaceless display: eglGetPlatformDisplay, eglInitialize
//   set the pixel format              - eglBindAPI(EGL_OPENGL_API), which fixes the kind of context
//   choose the pixel format           - eglChooseConfig (RGBA8, depth, desktop GL)
//   create the GL context             - eglCreateContext (compatibility profile), eglMakeCurrent
//   colour buffer (bitmap)            - the framebuffer object with its colour and depth renderbuffers
//   select the bitmap into the DC     - the framebuffer object being complete as the draw target
// The context and its framebuffer are made on the first picture and kept: llvmpipe compiles its
// shaders once per context, which takes longer than drawing a picture.
#include "render/OffscreenRenderer.h"

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <QOpenGLContext>

#include <mutex>
#include <type_traits>

namespace render {
namespace {

// Initialised once and kept for the life of the process: terminating it after a picture would pull
// the display from under a render running on another thread.
EGLDisplay surfacelessDisplay()
{
    static const EGLDisplay display = [] {
        EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr))
            return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

struct FramebufferFunctions
{
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    bool Load()
    {
        auto load = [](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(eglGetProcAddress(name));
            return fn != nullptr;
        };
        return load(genFramebuffers, "glGenFramebuffers") &&
               load(deleteFramebuffers, "glDeleteFramebuffers") &&
               load(bindFramebuffer, "glBindFramebuffer") && load(genRenderbuffers, "glGenRenderbuffers") &&
               load(deleteRenderbuffers, "glDeleteRenderbuffers") &&
               load(bindRenderbuffer, "glBindRenderbuffer") &&
               load(renderbufferStorage, "glRenderbufferStorage") &&
               load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               load(checkFramebufferStatus, "glCheckFramebufferStatus");
    }
};

void draw(const RenderScene& scene)
{
    glViewport(0, 0, scene.width, scene.height);
    glDisable(GL_DEPTH_TEST);
    glClearColor(scene.background.r, scene.background.g, scene.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const RenderCamera& c = scene.camera;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(c.fovY, c.aspect, c.zNear, c.zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0], c.up[1], c.up[2]);

    glEnableClientState(GL_VERTEX_ARRAY);
    for (const RenderBatch& batch : scene.batches) {
        if (batch.vertices.size() < 3)
            continue;
        glColor3f(batch.colour.r, batch.colour.g, batch.colour.b);
        glVertexPointer(3, GL_FLOAT, 0, batch.vertices.data());
        glDrawArrays(batch.kind == RenderBatch::Kind::Lines ? GL_LINES : GL_POINTS, 0,
                     GLsizei(batch.vertices.size() / 3));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
}

class EglRenderer final : public OffscreenRenderer
{
public:
    ~EglRenderer() override
    {
        // The framebuffer and its renderbuffers belong to the context and go with it; between calls
        // the context is current nowhere, so it can be destroyed from any thread.
        if (context_ != EGL_NO_CONTEXT)
            eglDestroyContext(display_, context_);
    }

    RenderStatus Render(const RenderScene& scene, RgbPicture& picture) override
    {
        std::lock_guard lock(mutex_);
        picture = RgbPicture{};
        if (scene.width <= 0 || scene.height <= 0)
            return RenderStatus::NoBitmap;
        display_ = surfacelessDisplay();
        if (display_ == EGL_NO_DISPLAY)
            return RenderStatus::NoDeviceContext;
        // The API is per thread and decides what kind of context is created and released.
        if (!eglBindAPI(EGL_OPENGL_API))
            return RenderStatus::PixelFormatNotSet;
        if (context_ == EGL_NO_CONTEXT) {
            const RenderStatus created = createContext();
            if (created != RenderStatus::Ok)
                return created;
        }

        // A Qt context current on this thread makes eglMakeCurrent fail; Qt makes its own current
        // again before it next draws.
        if (QOpenGLContext* qtContext = QOpenGLContext::currentContext())
            qtContext->doneCurrent();
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return RenderStatus::NoGlContext;
        const ReleaseContext release{display_};

        if (scene.width != width_ || scene.height != height_) {
            const RenderStatus created = createFramebuffer(scene.width, scene.height);
            if (created != RenderStatus::Ok)
                return created;
        }
        draw(scene);
        readPicture(picture);
        return RenderStatus::Ok;
    }

private:
    // Leaves the context current on no thread, so that the next call may come from another one.
    struct ReleaseContext
    {
        EGLDisplay display;
        ~ReleaseContext() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    };

    RenderStatus createContext()
    {
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                           EGL_PBUFFER_BIT,
                                           EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_BIT,
                                           EGL_RED_SIZE,
                                           8,
                                           EGL_GREEN_SIZE,
                                           8,
                                           EGL_BLUE_SIZE,
                                           8,
                                           EGL_ALPHA_SIZE,
                                           8,
                                           EGL_DEPTH_SIZE,
                                           24,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configCount = 0;
        if (!eglChooseConfig(display_, configAttributes, &config, 1, &configCount) || configCount < 1)
            return RenderStatus::NoPixelFormat;
        const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        // Shares nothing: the 3D view's contexts never see this one's objects.
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
        return context_ == EGL_NO_CONTEXT ? RenderStatus::NoGlContext : RenderStatus::Ok;
    }

    // Runs with the context current.
    RenderStatus createFramebuffer(int width, int height)
    {
        deleteFramebuffer();
        if (!gl_.Load())
            return RenderStatus::NoBitmap;
        while (glGetError() != GL_NO_ERROR) {
        }
        gl_.genRenderbuffers(2, renderbuffers_);
        gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        gl_.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        gl_.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        gl_.genFramebuffers(1, &framebuffer_);
        if (glGetError() != GL_NO_ERROR || !renderbuffers_[0] || !renderbuffers_[1] || !framebuffer_) {
            deleteFramebuffer();
            return RenderStatus::NoBitmap;
        }
        gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        if (gl_.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            deleteFramebuffer();
            return RenderStatus::BitmapNotSelected;
        }
        width_ = width;
        height_ = height;
        return RenderStatus::Ok;
    }

    void deleteFramebuffer()
    {
        if (framebuffer_) {
            gl_.bindFramebuffer(GL_FRAMEBUFFER, 0);
            gl_.deleteFramebuffers(1, &framebuffer_);
        }
        if (renderbuffers_[0] || renderbuffers_[1])
            gl_.deleteRenderbuffers(2, renderbuffers_);
        framebuffer_ = 0;
        renderbuffers_[0] = renderbuffers_[1] = 0;
        width_ = height_ = 0;
    }

    // Reads the framebuffer as RGBA, the renderbuffer's own layout, which the driver copies
    // without converting, and turns it into RGB rows from the top down.
    void readPicture(RgbPicture& picture)
    {
        const size_t pixels = size_t(width_) * size_t(height_);
        readBuffer_.resize(pixels * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, readBuffer_.data());

        picture.width = width_;
        picture.height = height_;
        picture.pixels.resize(pixels * 3);
        unsigned char* out = picture.pixels.data();
        for (int row = height_ - 1; row >= 0; --row) {
            const unsigned char* in = readBuffer_.data() + size_t(row) * size_t(width_) * 4;
            for (int column = 0; column < width_; ++column, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }

    std::mutex mutex_; // one Render at a time: the context is current on one thread only
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    FramebufferFunctions gl_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
    int width_ = 0, height_ = 0;
    std::vector<unsigned char> readBuffer_;
};

} // namespace

std::unique_ptr<OffscreenRenderer> MakeEglRenderer()
{
    return std::make_unique<EglRenderer>();
}

} // namespace render
