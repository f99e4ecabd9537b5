#pragma once

#include "drivers/link/Connection.h"

#include <memory>
#include <string>
#include <string_view>

namespace Leuze::ROD4 {

// The scanner's ASCII remote protocol on a connection: STX/ETX-framed commands and the telegrams
// the scanner sends back. The connection is not owned.
//
// Threads: used by one thread at a time, like its connection.
class AsciiRemoteProtocol
{
public:
    static constexpr int kBufferSize = 7424;

    AsciiRemoteProtocol();
    virtual ~AsciiRemoteProtocol();
    AsciiRemoteProtocol(const AsciiRemoteProtocol&) = delete;
    AsciiRemoteProtocol& operator=(const AsciiRemoteProtocol&) = delete;

    virtual void setConnection(Connection* connection) { connection_ = connection; }
    Connection* connection() const { return connection_; }

    // Each command is sent with one write and returns true only when all of it was written. A
    // parameter outside its range sends nothing and returns false, as does a missing connection.
    bool sendM(bool on);                                                   // "M+" / "M-"
    bool sendDS(int segment);                                              // 1 <= segment <= 12
    bool sendCS(int segment, int firstBeam, int lastBeam, int p4, int p5); // see the checks in the .cpp
    bool sendV();
    bool sendPSMinX(int value);
    bool sendPSMinY(int value);
    bool sendPSMaxX(int value);
    bool sendPSMaxY(int value);
    bool sendPSMaxR(int value);
    bool sendPSMinR(int value);

    // Reads what has arrived and takes one telegram out of the receive buffer: true with its text
    // (without STX and ETX) in `text`. False when no complete telegram is there, or a read failed.
    // This is a poll and never waits: call it until it returns false, then wait on the connection
    // (Connection::waitReadable) before calling it again. Telegrams already received are handed out
    // even after the link has closed. A buffer that fills up without holding a complete telegram
    // is emptied, since no telegram is that long.
    bool readTelegram(std::string& text);

    int bufferedBytes() const { return held_; }

private:
    bool send(std::string_view command);
    bool readMore();

    Connection* connection_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    int held_ = 0;
};

} // namespace Leuze::ROD4
