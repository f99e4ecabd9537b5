#include "drivers/rod4/AsciiCodec.h"

#include <cstdint>
#include <cstring>

namespace Leuze::ROD4 {

namespace {

constexpr int kHeaderLength = 15; // counter (10) + separator + status (3) + separator
constexpr int kPolarBeamLength = 6;
constexpr int kCartesianBeamLength = 14;
constexpr int kMaxBeams = 529;

void DropFront(char* buffer, int& held, int count)
{
    held -= count;
    if (held > 0)
        std::memmove(buffer, buffer + count, static_cast<size_t>(held));
}

// A fixed-width decimal field: leading blanks, an optional sign, digits up to the first other
// character or the end of the field.
int64_t FieldValue(const char* field, int width)
{
    int i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < width && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10 + (field[i] - '0');
    return negative ? -value : value;
}

} // namespace

std::string FrameCommand(std::string_view text)
{
    std::string framed;
    framed.reserve(text.size() + 2);
    framed += kStx;
    framed += text;
    framed += kEtx;
    return framed;
}

int ExtractTelegram(char* buffer, int& held, std::string& text)
{
    if (held >= 2 && buffer[0] != kStx) {
        const void* stx = std::memchr(buffer, kStx, static_cast<size_t>(held));
        const int drop = stx ? static_cast<int>(static_cast<const char*>(stx) - buffer) : held - 1;
        DropFront(buffer, held, drop);
    }
    if (held < 2)
        return kNoTelegram;
    const void* etxFound = std::memchr(buffer + 1, kEtx, static_cast<size_t>(held - 1));
    if (etxFound == nullptr)
        return kIncompleteTelegram;
    int etx = static_cast<int>(static_cast<const char*>(etxFound) - buffer);
    int start = 0;
    for (int i = etx - 1; i > 0; --i) {
        if (buffer[i] == kStx) {
            start = i;
            break;
        }
    }
    if (start > 0) {
        DropFront(buffer, held, start);
        etx -= start;
    }
    text.assign(buffer + 1, static_cast<size_t>(etx - 1));
    DropFront(buffer, held, etx + 1);
    return static_cast<int>(text.size());
}

int MeasurementTelegramLength(int beamCount, TelegramForm form)
{
    return kHeaderLength +
           beamCount * (form == TelegramForm::Polar ? kPolarBeamLength : kCartesianBeamLength);
}

bool ParseMeasurementTelegram(std::string_view text, int beamCount, TelegramForm form, ScanTelegram& telegram)
{
    if (beamCount < 0 || beamCount > kMaxBeams)
        return false;
    const int length = MeasurementTelegramLength(beamCount, form);
    const int size = static_cast<int>(text.size());
    // The separator after the last field carries nothing; a sender may leave it out. A longer text
    // is read for its first beams: a scanner that counts the window's last beam in sends one more.
    if (size < length - 1)
        return false;

    const char* p = text.data();
    // The counter has ten digits; it wraps like the 32-bit counter it is kept in.
    telegram.scanNumber = static_cast<int>(static_cast<uint32_t>(FieldValue(p, 10)));
    telegram.blockCount = 1;
    ScanBlock& block = telegram.block;
    block.status = static_cast<uint16_t>(FieldValue(p + 11, 3));
    block.beamCount = static_cast<uint16_t>(beamCount);
    block.beams.assign(static_cast<size_t>(beamCount), TelegramBeam{});
    p += kHeaderLength;
    for (TelegramBeam& beam : block.beams) {
        if (form == TelegramForm::Polar) {
            beam.range = static_cast<uint16_t>(FieldValue(p, 5));
            p += kPolarBeamLength;
        } else {
            beam.range = static_cast<uint16_t>(FieldValue(p, 6));
            beam.rawY = static_cast<uint16_t>(FieldValue(p + 7, 6));
            p += kCartesianBeamLength;
        }
    }
    return true;
}

} // namespace Leuze::ROD4
