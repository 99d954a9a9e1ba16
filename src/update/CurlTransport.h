#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

#include "update/HttpTransport.h"

namespace vexo::update {

// The libcurl client of one request. No redirects are followed; a transfer that receives nothing
// for `stallMs` fails with HttpStalled, however long a slow but moving one takes. abort() from
// another thread ends a running transfer within milliseconds. A stall limit of 0 or less never
// cuts.
class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(int stallMs);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void setProxy(const settings::EffectiveProxy& proxy) override;
    void setProgressHandler(std::function<void(qint64)> handler) override {
        progress_ = std::move(handler);
    }
    HttpResponse get(const QString& url, qint64 maxBodyBytes, BodySink* sink = nullptr) override;
    void abort() override;

    static const char* kAccept;
    static const char* kUserAgent;

private:
    struct Impl;
    Impl* d_;
    std::function<void(qint64)> progress_;
    std::atomic<bool> aborted_{false};
    int stallMs_;
};

class CurlTransport : public HttpTransport {
public:
    explicit CurlTransport(int stallMs) : stallMs_(stallMs) {}
    std::unique_ptr<HttpClient> newClient() override {
        return std::make_unique<CurlHttpClient>(stallMs_);
    }

private:
    int stallMs_;
};

}  // namespace vexo::update
