#include "config/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace config {

QString FromGbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QByteArray ToGbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

bool IsGbkEncodable(QStringView text)
{
    bool ascii = true;
    for (QChar c : text) {
        // Half a pair has no encoding of its own; the encoder would hold it back without an error.
        if (c.isSurrogate())
            return false;
        ascii = ascii && c.unicode() < 0x80;
    }
    if (ascii)
        return true;
    QStringEncoder encoder("GBK");
    const QByteArray bytes = encoder.encode(text);
    Q_UNUSED(bytes);
    return !encoder.hasError();
}

} // namespace config
