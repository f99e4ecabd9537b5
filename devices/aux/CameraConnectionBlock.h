#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The 152-byte connection block with which a camera library's stream is opened:
//
//   offset   size  content
//   0        4     152, the block's size (int32, little-endian)
//   4        64    the camera's address, NUL-terminated
//   68       4     the stream port, 6002 (int32, little-endian)
//   72       32    the login name, NUL-terminated
//   104      32    the password, NUL-terminated
//   136      16    zeros
//
// Each text must fit its field with its terminating NUL: a longer one is refused rather than cut
// (a cut address or password would only fail later, or reach the wrong camera).
namespace aux {

inline constexpr int kCameraBlockSize = 152;
inline constexpr int kCameraStreamPort = 6002;
inline constexpr int kCameraAddressField = 64;
inline constexpr int kCameraNameField = 32;

using CameraConnectionBlock = std::array<std::uint8_t, kCameraBlockSize>;

// Texts in the local 8-bit code page (GBK). Nothing when one does not fit or holds a NUL.
std::optional<CameraConnectionBlock> MakeCameraConnectionBlock(const QString& address, const QString& user,
                                                               const QString& password,
                                                               int port = kCameraStreamPort);

} // namespace aux
