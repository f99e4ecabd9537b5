#pragma once

#include "drivers/link/TcpSocket.h"
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/rod4/AsciiRemoteProtocol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The station's side of one simulated scanner: the drivers' TCP link and ASCII protocol, the start-up
// the acquisition threads send, and every scan parsed with the time it arrived.
class ScannerClient
{
public:
    struct Scan
    {
        double arrived = 0;
        int number = 0;
        std::vector<uint16_t> ranges;
    };

    ScannerClient(const std::string& address, uint16_t port, int startBeam, int endBeam);

    // Opens the link and sends "M-", "DS 1" ... "DS 12", "CS 1 start end 0 0", "M+".
    bool Connect();
    // Opens the link again without any command: the scanner keeps sending what it was asked for.
    bool Reopen();
    bool isOpen() const { return link_.isOpen(); }
    bool SendStop() { return protocol_.sendM(false); }
    // Takes every complete scan that has arrived; never waits.
    void Poll();
    // Sleeps until something arrives on the link or ms have passed (the whole time when closed).
    void Wait(int ms) { link_.waitReadable(ms); }

    std::vector<Scan> scans;

private:
    Leuze::TcpSocket link_;
    Leuze::ROD4::AsciiRemoteProtocol protocol_;
    int startBeam_;
    int endBeam_;
};

// Polls the clients until done() or the deadline (s from now), sleeping briefly on their links in
// turn between polls. True when done() said so.
bool ReadScans(const std::vector<ScannerClient*>& clients, double seconds, const std::function<bool()>& done);

// The scan numbers a client received.
std::vector<int> ScanNumbers(const ScannerClient& client);

} // namespace testsupport
