/*
 * Renders the simulated cameras' snapshots. SnapshotJpeg paints a synthetic RGB frame whose
 * colours depend on the camera number and whose bright bar moves with the clock. Compress then
 * turns the frame into an in-memory JPEG carrying SnapshotComment's text as a comment marker.
 * libjpeg reports fatal errors through error_exit, which here longjmps back into Compress, so a
 * failure returns false instead of ending the process.
 */
#include "twins/CameraPicture.h"

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstdio>

#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace twins::camera {

namespace {

// The libjpeg error manager comes first, so the pointer libjpeg keeps in cinfo->err can be cast
// back to the whole struct to reach the jump buffer.
struct JumpingErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1);
}

// Kept free of objects with destructors: a longjmp out of libjpeg must not skip one.
bool Compress(const unsigned char* rgb, const char* comment, unsigned commentLength, unsigned char** out,
              unsigned long* size)
{
    jpeg_compress_struct cinfo;
    JumpingErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    // setjmp returns zero when armed and nonzero when jumpBack lands here; then the half-built
    // compressor is destroyed and the picture is given up.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output buffer itself and stores its address and size through out and
    // size; the caller frees it with free.
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = kPictureWidth;
    cinfo.image_height = kPictureHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality is 85, and TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The comment marker must be written after jpeg_start_compress and before the first scanline.
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), commentLength);
    const size_t rowBytes = size_t(kPictureWidth) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are fed one at a time from the packed buffer, each next_scanline times 960 bytes
        // in.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::string SnapshotComment(int camera, double clock)
{
    char text[96];
    // snprintf truncates to the buffer; for camera 2 at clock 12.3456 the text ends "camera=2
    // clock=12.346".
    std::snprintf(text, sizeof text, "kestran-camera camera=%d clock=%.3f", camera, clock);
    return text;
}

std::string SnapshotJpeg(int camera, double clock)
{
    // Camera 1 sees the lane in bluish light, camera 2 in greenish; a bright bar moves with the clock,
    // so that pictures taken at different times differ.
    std::vector<unsigned char> rgb(size_t(kPictureWidth) * kPictureHeight * 3);
    // This is the bar's column. Clock 10.0 gives 400 mod 320 = 80, so columns 75 to 85 are lit.
    // The absolute value keeps negative clocks in range.
    const int bar = int(std::fmod(std::fabs(clock) * 40.0, double(kPictureWidth)));
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            unsigned char* p = &rgb[(size_t(y) * kPictureWidth + size_t(x)) * 3];
            const bool lit = std::abs(x - bar) < 6;
            p[0] = lit ? 250 : (unsigned char)(40 + y / 4);
            // Camera 2 gets the greener channel and camera 1 the bluer one; any other number gets
            // camera 1's green and camera 2's blue.
            p[1] = lit ? 250 : (unsigned char)(camera == 2 ? 120 + x / 8 : 60 + x / 8);
            p[2] = lit ? 250 : (unsigned char)(camera == 1 ? 160 : 70);
        }
    const std::string comment = SnapshotComment(camera, clock);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(rgb.data(), comment.data(), unsigned(comment.size()), &out, &size);
    std::string jpeg;
    // The picture is kept only when compression succeeded. out is freed either way, and free does
    // nothing when libjpeg never allocated it.
    if (ok && out)
        jpeg.assign(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return jpeg;
}

} // namespace twins::camera
