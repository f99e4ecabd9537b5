/*
 * Drives one simulated scanner from the station's side in tests. The constructor points the ASCII
 * protocol at the TCP link, Connect opens the link and sends the start-up commands, and Poll
 * drains the telegrams that have arrived into scans stamped with their arrival time. ReadScans
 * cycles through polling every client, checking done() and short waits on each link until a
 * deadline.
 */
#include "twins/ScannerClient.h"

#include "sys/Clock.h"

namespace testsupport {

ScannerClient::ScannerClient(const std::string& address, uint16_t port, int startBeam, int endBeam)
    : startBeam_(startBeam), endBeam_(endBeam)
{
    link_.setAddress(address.c_str());
    link_.setPort(port);
    protocol_.setConnection(&link_);
}

bool ScannerClient::Reopen()
{
    link_.open();
    return link_.isOpen();
}

bool ScannerClient::Connect()
{
    // If the link does not open or "M-" fails, nothing more is sent.
    if (!Reopen() || !protocol_.sendM(false))
        return false;
    for (int segment = 1; segment <= 12; ++segment) {
        if (!protocol_.sendDS(segment))
            return false;
    }
    // && short-circuits, so "M+" goes out only after "CS" succeeded.
    return protocol_.sendCS(1, startBeam_, endBeam_, 0, 0) && protocol_.sendM(true);
}

void ScannerClient::Poll()
{
    std::string text;
    Leuze::ROD4::ScanTelegram telegram;
    while (protocol_.readTelegram(text)) {
        // The scanner's answers to commands are telegrams too; they do not parse as scans.
        if (!Leuze::ROD4::ParseMeasurementTelegram(text, endBeam_ - startBeam_,
                                                   Leuze::ROD4::TelegramForm::Polar, telegram))
            continue;
        Scan scan;
        scan.arrived = sys::Now();
        scan.number = telegram.scanNumber;
        for (const auto& beam : telegram.block.beams)
            scan.ranges.push_back(beam.range);
        scans.push_back(std::move(scan));
    }
}

bool ReadScans(const std::vector<ScannerClient*>& clients, double seconds, const std::function<bool()>& done)
{
    const double deadline = sys::Now() + seconds;
    while (sys::Now() < deadline) {
        for (ScannerClient* c : clients)
            c->Poll();
        // done() is checked after a full poll round and before any wait, so a condition that is
        // already met returns without sleeping.
        if (done())
            return true;
        // Each client waits up to 2 ms in turn, so one round can sleep about 2 ms per client.
        for (ScannerClient* c : clients)
            c->Wait(2);
    }
    return false;
}

std::vector<int> ScanNumbers(const ScannerClient& client)
{
    std::vector<int> numbers;
    for (const auto& s : client.scans)
        numbers.push_back(s.number);
    return numbers;
}

} // namespace testsupport
