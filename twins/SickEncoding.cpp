/*
 * Builds CoLa A text telegrams for the simulated SICK scanner. Every number becomes upper-case hex
 * through Hex, tokens follow the command word separated by single spaces, and Framed wraps the
 * finished text in STX and ETX. ScanDataTelegram writes the header fields in telegram order, then
 * the encoders and the 16-bit channels, each list preceded by its count. ScanConfigAnswer builds
 * the LMPscancfg answer the same way.
 */
#include "twins/SickEncoding.h"

namespace twins::sick {

std::string Framed(std::string_view text)
{
    std::string framed(1, kStx);
    framed += text;
    framed += kEtx;
    return framed;
}

std::string Hex(std::uint32_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Digits are prepended lowest first, and the do loop writes one digit even for 0, so 0 gives
    // "0" and 360 gives "168".
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::string HexSigned(std::int32_t value)
{
    // The cast keeps the bit pattern, so -450000 (-45 degrees in 1/10000 degree) goes out as
    // FFF92230.
    return Hex(static_cast<std::uint32_t>(value));
}

std::string ScanDataTelegram(std::string_view kind, const ScanDataHeader& h,
                             std::span<const Channel16> channels)
{
    std::string text(kind);
    auto add = [&text](const std::string& token) {
        text += ' ';
        text += token;
    };
    text += " LMDscandata";
    add(Hex(h.version));
    add(Hex(h.deviceNumber));
    add(Hex(h.serialNumber));
    add("0"); // device status
    add("0");
    add(Hex(h.telegramCounter));
    add(Hex(h.scanCounter));
    add(Hex(h.timeSinceStartUs));
    add(Hex(h.transmissionTimeUs));
    add("0"); // digital inputs
    add("0");
    add("0"); // digital outputs
    add("0");
    add("0"); // reserved
    add(Hex(h.scanFrequency));
    add(Hex(h.measurementFrequency));
    // Each list is preceded by its count so a reader knows how many tokens follow before the next
    // field.
    add(Hex(std::uint32_t(h.encoders.size())));
    for (const auto& [position, speed] : h.encoders) {
        add(Hex(position));
        add(Hex(speed));
    }
    add(Hex(std::uint32_t(channels.size())));
    for (const Channel16& c : channels) {
        add(c.name);
        add(Hex(c.scaleBits));
        add(Hex(c.offsetBits));
        add(HexSigned(c.startAngle));
        add(Hex(c.angularStep));
        add(Hex(std::uint32_t(c.values.size())));
        for (const std::uint16_t v : c.values)
            add(Hex(v));
    }
    add("0"); // 8-bit channels
    add("0"); // position data
    add("0"); // device name
    add("0"); // comment
    add("0"); // time
    add("0"); // event
    return Framed(text);
}

std::string ScanConfigAnswer(std::uint32_t frequency, std::uint32_t sectors, std::uint32_t resolution,
                             std::int32_t startAngle, std::int32_t stopAngle)
{
    return Framed("sRA LMPscancfg " + Hex(frequency) + " " + Hex(sectors) + " " + Hex(resolution) + " " +
                  HexSigned(startAngle) + " " + HexSigned(stopAngle));
}

} // namespace twins::sick
