#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

class jcjkServiceSoapBindingProxy;

// One SOAP exchange with the platform's service through the generated gSOAP client, with the
// station's time limits. Strings go out and come back as UTF-8 bytes unchanged (the library's
// UTF-8 string mode). The generated client stays behind this class.
namespace platform {

struct PlatformTimeouts
{
    // Establishing the TCP connection.
    std::chrono::milliseconds connect{10000};
    // Sending the request, and receiving the answer: each direction as a whole, not per read.
    std::chrono::milliseconds io{30000};
};

struct SoapResult
{
    int code = 0;    // 0 success; otherwise gSOAP's error code (an HTTP status for HTTP errors)
    QByteArray text; // the operation's return string (UTF-8); empty when it was nil
    QString fault;   // what went wrong, for the log

    bool ok() const { return code == 0; }
};

// Thread contract: an object belongs to one thread at a time (the gSOAP context is not shared); calls
// block that thread for at most connect + 2 × io.
class SoapCall
{
public:
    explicit SoapCall(PlatformTimeouts timeouts = {});
    ~SoapCall();
    SoapCall(const SoapCall&) = delete;
    SoapCall& operator=(const SoapCall&) = delete;

    // Every call posts to the endpoint exactly as given, with an empty SOAP action.
    SoapResult queryObjectOut(const QString& endpoint, const QByteArray& jkxlh, const QByteArray& jkid,
                              const QByteArray& document);
    SoapResult writeObjectOut(const QString& endpoint, const QByteArray& jkxlh, const QByteArray& jkid,
                              const QByteArray& document);
    SoapResult getSerTime(const QString& endpoint);

    // Answers larger than this are refused (a runaway peer must not fill the memory).
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

private:
    template <class Call> SoapResult exchange(Call&& call);

    std::unique_ptr<jcjkServiceSoapBindingProxy> proxy_;
};

} // namespace platform
