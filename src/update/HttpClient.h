#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <functional>

#include "core/Error.h"

namespace vexo::update {

// Transport failures, told apart by the update run's error handler.
class HttpError : public vexo::Error {
public:
    using Error::Error;
};
// The transfer was broken off by Cancel (the client "is not connected" any more).
class HttpNotConnected : public HttpError {
public:
    using HttpError::HttpError;
};
// The server closed the connection without answering.
class HttpConnectionClosed : public HttpError {
public:
    using HttpError::HttpError;
};
// Name resolution, connect, send or receive failed (a body cut off mid-transfer included).
class HttpSocketError : public HttpError {
public:
    using HttpError::HttpError;
};
// The server or proxy answered with an error status (4xx, 5xx).
class HttpStatusError : public HttpError {
public:
    HttpStatusError(int status, const QString& message) : HttpError(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

struct HttpResponse {
    int status = 0;
    QHash<QByteArray, QByteArray> headers;  // lower-case names; the last value of a name wins
    QByteArray body;
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// One HTTP/1.1 client for one request (the update run makes a fresh one before each request, so
// no connection, cookie or authentication state survives). No redirects are followed and no
// time-out is set; abort() from another thread ends a running transfer within milliseconds.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // An empty host means a direct connection (proxy variables of the environment are ignored).
    void setProxy(const QString& host, int port, const QString& user, const QString& password);
    // Bytes received so far in the running transfer.
    void setProgressHandler(std::function<void(qint64)> handler) { progress_ = std::move(handler); }
    // The proxy authentication scheme seen in the last proxy challenge ("Basic", "Digest",
    // "NTLM", "Negotiate"), reported when a proxy asks for authentication.
    void setProxySchemeHandler(std::function<void(const QString&)> h) { scheme_ = std::move(h); }

    // GET; throws the errors above. Statuses below 400 are returned for the caller to judge.
    HttpResponse get(const QString& url);

    // Thread-safe: breaks a running or the next transfer with HttpNotConnected.
    void abort();
    bool aborted() const { return aborted_.load(); }

    static const char* kAccept;
    static const char* kUserAgent;

private:
    struct Impl;
    Impl* d_;
    std::function<void(qint64)> progress_;
    std::function<void(const QString&)> scheme_;
    std::atomic<bool> aborted_{false};
};

// Splits a check response at blanks only: runs of blanks give no empty tokens, line breaks stay
// inside tokens.
QStringList splitTokens(const QString& body);

}  // namespace vexo::update
