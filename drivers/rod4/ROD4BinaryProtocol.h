#pragma once

#include "drivers/link/Connection.h"
#include "drivers/rod4/BinaryTelegram.h"

#include <cstdint>
#include <memory>

namespace Leuze::ROD4 {

// Reader of the scanner's binary telegrams on a connection (not owned).
//
// Threads: used by one thread at a time, like its connection.
class ROD4BinaryProtocol
{
public:
    static constexpr int kBufferSize = 1620;
    // readTelegram gives up after this many rounds in a row that brought no new byte.
    static constexpr int kMaxIdleRounds = 1000;
    // How long one round waits on the connection for more bytes (injectable; tests use 0).
    static constexpr int kDefaultRoundWaitMs = 1;

    ROD4BinaryProtocol();
    virtual ~ROD4BinaryProtocol();
    ROD4BinaryProtocol(const ROD4BinaryProtocol&) = delete;
    ROD4BinaryProtocol& operator=(const ROD4BinaryProtocol&) = delete;

    virtual void setConnection(Connection* connection) { connection_ = connection; }
    Connection* connection() const { return connection_; }
    void setRoundWaitMs(int milliseconds) { roundWaitMs_ = milliseconds; }

    // "SB+" / "SB-", framed like the ASCII commands; true when all of it was written.
    bool sendBinaryOutput(bool on);

    // Decodes the next telegram of a known type (0x14, 0x23, 0x53, 0x54), reading more while it
    // is incomplete; null when none could be decoded. An incomplete telegram is waited for in
    // rounds that sleep on the connection; the call gives up after kMaxIdleRounds rounds without
    // a new byte, at once when the connection is closed or fails, and when the buffer has filled
    // up without a complete telegram (the buffer is then emptied: no telegram is that long).
    std::unique_ptr<BinaryTelegram> readTelegram();

    // Reads what has arrived and decodes the next telegram of a known type into `telegram`: true
    // when one was there. Never waits, so an acquisition loop can wait on its connection itself
    // (Connection::waitReadable) and look at its run flag in between; call it until it returns
    // false. Telegrams already received are handed out even after the link has closed.
    bool pollTelegram(BinaryTelegram& telegram);
    // Forgets the bytes held (a new connection begins a new stream).
    void clear() { held_ = 0; }

    int bufferedBytes() const { return held_; }

private:
    Connection* connection_ = nullptr;
    std::unique_ptr<uint8_t[]> buffer_;
    int held_ = 0;
    int roundWaitMs_ = kDefaultRoundWaitMs;
};

} // namespace Leuze::ROD4
