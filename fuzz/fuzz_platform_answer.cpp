// Any bytes as the platform's answer document and as its server time: the reader never reads past what
// it was given, and a record is only reported for a parsed document.
#include "platform/ClockSync.h"
#include "platform/PlatformAnswer.h"

#include <QCoreApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::PlatformAnswer answer = platform::ParsePlatformAnswer(bytes);
    if (answer.status != platform::AnswerStatus::Parsed && (answer.record || !answer.code.isEmpty()))
        std::abort();
    answer.field(QStringLiteral("jyxm"));

    const QString text = QString::fromUtf8(bytes);
    if (const std::optional<QDateTime> time = platform::ParseServerTime(text)) {
        if (!time->isValid() || text.size() != 19)
            std::abort();
    }
    return 0;
}
