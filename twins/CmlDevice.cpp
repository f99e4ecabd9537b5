/*
 * Implements the light curtain's side of a Modbus RTU line. receive appends the station's bytes to
 * input_ and skips bytes that cannot start a request for this address. It sizes each request by
 * its function code, checks its CRC and passes good ones to answer, which updates the registers or
 * the output and builds the reply. Counters record answered and rejected requests and end-of-pass
 * bytes. frame builds scan frames with the same address through cml::CurtainFrame.
 */
#include "twins/CmlDevice.h"

#include "twins/CmlEncoding.h"

#include <algorithm>

namespace twins {

namespace {

constexpr uint8_t kEndOfPassByte = 0x04;
constexpr uint8_t kWriteCoil = 0x05;
constexpr uint8_t kWriteRegisters = 0x10;
constexpr size_t kMaxInput = 512;

int Word(std::string_view bytes, size_t at)
{
    // Reads a big-endian 16-bit word at positions at and at+1, the order Modbus uses for
    // addresses, counts and register values.
    return (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]);
}

std::span<const uint8_t> Bytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

CmlDevice::CmlDevice(uint8_t address, bool outputOn) : address_(address), outputOn_(outputOn) {}

std::string CmlDevice::frame(std::span<const uint8_t> beams) const
{
    return cml::CurtainFrame(address_, beams);
}

int CmlDevice::requestLength() const
{
    if (input_.size() < 2)
        return 0;
    const uint8_t function = uint8_t(input_[1]);
    if (function == kWriteRegisters) {
        if (input_.size() < 7)
            return 0;
        // For 0x10 the length is known only once the byte count at index 6 has arrived. With a
        // byte count of 4, the request is 9 + 4 = 13 bytes: address, function, two words, byte
        // count, data and a two-byte CRC.
        return 9 + uint8_t(input_[6]);
    }
    // The other functions 0x01 to 0x06 all have fixed eight-byte requests; any other function is
    // not a request.
    if (function >= 0x01 && function <= 0x06)
        return 8;
    return -1;
}

std::string CmlDevice::receive(std::string_view bytes)
{
    input_.append(bytes);
    std::string answers;
    while (!input_.empty()) {
        const uint8_t first = uint8_t(input_[0]);
        if (first != address_) {
            if (first == kEndOfPassByte)
                ++endOfPass_;
            input_.erase(0, 1);
            continue;
        }
        const int length = requestLength();
        // An unknown length, or one longer than what has arrived, waits for more bytes.
        if (length == 0 || (length > 0 && input_.size() < size_t(length)))
            break;
        const std::string_view request(input_.data(), size_t(std::max(length, 0)));
        bool crcGood = false;
        if (length > 0) {
            const size_t n = request.size();
            // The CRC travels low byte first, unlike the data words.
            const int sent = uint8_t(request[n - 2]) | (uint8_t(request[n - 1]) << 8);
            crcGood = cml::ModbusCrc(Bytes(request.substr(0, n - 2))) == sent;
            // Only a fully sized frame with a wrong CRC counts as rejected; an unknown function
            // after the address byte is skipped without being counted.
            rejected_ += crcGood ? 0 : 1;
        }
        if (!crcGood) {
            // Dropping one byte retries framing from the next, in case the address byte was noise.
            input_.erase(0, 1);
            continue;
        }
        answers += answer(request);
        input_.erase(0, size_t(length));
    }
    // What still waits is at most one request.
    if (input_.size() > kMaxInput)
        input_.erase(0, input_.size() - kMaxInput);
    return answers;
}

std::string CmlDevice::answer(std::string_view request)
{
    const uint8_t function = uint8_t(request[1]);
    ++answered_;
    if (function == kWriteRegisters) {
        const int start = Word(request, 2);
        const int count = Word(request, 4);
        const int byteCount = uint8_t(request[6]);
        // Registers are written only when count and byte count agree; for example, 2 registers
        // need a byte count of 4. Otherwise the reply is exception 0x03.
        if (count < 1 || byteCount != 2 * count) {
            const uint8_t code = 0x03;
            return cml::ModbusFrame(address_, function | 0x80, std::span(&code, 1));
        }
        for (int i = 0; i < count; ++i)
            registers_[start + i] = uint16_t(Word(request, size_t(7 + 2 * i)));
        // The reply repeats the start and count words taken from the request.
        return cml::ModbusFrame(address_, function, Bytes(request.substr(2, 4)));
    }
    if (function == kWriteCoil) {
        const int coil = Word(request, 2);
        const int value = Word(request, 4);
        if (value != 0xFF00 && value != 0x0000) {
            const uint8_t code = 0x03;
            return cml::ModbusFrame(address_, function | 0x80, std::span(&code, 1));
        }
        // Only coil 0 has an effect; writes to other coils are still echoed.
        if (coil == 0)
            outputOn_ = value == 0xFF00;
        // A valid coil write is answered by echoing the request unchanged, CRC included.
        return std::string(request);
    }
    const uint8_t code = 0x01;
    // Functions 0x01 to 0x04 and 0x06 reach here and get the illegal-function exception.
    return cml::ModbusFrame(address_, function | 0x80, std::span(&code, 1));
}

} // namespace twins
