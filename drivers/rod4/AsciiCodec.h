#pragma once

#include "drivers/rod4/ScanTelegram.h"

#include <string>
#include <string_view>

// The scanner's ASCII remote protocol as pure functions over bytes: command framing, telegram
// extraction from a receive buffer and the measurement telegram's fixed-width layout. No I/O here.
namespace Leuze::ROD4 {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;

// Results of ExtractTelegram besides a telegram's length.
inline constexpr int kNoTelegram = -1;
inline constexpr int kIncompleteTelegram = -2;

// STX text ETX.
std::string FrameCommand(std::string_view text);

// Takes the first STX ... ETX telegram out of buffer[0, held). Bytes before an STX are dropped
// (down to one byte, which waits for the next call); a telegram begins at the last STX before its
// ETX, so that the remains of a broken telegram do not swallow the complete one after them.
// Returns the telegram's length, with its text (without STX and ETX) in `text`; kNoTelegram when
// fewer than two bytes are held after dropping; kIncompleteTelegram while no ETX has arrived.
int ExtractTelegram(char* buffer, int& held, std::string& text);

enum class TelegramForm { Polar, Cartesian };

// Characters of a measurement telegram of beamCount beams: scan counter (10) and status (3),
// then per beam either a 5-character range or a 6-character x and a 6-character y, every field
// followed by one separator character.
int MeasurementTelegramLength(int beamCount, TelegramForm form);

// Parses a measurement telegram's text for the driver's configured beam count (0 ... 529). A text
// shorter than the layout (the final separator may be missing) is refused without touching
// `telegram`: converting it would read fields that are not there. A longer text gives its first
// beamCount beams. Each field is read as a decimal integer with leading blanks and a sign allowed.
bool ParseMeasurementTelegram(std::string_view text, int beamCount, TelegramForm form,
                              ScanTelegram& telegram);

} // namespace Leuze::ROD4
