#include "render/Jpeg.h"

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

#include <sys/stat.h>

namespace render {
namespace {

// libjpeg's own error handler ends the process; this one jumps back to the caller instead.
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
bool compress(const RgbPicture& bitmap, std::FILE* file)
{
    jpeg_compress_struct cinfo;
    JumpingErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(bitmap.width);
    cinfo.image_height = JDIMENSION(bitmap.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t rowBytes = size_t(bitmap.width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row pointer is not const, but the compressor only reads through it.
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.pixels.data() + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool SaveBitmapAsJpeg(const RgbPicture& bitmap, const std::string& path)
{
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != size_t(bitmap.width) * size_t(bitmap.height) * 3)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Only a file of our own is removed after a failed write, never a device or a pipe.
    struct stat status;
    const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    const bool written = compress(bitmap, file);
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    if (regular)
        std::remove(path.c_str());
    return false;
}

} // namespace render
