#pragma once

#include "devices/aux/SerialReader.h"
#include "devices/aux/Weight.h"

#include <QObject>

#include <atomic>
#include <optional>

namespace aux {

// The weighing device on its serial port (V1.0/WeightComPort at WeightBaud), read while kerb-mass
// measuring and automatic reading are both on. Each weight read is announced; the window shows it in
// edit_Weight.
//
// Threads: the owner's (user-interface) thread for everything; weightRead is emitted on the reader
// thread (queued to receivers elsewhere).
class WeighingDevice : public QObject
{
    Q_OBJECT

public:
    explicit WeighingDevice(QObject* parent = nullptr);
    ~WeighingDevice() override;

    // Main-window construction and whenever "启用整备质量测量" or "自动读取" changes: reads while both
    // are on (opening the port from the settings if it is not open), stops reading otherwise. Whether
    // it reads.
    bool apply(bool measureWeight, bool automaticReading);
    bool open(int port, int baudRate);
    bool isOpen() const { return reader_.isOpen(); }
    // Starts reading an open port.
    bool start();
    void stop();
    void close();
    bool reading() const { return reader_.running(); }

    // The last weight read since the port was opened.
    std::optional<int> lastWeight() const;
    long long telegrams() const { return telegrams_; }

signals:
    void weightRead(int kilograms);

private:
    void take(const char* data, int size);

    SerialReader reader_;
    WeightFramer framer_; // the reader thread's while it runs
    std::atomic<int> lastWeight_{-1};
    std::atomic<long long> telegrams_{0};
};

} // namespace aux
