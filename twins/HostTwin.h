#pragma once

#include "sys/Fd.h"
#include "twins/HostScript.h"
#include "twins/LaneServer.h"

#include <QJsonObject>

#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <sys/types.h>

namespace twins {

struct HostTwinOptions
{
    LaneEndpoint listen{"127.0.0.1", 7788};  // the station's V1.0/ServerIP and ServerPort
    LaneEndpoint station{"127.0.0.1", 9966}; // its V1.0/LocalIP and LocalPort
    LaneEndpoint lane{"127.0.60.1", 9100};   // lanesim serve's control socket, for "lane" steps
    std::string folder = ".";                // the station's command folder
    double silenceS = 1.0;                   // no status for this long is reported once
    double resultPollS = 0.1;
    double laneTimeoutS = 5.0;
};

// The lane control host's twin: it receives the station's status datagrams and prints each change,
// sends command datagrams, writes the command file and watches for the result file, step by step
// (HostScript.h). Every event is one JSON line through the sink:
//
//   {"event":"ready","listen":…,"station":…,"folder":…}
//   {"event":"status","clock":…,"from":…,"state":…,"code":…,"serial":…,"length":…,…,"axle4":…,
//    "gapMs":…,"maxGapMs":…,"datagrams":N}   when the content changes and after a silence; gapMs since
//                                             the datagram before it, maxGapMs the longest gap since the
//                                             previous line
//   {"event":"silence","clock":…,"sinceMs":…} no status for silenceS (once per silence)
//   {"event":"bad-status","size":…,"bytes":…} a datagram that is not 82 bytes
//   {"event":"result","path":…,"text":…,"values":{…},"problems":[…]}   the result file appeared or
//                                             was written anew
//   {"event":"sent","step":…,"code":…,"bytes":…}, {"event":"command-file","step":…,"path":…,
//    "keys":{…}}, {"event":"awaited","step":…,"seconds":…}, {"event":"slept",…}, {"event":"lane",
//    "step":…,"reply":…}                      a step done
//   {"event":"error","step":…,"reason":…}     a typed step failed (the twin goes on)
//   {"event":"failed","line":N,"step":…,"reason":…}, {"event":"done","steps":N}   the end of a script
//
// Threads: one; Run sleeps in poll() on the socket, the input, the stop descriptor and a lane
// request until the next of them or of its own deadlines (result poll, await limit, silence).
class HostTwin
{
public:
    using LineSink = std::function<void(const std::string& line)>;

    HostTwin(HostTwinOptions options, LineSink output);
    ~HostTwin();
    HostTwin(const HostTwin&) = delete;
    HostTwin& operator=(const HostTwin&) = delete;

    // Binds the listening address; false with a reason.
    bool Open(std::string& error);
    uint16_t port() const;
    QJsonObject Description() const;

    // Runs the script's steps in order (each with its line number); 0 once all completed, 1 when one
    // failed or the stop descriptor became readable first.
    int RunScript(std::vector<std::pair<int, host::Step>> steps, int stopFd);
    // Runs the steps typed on inputFd until "quit" or the stop descriptor; the end of the input does
    // not end the twin. 0.
    int RunInteractive(int stopFd, int inputFd);

private:
    struct Active
    {
        host::Step step;
        int line = 0;
        double started = 0;
        double deadline = std::numeric_limits<double>::infinity(); // the limit of a waiting step
        long long statusesAtStart = 0;
        bool met = false; // an awaited status has come
    };
    struct LaneRequest
    {
        sys::UniqueFd fd;
        bool connected = false;
        std::string out;
        std::string in;
    };
    struct FileSignature
    {
        bool exists = false;
        ino_t inode = 0;
        long long mtimeNs = 0;
        long long size = 0;
        bool operator==(const FileSignature&) const = default;
    };

    int run(int stopFd, int inputFd, bool script);
    // Starts the step; true when it finished at once (or failed: `failure` says why).
    bool startStep(Active& active, std::string& failure);
    void finish(const Active& active, QJsonObject event);
    void receiveDatagrams();
    void onStatus(const host::Status& status, const std::string& from, double now);
    void pollResultFile(double now);
    void progressLane(short revents, std::string& failure, bool& done);
    bool writeCommandFile(const host::Step& step, std::string& failure);
    FileSignature resultSignature() const;
    std::string resultPath() const;
    std::string commandPath() const;
    void emitEvent(const QJsonObject& event);

    HostTwinOptions options_;
    LineSink output_;
    sys::UniqueFd socket_;
    uint32_t station_ = 0;
    uint32_t lane_ = 0;

    std::deque<std::pair<int, host::Step>> steps_;
    std::optional<Active> active_;
    std::optional<LaneRequest> laneRequest_;
    std::string laneReply_;
    bool quit_ = false;

    // Status datagrams.
    long long statuses_ = 0;
    double lastStatusAt_ = -1;
    double maxGapS_ = 0;
    bool silent_ = false;
    std::optional<host::Status> lastStatus_;
    std::string lastFrom_;
    bool newStatus_ = false; // a datagram arrived since the awaits were last checked

    // The result file.
    FileSignature resultSeen_;
    QByteArray resultText_;
    long long results_ = 0;
    long long resultsAwaited_ = 0;
    double nextResultPoll_ = 0;
};

} // namespace twins
