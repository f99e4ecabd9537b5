#include "drivers/link/LinkMessages.h"

#include "drivers/link/Log.h"

#include <mutex>

Q_LOGGING_CATEGORY(lcLink, "kestran.link")

namespace Leuze {

namespace {

std::mutex& HandlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

LinkMessageHandler& Handler()
{
    static LinkMessageHandler handler;
    return handler;
}

} // namespace

LinkMessageHandler SetLinkMessageHandler(LinkMessageHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    std::swap(Handler(), handler);
    return handler;
}

void NotifyLinkMessage(std::string_view title, std::string_view text)
{
    LinkMessageHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    qCWarning(lcLink, "%.*s: %.*s", int(title.size()), title.data(), int(text.size()), text.data());
    if (handler)
        handler(title, text);
}

} // namespace Leuze
