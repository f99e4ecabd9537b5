#pragma once

#include "sys/Fd.h"
#include "sys/Wake.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace twins {

// Faults the camera twin can be switched to.
struct CameraFaults
{
    bool refuse = false;  // every connection closed at once, unanswered
    int slowMs = 0;       // every answer this long late
    bool garbage = false; // the snapshot is stray bytes instead of a picture
};

struct CameraTwinOptions
{
    int number = 1; // the camera's number, written into every picture
    std::string user = "camera";
    std::string password = "camera";
    std::string snapshotPath = "/snapshot.jpg";
    CameraFaults faults;
    // Asks for the login with basic authentication (the password in the clear) instead of a digest.
    bool basicLogin = false;
};

// A simulated IP camera on a loopback TCP address: "GET <snapshot path>" answers a JPEG picture
// (camera::SnapshotJpeg: the camera's number and the clock of the request in its comment) once the
// client has logged in with HTTP digest authentication (RFC 7616, MD5, qop "auth"); without a login,
// or with a wrong one, the answer is 401 with a fresh challenge. Every answer closes the connection.
//
// Threads: listenTcp, then start() (own thread); stop() returns once the thread has ended.
// setFaults and the observers may be called from any thread.
class CameraTwin
{
public:
    static constexpr int kMaxClients = 16;
    static constexpr const char* kRealm = "kestran-camera";

    explicit CameraTwin(CameraTwinOptions options);
    ~CameraTwin();
    CameraTwin(const CameraTwin&) = delete;
    CameraTwin& operator=(const CameraTwin&) = delete;

    bool listenTcp(const std::string& address, uint16_t port, std::string& error);
    uint16_t port() const { return port_; }
    void start();
    void stop();
    // Stops and closes the listener: the camera is off.
    void closeTcp();

    void setFaults(const CameraFaults& faults);
    CameraFaults faults() const;
    int snapshotsServed() const { return served_; }
    int loginsRefused() const { return refused_; }

private:
    struct Client
    {
        sys::UniqueFd fd;
        std::string in;
        std::string out;
        size_t sent = 0;
        double answerAt = 0; // the answer leaves at this clock reading (slow fault)
        bool answered = false;
    };

    void run();
    void accept(const CameraFaults& faults);
    // Reads; once the request is whole, prepares its answer.
    bool read(Client& client, const CameraFaults& faults);
    std::string answer(const std::string& head, const CameraFaults& faults);
    std::string challenge();
    bool authorised(const std::string& method, const std::string& target, const std::string& authorization);

    CameraTwinOptions options_;
    sys::UniqueFd listener_;
    uint16_t port_ = 0;
    sys::WakeEvent wake_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<Client> clients_;
    std::set<std::string> nonces_; // issued; the twin's thread's
    uint64_t nonceCounter_ = 0;

    mutable std::mutex mutex_; // guards faults_
    CameraFaults faults_;
    std::atomic<int> served_{0};
    std::atomic<int> refused_{0};
};

} // namespace twins
