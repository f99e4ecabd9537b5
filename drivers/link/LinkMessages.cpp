/*
 * Keeps one process-wide message handler behind a mutex, plus a per-thread quiet flag.
 * NotifyLinkMessage logs each text, and unless the calling thread is quiet it also passes the text
 * to a copy of the handler.
 */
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

thread_local bool quiet = false;

} // namespace

// Remembering the previous flag lets nested guards on one thread restore it in order.
QuietLinkMessages::QuietLinkMessages() : previous_(quiet)
{
    quiet = true;
}

QuietLinkMessages::~QuietLinkMessages()
{
    quiet = previous_;
}

LinkMessageHandler SetLinkMessageHandler(LinkMessageHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    std::swap(Handler(), handler);
    return handler;
}

void NotifyLinkMessage(std::string_view title, std::string_view text)
{
    if (quiet) {
        // Quiet texts go out at info level, not as warnings.
        qCInfo(lcLink, "%.*s: %.*s", int(title.size()), title.data(), int(text.size()), text.data());
        return;
    }
    LinkMessageHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        // The copy is taken under the lock but called outside it. A handler may therefore install
        // another handler without deadlocking, and a concurrent replacement does not affect a call
        // already running.
        handler = Handler();
    }
    qCWarning(lcLink, "%.*s: %.*s", int(title.size()), title.data(), int(text.size()), text.data());
    if (handler)
        handler(title, text);
}

} // namespace Leuze
