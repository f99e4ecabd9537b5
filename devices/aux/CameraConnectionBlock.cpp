/*
 * Builds the camera connection block in a zeroed array: the size and the port as little-endian
 * 32-bit integers, and the texts in GBK.
 */
#include "devices/aux/CameraConnectionBlock.h"

#include "config/Gbk.h"

#include <cstring>

namespace aux {

namespace {

void PutInt32(CameraConnectionBlock& block, size_t offset, std::int32_t value)
{
    // Converting to unsigned keeps the shifts defined for negative values; 6002 gives the bytes
    // 0x72, 0x17, 0, 0.
    const auto v = std::uint32_t(value);
    for (size_t i = 0; i < 4; ++i)
        block[offset + i] = std::uint8_t(v >> (8 * i));
}

bool PutText(CameraConnectionBlock& block, size_t offset, size_t field, const QString& text)
{
    const QByteArray bytes = config::ToGbk(text);
    // A text exactly as long as its field is refused because the last byte must stay a zero
    // terminator, so the 64-byte address field takes at most 63 bytes.
    if (size_t(bytes.size()) >= field || bytes.contains('\0'))
        return false;
    std::memcpy(block.data() + offset, bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace

std::optional<CameraConnectionBlock> MakeCameraConnectionBlock(const QString& address, const QString& user,
                                                               const QString& password, int port)
{
    CameraConnectionBlock block{};
    PutInt32(block, 0, kCameraBlockSize);
    PutInt32(block, 68, port);
    if (!PutText(block, 4, kCameraAddressField, address) || !PutText(block, 72, kCameraNameField, user) ||
        !PutText(block, 104, kCameraNameField, password))
        return std::nullopt;
    return block;
}

} // namespace aux
