/*
 * Wraps the generated gSOAP proxy so that each operation is one blocking exchange. The constructor
 * turns the station's millisecond limits into gSOAP's timeout form and caps the answer size. Each
 * public method encodes its arguments as UTF-8 std::strings and passes a lambda to exchange.
 * exchange collects either the return string or a fault text, then frees what the context
 * deserialised. The proxy's context holds the fault between the call and its lookup, so calls on
 * one object must not overlap.
 */
#include "platform/SoapCall.h"

#include "soapjcjkServiceSoapBindingProxy.h"

// The namespace table of the generated client, defined once in the program.
#include "jcjkServiceSoapBinding.nsmap"

#include <algorithm>
#include <climits>
#include <string>

namespace platform {
namespace {

// Passed unchanged as the third argument of the query and write operations.
constexpr char kXtlb[] = "18";

// gSOAP's form of a time limit: positive seconds, or negative microseconds.
int SoapTimeout(std::chrono::milliseconds limit)
{
    const long long ms = limit.count();
    // A limit of zero or less gives 0, which gSOAP takes as no limit.
    if (ms <= 0)
        return 0;
    // Whole seconds stay seconds: 10000 ms gives 10. Beyond INT_MAX / 1000 ms the microseconds
    // would overflow an int, so the limit is rounded up to seconds and capped at INT_MAX.
    // Otherwise 2500 ms gives −2500000 µs.
    if (ms % 1000 == 0 || ms > INT_MAX / 1000)
        return int(std::min<long long>((ms + 999) / 1000, INT_MAX));
    return -int(ms * 1000);
}

std::string Bytes(const QByteArray& bytes)
{
    // Copies with an explicit length so that zero bytes inside the data are kept.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

SoapCall::SoapCall(PlatformTimeouts timeouts)
    : proxy_(std::make_unique<jcjkServiceSoapBindingProxy>(SOAP_C_UTFSTRING))
{
    soap* s = proxy_->soap;
    s->connect_timeout = SoapTimeout(timeouts.connect);
    s->send_timeout = SoapTimeout(timeouts.io);
    s->recv_timeout = SoapTimeout(timeouts.io);
    // transfer_timeout bounds each send or receive as a whole, which gives the per-direction limit
    // described by PlatformTimeouts.
    s->transfer_timeout = SoapTimeout(timeouts.io);
    s->recv_maxlength = kMaxAnswerBytes;
}

SoapCall::~SoapCall() = default;

template <class Call> SoapResult SoapCall::exchange(Call&& call)
{
    SoapResult result;
    std::string text;
    result.code = call(text);
    if (result.code != SOAP_OK) {
        // Read before destroy(), which frees the context's data these strings may point into.
        const char* fault = proxy_->soap_fault_string();
        const char* detail = proxy_->soap_fault_detail();
        // Without a fault string, the gSOAP error code is the only reason given.
        result.fault = fault ? QString::fromUtf8(fault) : QStringLiteral("error %1").arg(result.code);
        if (detail && *detail)
            result.fault += QStringLiteral(" (%1)").arg(QString::fromUtf8(detail).left(200));
    } else {
        result.text = QByteArray(text.data(), qsizetype(text.size()));
    }
    // Frees what the exchange deserialised; the connection is closed after every call.
    proxy_->destroy();
    return result;
}

SoapResult SoapCall::queryObjectOut(const QString& endpoint, const QByteArray& jkxlh, const QByteArray& jkid,
                                    const QByteArray& document)
{
    const QByteArray url = endpoint.toUtf8();
    // Captures by reference; url and the arguments outlive the lambda because exchange runs it
    // before returning.
    return exchange([&](std::string& out) {
        return proxy_->queryObjectOut(url.constData(), "", kXtlb, Bytes(jkxlh), Bytes(jkid), Bytes(document),
                                      out);
    });
}

SoapResult SoapCall::writeObjectOut(const QString& endpoint, const QByteArray& jkxlh, const QByteArray& jkid,
                                    const QByteArray& document)
{
    const QByteArray url = endpoint.toUtf8();
    return exchange([&](std::string& out) {
        return proxy_->writeObjectOut(url.constData(), "", kXtlb, Bytes(jkxlh), Bytes(jkid), Bytes(document),
                                      out);
    });
}

SoapResult SoapCall::getSerTime(const QString& endpoint)
{
    const QByteArray url = endpoint.toUtf8();
    return exchange([&](std::string& out) { return proxy_->getSerTime(url.constData(), "", out); });
}

} // namespace platform
