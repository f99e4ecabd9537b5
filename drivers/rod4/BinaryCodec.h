#pragma once

#include "drivers/rod4/BinaryTelegram.h"
#include "drivers/rod4/ScanTelegram.h"

#include <cstdint>

// Decoder of the scanner's binary telegrams as a pure function over a receive buffer. No I/O here.
//
// Frame: 00 00, type, flags, up to two header extension bytes, payload, checksum, 00 00 00. The
// checksum is the XOR of everything between the leading zeros and itself (0xFF where that XOR is
// 0, so that it is never a zero byte). In scan data, two zero bytes are followed by an escape 0xFF
// so that three zeros only ever mark a frame's end.
namespace Leuze::ROD4 {

// Results of DecodeBinaryTelegram besides a type byte.
inline constexpr int kBinaryNoTelegram = -1;
inline constexpr int kBinaryIncomplete = -2;

// Decodes the first telegram in buffer[0, held) into `telegram` and removes it (with its closing
// zeros) from the buffer; bytes after it stay. Returns the telegram's type byte. Bytes before a
// possible frame start are dropped; a possible frame start without its end yet is kept
// (kBinaryIncomplete). A framing or range violation, or a wrong checksum in a scan telegram,
// empties the buffer (kBinaryNoTelegram); a wrong checksum in the other types empties it too but
// reports kBinaryIncomplete, as the scanner's own software does. Nothing is read outside the buffer.
// `telegram` is meaningful only when a type byte is returned.
int DecodeBinaryTelegram(uint8_t* buffer, int& held, BinaryTelegram& telegram);

// A scan telegram (type 0x23) as the measurement telegram of the window startBeam ... startBeam +
// beamCount - 1 that the acquisition asked the scanner for. The binary telegram numbers its beams
// from 1 and includes the last one, so the window begins at beam number startBeam + 1. A telegram of
// another type, of another first beam or with fewer values than the window has beams is refused
// without touching `telegram`; a longer one gives its first beamCount values (a scanner that counts
// the window's last beam in sends one more). Every value is a polar range.
bool ScanFromBinaryTelegram(const BinaryTelegram& binary, int startBeam, int beamCount,
                            ScanTelegram& telegram);

} // namespace Leuze::ROD4
