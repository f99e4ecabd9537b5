#pragma once

#include "sys/Fd.h"
#include "twins/LaneServer.h"

#include <functional>
#include <string>
#include <vector>

namespace twins {

// The serving loop of a LaneServer: command lines from a loopback control socket (a reply line to
// the client that sent each) and from an input descriptor such as standard input (replies to the
// output sink, like the server's reports), and the server's Tick whenever a vehicle appears or
// goes. It sleeps in poll() until one of these is due: an idle lane costs no wake-ups.
//
// Threads: Run on the server's owning thread.
class LaneControl
{
public:
    static constexpr int kMaxClients = 8;
    static constexpr size_t kMaxLineBytes = 4096;

    LaneControl(LaneServer& server, LaneServer::LineSink output);

    // Listens for control clients; without it only the input descriptor is read.
    bool Listen(const LaneEndpoint& endpoint, std::string& error);
    uint16_t port() const { return port_; }

    // Serves until a "quit" command or until stopFd becomes readable. inputFd is read until its end
    // (-1: none); the end of the input does not stop the loop.
    void Run(int stopFd, int inputFd);

private:
    struct Client
    {
        sys::UniqueFd fd;
        std::string in;
        std::string out;
        bool closing = false; // close once `out` is sent
    };

    void acceptClient();
    void readClient(Client& client);
    // Executes the complete lines in `pending`, each reply through `reply`. False (and `pending`
    // emptied) when what is left has grown past the longest line.
    bool executeLines(std::string& pending, const std::function<void(const std::string&)>& reply);
    void writeClient(Client& client);
    bool readInput(int fd, std::string& pending);

    LaneServer& server_;
    LaneServer::LineSink output_;
    sys::UniqueFd listener_;
    uint16_t port_ = 0;
    std::vector<Client> clients_;
};

} // namespace twins
