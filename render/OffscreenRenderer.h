#pragma once

#include <memory>
#include <vector>

namespace render {

struct RenderColour
{
    float r = 0, g = 0, b = 0;
};

// A perspective camera as the fixed-function pipeline takes it: field of view in degrees, the
// aspect ratio, the clip planes, and a look-at frame.
struct RenderCamera
{
    double fovY = 40, aspect = 1.333, zNear = 1, zFar = 30000;
    double eye[3] = {0, 0, 0};
    double centre[3] = {0, 0, 0};
    double up[3] = {0, 1, 0};
};

// Vertices drawn in one colour, three floats (x, y, z) per vertex; lines take them in pairs.
struct RenderBatch
{
    enum class Kind { Lines, Points };
    Kind kind = Kind::Points;
    RenderColour colour;
    std::vector<float> vertices;
};

// One picture: a cleared background and batches drawn in order with one-pixel points and lines,
// no depth test, no smoothing, so a later batch covers an earlier one.
struct RenderScene
{
    int width = 1024;
    int height = 768;
    RenderColour background{1, 1, 1};
    RenderCamera camera;
    std::vector<RenderBatch> batches;
};

// 8-bit RGB pixels, the top row first.
struct RgbPicture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// The step of preparing the off-screen context that failed, in the station's terms: the drawing
// surface, the colour buffer, binding that buffer as the draw target, choosing and setting the
// pixel format, and creating the GL context. Each renderer says which of its steps maps to which.
enum class RenderStatus {
    Ok,
    NoDeviceContext,
    NoBitmap,
    BitmapNotSelected,
    NoPixelFormat,
    PixelFormatNotSet,
    NoGlContext,
};

// Draws scenes without a window or display.
//
// Threading: Render may be called from any thread; concurrent calls on one renderer wait for each
// other. The renderer's GL context is current only during Render, so consecutive calls may come
// from different threads; it shares no objects with any other context.
class OffscreenRenderer
{
public:
    virtual ~OffscreenRenderer() = default;
    // Fills `picture` and returns Ok, or returns the first step that failed and leaves it empty.
    virtual RenderStatus Render(const RenderScene& scene, RgbPicture& picture) = 0;
};

// Mesa's EGL on the surfaceless platform (no X, no GPU needed; llvmpipe draws when there is none)
// with a compatibility-profile context and a framebuffer object as the picture. The context is made
// by the first Render and kept until the renderer is destroyed; a failed step is tried again by the
// next Render. A Qt GL context current on the calling thread is released first.
std::unique_ptr<OffscreenRenderer> MakeEglRenderer();

} // namespace render
