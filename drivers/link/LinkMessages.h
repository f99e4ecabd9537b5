#pragma once

#include <functional>
#include <string_view>

namespace Leuze {

// Texts a link has for the operator ("Could not connect to host"), with the title of the box the
// station shows them in ("TcpSocket"). A driver never opens a widget: every text is logged as a
// warning of "kestran.link" (which headless tools print on standard error) and handed to the
// handler installed here, through which the station shows it as a message box.
//
// Threads: a link reports from the thread that opens it, which may be a device thread; a handler
// that touches widgets must queue the work to the user-interface thread. Installing a handler is
// safe at any time.
using LinkMessageHandler = std::function<void(std::string_view title, std::string_view text)>;

// Replaces the process-wide handler; an empty handler only logs. Returns the previous
// one so that a caller can put it back.
LinkMessageHandler SetLinkMessageHandler(LinkMessageHandler handler);

void NotifyLinkMessage(std::string_view title, std::string_view text);

// While one of these lives on a thread, the texts that thread's links report are only logged, not
// handed to the handler: a link that a driver reopens again and again after it was lost must not put
// up a box at every attempt.
class QuietLinkMessages
{
public:
    QuietLinkMessages();
    ~QuietLinkMessages();
    QuietLinkMessages(const QuietLinkMessages&) = delete;
    QuietLinkMessages& operator=(const QuietLinkMessages&) = delete;

private:
    bool previous_;
};

} // namespace Leuze
