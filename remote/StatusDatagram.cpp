#include "remote/StatusDatagram.h"

#include "config/Gbk.h"

namespace remote {

namespace {

void PutInt32(StatusDatagram& d, int offset, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        d[size_t(offset + i)] = std::uint8_t(u >> (8 * i));
}

std::int32_t FieldValue(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// The GBK form of the text's leading characters that fits `limit` bytes.
QByteArray GbkPrefix(const QString& text, int limit)
{
    const QByteArray whole = config::ToGbk(text);
    if (whole.size() <= limit)
        return whole;
    // Cut character by character rather than byte by byte: a two-byte character cut after its lead
    // byte would turn the end of the serial into garbage on the host.
    QByteArray kept;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QByteArray character = config::ToGbk(text.mid(i, n));
        if (kept.size() + character.size() > limit)
            break;
        kept += character;
        i += n;
    }
    return kept;
}

} // namespace

StatusDatagram EncodeStatus(const StatusFields& fields)
{
    StatusDatagram d{};
    d[0] = std::uint8_t(fields.systemState);
    d[1] = std::uint8_t(fields.hostStatusCode);
    const QByteArray serial = GbkPrefix(fields.serialNumber, kSerialMaxBytes);
    for (int i = 0; i < serial.size(); ++i)
        d[size_t(kSerialOffset + i)] = std::uint8_t(serial[i]);

    const QString* values[kValueCount] = {
        &fields.length,      &fields.width,         &fields.height,         &fields.leftFender,
        &fields.rightFender, &fields.cargoboxWidth, &fields.cargoboxHeight, &fields.cargoboxLength,
        &fields.kerbMass,    &fields.axisDis1,      &fields.axisDis2,       &fields.axisDis3,
        &fields.axisDis4,
    };
    for (int i = 0; i < kValueCount; ++i)
        PutInt32(d, kValuesOffset + 4 * i, FieldValue(*values[i]));
    return d;
}

} // namespace remote
