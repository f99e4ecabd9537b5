#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace twins {

// The simulated light curtain without its transport. It takes the station's bytes, answers the Modbus
// RTU requests addressed to it and knows whether its output is on:
//   0x10 write multiple registers   kept; answered with start and count
//   0x05 write single coil          coil 0 switches the output on (0xFF00) or off (0x0000); echoed
//   0x01 ... 0x06 otherwise         exception 0x01 (illegal function)
// A request with a wrong CRC gets no answer (the curtain looks for the next request one byte further
// on). The single byte 0x04 outside a request is the station's end-of-pass mark; it is counted. Any
// other byte is line noise and skipped.
//
// Threads: not thread-safe; the twin's loop owns it.
class CmlDevice
{
public:
    explicit CmlDevice(uint8_t address = 1, bool outputOn = false);

    // Bytes from the station; returns the answers.
    std::string receive(std::string_view bytes);
    // The frame of one scan with these beam bytes.
    std::string frame(std::span<const uint8_t> beams) const;

    bool outputOn() const { return outputOn_; }
    int requestsAnswered() const { return answered_; }
    int requestsRejected() const { return rejected_; }
    int endOfPassBytes() const { return endOfPass_; }
    // Holding registers written so far, by address.
    const std::map<int, uint16_t>& registers() const { return registers_; }

private:
    // Length of the request at the start of input_, 0 while unknown, -1 when it is none.
    int requestLength() const;
    std::string answer(std::string_view request);

    uint8_t address_;
    bool outputOn_;
    std::string input_;
    std::map<int, uint16_t> registers_;
    int answered_ = 0;
    int rejected_ = 0;
    int endOfPass_ = 0;
};

} // namespace twins
