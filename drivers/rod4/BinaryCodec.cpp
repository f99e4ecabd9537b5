#include "drivers/rod4/BinaryCodec.h"

#include <cstring>
#include <utility>

namespace Leuze::ROD4 {

namespace {

constexpr int kMaxBeamNumber = 529;

void DropFront(uint8_t* buffer, int& held, int count)
{
    held -= count;
    if (held > 0)
        std::memmove(buffer, buffer + count, static_cast<size_t>(held));
}

// Whether buffer[0, available) can be the beginning of "00 00 type" with a type neither 00 nor FF.
bool CouldStartFrame(const uint8_t* p, int available)
{
    if (available >= 1 && p[0] != 0)
        return false;
    if (available >= 2 && p[1] != 0)
        return false;
    return available < 3 || (p[2] != 0x00 && p[2] != 0xFF);
}

int Discard(int& held)
{
    held = 0;
    return kBinaryNoTelegram;
}

// Reads the header and payload of the frame buffer[0, checksumAt) into `t`; false on a violation.
// `sum` collects the XOR of every byte read; `dataStart` receives where a scan's data begin.
bool ReadFrame(const uint8_t* buffer, int checksumAt, BinaryTelegram& t, uint8_t& sum, int& dataStart)
{
    int p = 2;
    auto take = [&](uint8_t& byte) {
        if (p >= checksumAt)
            return false;
        byte = buffer[p++];
        sum ^= byte;
        return true;
    };
    uint8_t type = 0;
    take(type);
    t.type = type;
    if (type != kBinaryType14 && type != kBinaryTypeScan && type != kBinaryType53 && type != kBinaryType54)
        return false;
    if (!take(t.flags) || t.flags == 0)
        return false;
    if ((t.flags & 3) >= 2 && (!take(t.extension1) || t.extension1 == 0))
        return false;
    if ((t.flags & 3) == 3 && (!take(t.extension2) || t.extension2 == 0))
        return false;

    if (type == kBinaryType14)
        return p == checksumAt;
    if (type == kBinaryType53 || type == kBinaryType54) {
        uint8_t b[6];
        for (uint8_t& byte : b) {
            if (!take(byte))
                return false;
        }
        t.values = {static_cast<uint16_t>(b[0] << 8 | b[1]), static_cast<uint16_t>(b[4] << 8 | b[5])};
        t.valueCount = 1;
        return p == checksumAt;
    }

    // Scan: s0 FE s1 FE s2 FE s3 FE, info, first beam, last beam, data.
    t.scanNumber = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t s = 0;
        uint8_t filler = 0;
        if (!take(s) || !take(filler) || filler != 0xFE)
            return false;
        t.scanNumber = t.scanNumber << 8 | s;
    }
    uint8_t b[4];
    if (!take(t.infoByte) || t.infoByte == 0)
        return false;
    for (uint8_t& byte : b) {
        if (!take(byte))
            return false;
    }
    t.firstBeam = static_cast<uint16_t>(b[0] << 8 | b[1]);
    t.lastBeam = static_cast<uint16_t>(b[2] << 8 | b[3]);
    if (t.firstBeam < 1 || t.firstBeam > kMaxBeamNumber || t.lastBeam < t.firstBeam ||
        t.lastBeam > kMaxBeamNumber)
        return false;
    dataStart = p;
    for (int i = p; i < checksumAt; ++i)
        sum ^= buffer[i];
    return true;
}

// Removes the escape bytes from the scan data buffer[from, to) and fills the values; false when
// an odd number of bytes remains.
bool ReadScanValues(const uint8_t* buffer, int from, int to, BinaryTelegram& t)
{
    t.values.clear();
    t.values.reserve(static_cast<size_t>((to - from) / 2));
    int pending = -1; // high byte waiting for its low byte
    for (int i = from; i < to; ++i) {
        const uint8_t byte = buffer[i];
        if (i - from >= 2 && byte == 0xFF && buffer[i - 1] == 0 && buffer[i - 2] == 0)
            continue;
        if (pending < 0) {
            pending = byte;
        } else {
            t.values.push_back(static_cast<uint16_t>(pending << 8 | (byte & 0xFE)));
            pending = -1;
        }
    }
    if (pending >= 0)
        return false;
    t.valueCount = static_cast<uint16_t>(t.values.size());
    return true;
}

} // namespace

int DecodeBinaryTelegram(uint8_t* buffer, int& held, BinaryTelegram& telegram)
{
    int start = 0;
    while (start < held && !CouldStartFrame(buffer + start, held - start))
        ++start;
    if (start == held && held > 0)
        return Discard(held);
    DropFront(buffer, held, start);
    if (held < 3)
        return kBinaryIncomplete;

    // The frame ends at the first three zero bytes; the leading "00 00 type" cannot be part of them.
    int end = -1;
    for (int i = 3; i + 2 < held; ++i) {
        if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 0) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return kBinaryIncomplete;

    const int checksumAt = end - 1;
    BinaryTelegram& t = telegram;
    std::vector<uint16_t> values = std::move(t.values); // keeps its storage for the next scan
    t = BinaryTelegram{};
    t.values = std::move(values);
    t.values.clear();
    uint8_t sum = 0;
    int dataStart = checksumAt;
    if (!ReadFrame(buffer, checksumAt, t, sum, dataStart))
        return Discard(held);
    t.checksum = buffer[checksumAt];
    if (sum == 0)
        sum = 0xFF;
    if (sum != t.checksum) {
        held = 0;
        return t.type == kBinaryTypeScan ? kBinaryNoTelegram : kBinaryIncomplete;
    }
    if (t.type == kBinaryTypeScan && !ReadScanValues(buffer, dataStart, checksumAt, t))
        return Discard(held);

    DropFront(buffer, held, end + 3);
    return t.type;
}

bool ScanFromBinaryTelegram(const BinaryTelegram& binary, int startBeam, int beamCount,
                            ScanTelegram& telegram)
{
    if (binary.type != kBinaryTypeScan || beamCount < 0 || beamCount > kMaxBeamNumber ||
        binary.firstBeam != startBeam + 1 || binary.values.size() < size_t(beamCount))
        return false;
    // The counter is kept in the int of the ASCII telegram; it wraps like the scanner's 32 bits.
    telegram.scanNumber = static_cast<int>(binary.scanNumber);
    telegram.blockCount = 1;
    ScanBlock& block = telegram.block;
    block.status = 0;
    block.beamCount = static_cast<uint16_t>(beamCount);
    block.beams.assign(static_cast<size_t>(beamCount), TelegramBeam{});
    for (int i = 0; i < beamCount; ++i)
        block.beams[size_t(i)].range = binary.values[size_t(i)];
    return true;
}

} // namespace Leuze::ROD4
