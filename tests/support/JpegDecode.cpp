/*
 * Reads JPEG output back for tests. DecodeJpeg loads a file and passes its bytes to decodeInto,
 * which runs libjpeg with an error handler that jumps back instead of leaving libjpeg's default
 * handling in place. On success it fills a DecodedJpeg with the size, the component count, the
 * progressive flag, whether every quantisation step is 1, and RGB pixels. JpegComment walks the
 * marker segments itself, without libjpeg, and returns the first comment found before the scan
 * data. A file that cannot be read, or that fails to decode, gives nullopt.
 */
#include "support/JpegDecode.h"

#include <QFile>

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

namespace testsupport {
namespace {

// The manager is the first member, so the cinfo->err pointer, which points at it, can be cast back
// to the whole struct to reach the jump buffer.
struct JumpingErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's error_exit, so a corrupt file returns control to the setjmp in
// decodeInto instead of going through libjpeg's default exit.
[[noreturn]] void jumpBack(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1);
}

// Kept free of objects with destructors: a longjmp out of libjpeg must not skip one.
bool decodeInto(const unsigned char* bytes, unsigned long size, DecodedJpeg& out)
{
    jpeg_decompress_struct cinfo;
    JumpingErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    // setjmp returns nonzero only when jumpBack fires. The decompressor is then destroyed to free
    // libjpeg's state, and the caller gets false.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes, size);
    jpeg_read_header(&cinfo, TRUE);
    out.width = int(cinfo.image_width);
    out.height = int(cinfo.image_height);
    out.components = cinfo.num_components;
    out.progressive = cinfo.progressive_mode;
    out.qualityHundred = true;
    // Only tables 0 and 1 are checked. If either one is missing, qualityHundred becomes false.
    for (int t = 0; t < 2; ++t) {
        if (!cinfo.quant_tbl_ptrs[t]) {
            out.qualityHundred = false;
            continue;
        }
        for (int k = 0; k < DCTSIZE2; ++k)
            out.qualityHundred = out.qualityHundred && cinfo.quant_tbl_ptrs[t]->quantval[k] == 1;
    }
    // Asking for RGB output makes greyscale input come out with three channels as well, which
    // matches the width × height × 3 buffer allocated below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Points at the offset of the current scanline. For example, scanline 2 of a 10-pixel-wide
        // image starts at byte 2·10·3 = 60. One row is read per call.
        JSAMPROW row = out.rgb.data() + size_t(cinfo.output_scanline) * size_t(out.width) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

std::optional<DecodedJpeg> DecodeJpeg(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    DecodedJpeg decoded;
    if (!decodeInto(reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size(),
                    decoded))
        return std::nullopt;
    return decoded;
}

std::optional<QByteArray> JpegComment(const QByteArray& jpeg)
{
    // Segments after the start marker: FF, marker, a two-byte length that counts itself.
    for (qsizetype i = 2; i + 4 <= jpeg.size();) {
        // A byte other than FF where a marker should start means the data cannot be walked
        // further, so no comment is reported.
        if (quint8(jpeg[i]) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(jpeg[i + 1]);
        // Big-endian length. For example, bytes 00 10 give 16, and that count includes the two
        // length bytes themselves.
        const int length = (quint8(jpeg[i + 2]) << 8) | quint8(jpeg[i + 3]);
        if (marker == 0xDA || length < 2)
            return std::nullopt; // the picture data: no comment before it
        if (marker == 0xFE)
            return jpeg.mid(i + 4, length - 2);
        // Skips the marker and its length. A segment at i = 2 with length 16 makes the next one
        // start at 20.
        i += 2 + length;
    }
    return std::nullopt;
}

} // namespace testsupport
