#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/Error.h"
#include "settings/ProxySettings.h"

namespace vexo::update {

// Transport failures, told apart by the update run's error handler.
class HttpError : public vexo::Error {
public:
    using Error::Error;
};
// The transfer was broken off by a cancel (the client "is not connected" any more).
class HttpNotConnected : public HttpError {
public:
    using HttpError::HttpError;
};
// The server closed the connection without sending anything back.
class HttpConnectionClosed : public HttpError {
public:
    using HttpError::HttpError;
};
// Name resolution, connect, send or receive failed (a body cut off mid-transfer included).
class HttpSocketError : public HttpError {
public:
    using HttpError::HttpError;
};
// Nothing arrived for longer than the transport's stall limit: a connection that was accepted
// and then left hanging.
class HttpStalled : public HttpSocketError {
public:
    using HttpSocketError::HttpSocketError;
};
// The answer went past the bound its caller set: an endless or inflated body.
class HttpBodyTooLarge : public HttpError {
public:
    using HttpError::HttpError;
};
// The server or proxy answered with an error status (4xx, 5xx). For a 407 the schemes the proxy
// offered ("Basic", "Digest", "NTLM", "Negotiate").
class HttpStatusError : public HttpError {
public:
    HttpStatusError(int status, const QString& message, QStringList proxySchemes = {})
        : HttpError(message), status_(status), proxySchemes_(std::move(proxySchemes)) {}
    int status() const { return status_; }
    const QStringList& proxySchemes() const { return proxySchemes_; }

private:
    int status_;
    QStringList proxySchemes_;
};

struct HttpResponse {
    int status = 0;
    QHash<QByteArray, QByteArray> headers;  // lower-case names; the last value of a name wins
    QByteArray body;
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// Takes a response body as it arrives, in place of HttpResponse::body: a package goes to a file.
class BodySink {
public:
    virtual ~BodySink() = default;
    // A new response begins (the one after a proxy's challenge): forget what came before.
    virtual void restart() = 0;
    // The next bytes of the body; what it throws breaks the transfer and reaches the caller.
    virtual void write(const char* data, qint64 size) = 0;
};

// One HTTP/1.1 client for one request: the update run makes a fresh one before each request, so
// that no connection, cookie or authentication state survives.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // The proxy of the requests and where it came from; none (useProxy false) is a direct
    // connection. The environment's exclusions (no_proxy) apply only to a proxy taken from the
    // environment: a proxy the user or the desktop chose carries every request.
    virtual void setProxy(const settings::EffectiveProxy& proxy) = 0;
    // Bytes of the body received so far, reported on the requesting thread.
    virtual void setProgressHandler(std::function<void(qint64)> handler) = 0;
    // GET with a body of at most maxBodyBytes, into `sink` when one is given (the response's
    // body then stays empty); throws the errors above. Statuses below 400 are returned for the
    // caller to judge.
    virtual HttpResponse get(const QString& url, qint64 maxBodyBytes, BodySink* sink = nullptr) = 0;
    // Any thread: breaks a running or the next transfer with HttpNotConnected.
    virtual void abort() = 0;
};

// Makes the clients of a run (libcurl in the program, a script in tests).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual std::unique_ptr<HttpClient> newClient() = 0;
};

}  // namespace vexo::update
