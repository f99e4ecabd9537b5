/*
 * Sends the binary-output switch as a framed ASCII command and decodes binary telegrams from a
 * fixed receive buffer with DecodeBinaryTelegram, which removes what it decodes from the buffer's
 * front. readTelegram waits in short rounds until a telegram arrives or it gives up; pollTelegram
 * only takes what is already there. Both share buffer_ and held_, so their calls continue one byte
 * stream.
 */
#include "drivers/rod4/ROD4BinaryProtocol.h"

#include "drivers/rod4/AsciiCodec.h"
#include "drivers/rod4/BinaryCodec.h"
#include "drivers/rod4/Log.h"

namespace Leuze::ROD4 {

ROD4BinaryProtocol::ROD4BinaryProtocol() : buffer_(new uint8_t[kBufferSize]) {}

ROD4BinaryProtocol::~ROD4BinaryProtocol() = default;

bool ROD4BinaryProtocol::sendBinaryOutput(bool on)
{
    if (connection_ == nullptr)
        return false;
    const std::string framed = FrameCommand(on ? "SB+" : "SB-");
    const int length = static_cast<int>(framed.size());
    return connection_->write(framed.data(), length) == length;
}

std::unique_ptr<BinaryTelegram> ROD4BinaryProtocol::readTelegram()
{
    auto telegram = std::make_unique<BinaryTelegram>();
    // Counts consecutive rounds without a new byte; any byte read resets it to 0.
    int idleRounds = 0;
    for (;;) {
        const int result = DecodeBinaryTelegram(buffer_.get(), held_, *telegram);
        if (result == kBinaryType14 || result == kBinaryTypeScan || result == kBinaryType53 ||
            result == kBinaryType54)
            return telegram;
        // For kBinaryNoTelegram the decoder has already dropped the bad bytes, and this call
        // returns null instead of reading on.
        if (result != kBinaryIncomplete)
            return nullptr;
        if (held_ == kBufferSize) {
            qCWarning(lcRod4, "binary receive buffer full without a complete telegram; %d bytes dropped",
                      held_);
            held_ = 0;
            return nullptr;
        }
        if (connection_ == nullptr || !connection_->isOpen() || idleRounds >= kMaxIdleRounds)
            return nullptr;
        connection_->waitReadable(roundWaitMs_);
        // Reads into the free tail only; the full-buffer case returned above, so the length passed
        // is at least 1.
        const int n = connection_->read(reinterpret_cast<char*>(buffer_.get() + held_), kBufferSize - held_);
        if (n < 0)
            return nullptr;
        held_ += n;
        idleRounds = n > 0 ? 0 : idleRounds + 1;
    }
}

bool ROD4BinaryProtocol::pollTelegram(BinaryTelegram& telegram)
{
    auto readMore = [this] {
        if (connection_ == nullptr || held_ == kBufferSize)
            return false;
        const int n = connection_->read(reinterpret_cast<char*>(buffer_.get() + held_), kBufferSize - held_);
        if (n <= 0)
            return false;
        held_ += n;
        return true;
    };
    // Its result is ignored, since bytes held from earlier calls may already contain a telegram.
    readMore();
    for (;;) {
        const int result = DecodeBinaryTelegram(buffer_.get(), held_, telegram);
        if (result == kBinaryType14 || result == kBinaryTypeScan || result == kBinaryType53 ||
            result == kBinaryType54)
            return true;
        // After a full buffer is emptied, the loop reads again, so this same poll can still return
        // a telegram from newer bytes.
        if (result == kBinaryIncomplete && held_ == kBufferSize) {
            qCWarning(lcRod4, "binary receive buffer full without a complete telegram; %d bytes dropped",
                      held_);
            held_ = 0;
        }
        // Incomplete, or bytes that held no telegram were dropped: go on with what else has come.
        if (!readMore())
            return false;
    }
}

} // namespace Leuze::ROD4
