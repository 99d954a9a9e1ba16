#include "update/CurlTransport.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <exception>
#include <mutex>
#include <new>

namespace vexo::update {

const char* CurlHttpClient::kAccept =
    "Accept: "
    "application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5";
const char* CurlHttpClient::kUserAgent = "Mozilla/5.0 (Windows NT 5.1)";

namespace {

struct GlobalInit {
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// An error page is only counted, never kept; past this it is an endless answer.
constexpr qint64 kErrorBodyLimit = 1 << 20;
// All response headers of one request together (a proxy challenge and the answer).
constexpr qint64 kHeaderLimit = 256 * 1024;
// How often a waiting transfer looks at the cancel flag and the stall clock.
constexpr int kPollMs = 100;

QStringList schemeNames(long avail) {
    QStringList names;
    if (avail & CURLAUTH_BASIC)
        names << QStringLiteral("Basic");
    if (avail & (CURLAUTH_DIGEST | CURLAUTH_DIGEST_IE))
        names << QStringLiteral("Digest");
    if (avail & CURLAUTH_NTLM)
        names << QStringLiteral("NTLM");
    if (avail & CURLAUTH_NEGOTIATE)
        names << QStringLiteral("Negotiate");
    return names;
}

}  // namespace

struct CurlHttpClient::Impl {
    CURLM* multi = nullptr;
    std::mutex mutex;  // guards `multi` against abort() while it is being torn down
    QString proxyHost;
    int proxyPort = 0;
    QByteArray proxyUser;
    QByteArray proxyPassword;
    settings::ProxySource proxySource = settings::ProxySource::None;
};

CurlHttpClient::CurlHttpClient(int stallMs) : d_(new Impl), stallMs_(stallMs) {
    static GlobalInit init;
    d_->multi = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(d_->mutex);
        curl_multi_cleanup(d_->multi);
        d_->multi = nullptr;
    }
    // Wipe the proxy password before the memory goes.
    d_->proxyPassword.fill('\0');
    delete d_;
}

void CurlHttpClient::setProxy(const settings::EffectiveProxy& proxy) {
    d_->proxyPassword.fill('\0');
    if (!proxy.useProxy) {
        d_->proxyHost.clear();
        d_->proxyPort = 0;
        d_->proxyUser.clear();
        d_->proxyPassword.clear();
        d_->proxySource = settings::ProxySource::None;
        return;
    }
    d_->proxyHost = proxy.host;
    d_->proxyPort = proxy.port;
    d_->proxyUser = proxy.username.toUtf8();
    d_->proxyPassword = proxy.password.toUtf8();
    d_->proxySource = proxy.source;
}

void CurlHttpClient::abort() {
    aborted_.store(true);
    std::lock_guard lock(d_->mutex);
    if (d_->multi)
        curl_multi_wakeup(d_->multi);
}

namespace {

// State of one transfer, shared with libcurl's C callbacks. Nothing may unwind through them:
// every failure is noted here and raised once libcurl has returned.
struct Transfer {
    CURL* handle = nullptr;
    HttpResponse* response = nullptr;
    BodySink* sink = nullptr;  // takes the body instead of the response, when given
    qint64 received = 0;       // of the current response's body
    const std::function<void(qint64)>* progress = nullptr;
    const std::atomic<bool>* aborted = nullptr;
    qint64 maxBody = 0;
    qint64 headerBytes = 0;
    qint64 discarded = 0;
    bool overflow = false;
    std::exception_ptr error;
    QElapsedTimer sinceData;  // restarted by everything that arrives
    qint64 lastReported = -1;
};

long statusOf(CURL* h) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const qint64 bytes = qint64(size * n);
    t->sinceData.restart();
    if (statusOf(t->handle) >= 400) {
        t->discarded += bytes;
        if (t->discarded > kErrorBodyLimit) {
            t->overflow = true;
            return 0;
        }
        return size_t(bytes);
    }
    if (bytes > t->maxBody - t->received) {
        t->overflow = true;
        return 0;
    }
    try {
        if (t->sink)
            t->sink->write(data, bytes);
        else
            t->response->body.append(data, qsizetype(bytes));
        t->received += bytes;
    } catch (const std::bad_alloc&) {
        t->overflow = true;
        return 0;
    } catch (...) {
        t->error = std::current_exception();
        return 0;
    }
    return size_t(bytes);
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const qint64 bytes = qint64(size * n);
    t->sinceData.restart();
    t->headerBytes += bytes;
    if (t->headerBytes > kHeaderLimit) {
        t->overflow = true;
        return 0;
    }
    try {
        const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new response (after a proxy challenge) starts afresh.
            t->response->headers.clear();
            t->response->body.clear();
            t->received = 0;
            if (t->sink)
                t->sink->restart();
            t->discarded = 0;
        } else {
            const int colon = line.indexOf(':');
            if (colon > 0)
                t->response->headers.insert(line.left(colon).trimmed().toLower(),
                                            line.mid(colon + 1).trimmed());
        }
    } catch (...) {
        t->error = std::current_exception();
        return 0;
    }
    return size_t(bytes);
}

int onProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->aborted->load())
        return 1;
    if (*t->progress && now != t->lastReported) {
        t->lastReported = now;
        try {
            (*t->progress)(now);
        } catch (...) {
            t->error = std::current_exception();
            return 1;
        }
    }
    return 0;
}

}  // namespace

HttpResponse CurlHttpClient::get(const QString& url, qint64 maxBodyBytes, BodySink* sink) {
    HttpResponse response;
    if (aborted_.load())
        throw HttpNotConnected(QStringLiteral("Not connected."));
    CURL* h = curl_easy_init();
    if (!h)
        throw HttpError(QStringLiteral("The HTTP client could not be created"));
    Transfer t;
    t.handle = h;
    t.response = &response;
    t.sink = sink;
    t.progress = &progress_;
    t.aborted = &aborted_;
    t.maxBody = maxBodyBytes;
    t.sinceData.start();
    char error[CURL_ERROR_SIZE] = {0};
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, kAccept);
    headers = curl_slist_append(headers, "Accept-Charset: UTF-8,*;q=0.5");
    headers = curl_slist_append(headers, "Accept-Language: en-US,ru;q=0.8");
    headers = curl_slist_append(headers, "Proxy-Connection: keep-alive");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    const QByteArray proxy = d_->proxyHost.toUtf8();
    // An empty proxy string is a direct connection, whatever the environment says.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
    if (!proxy.isEmpty()) {
        // libcurl applies no_proxy from the environment to any proxy unless told otherwise: an
        // empty list overrides the variables, so that a proxy the user or the desktop chose
        // carries every request. A proxy taken from the environment keeps its exclusions.
        if (d_->proxySource != settings::ProxySource::Environment)
            curl_easy_setopt(h, CURLOPT_NOPROXY, "");
        curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(d_->proxyPort));
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
        // The user's name and password answer Basic or Digest: a proxy that also offers NTLM
        // or Negotiate is still answered with the scheme the credentials were asked for.
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
        if (!d_->proxyUser.isEmpty() || !d_->proxyPassword.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, d_->proxyUser.constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, d_->proxyPassword.constData());
        }
    }

    CURLcode result = CURLE_OK;
    bool stalled = false;
    {
        std::lock_guard lock(d_->mutex);
        curl_multi_add_handle(d_->multi, h);
    }
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(d_->multi, &running);
        if (mc != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(d_->multi, &left))
                if (m->msg == CURLMSG_DONE)
                    result = m->data.result;
            break;
        }
        if (aborted_.load())
            break;
        // Any byte on the socket counts as progress, also one that does not yet complete a
        // header line: a slow but moving answer is never cut.
        int active = 0;
        curl_multi_poll(d_->multi, nullptr, 0, stallMs_ > 0 ? qMin(kPollMs, stallMs_) : kPollMs,
                        &active);
        if (aborted_.load())
            break;
        if (active > 0)
            t.sinceData.restart();
        if (stallMs_ > 0 && t.sinceData.elapsed() > stallMs_) {
            stalled = true;
            break;
        }
    }
    const long status = statusOf(h);
    long avail = 0;
    curl_easy_getinfo(h, CURLINFO_PROXYAUTH_AVAIL, &avail);
    {
        std::lock_guard lock(d_->mutex);
        curl_multi_remove_handle(d_->multi, h);
    }
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    response.status = static_cast<int>(status);

    if (aborted_.load())
        throw HttpNotConnected(QStringLiteral("Not connected."));
    if (t.error)
        std::rethrow_exception(t.error);
    if (stalled)
        throw HttpStalled(QStringLiteral("Nothing received for %1 ms").arg(stallMs_));
    auto statusError = [&] {
        return HttpStatusError(response.status, QStringLiteral("HTTP/1.1 %1").arg(response.status),
                               response.status == 407 ? schemeNames(avail) : QStringList());
    };
    if (t.overflow) {
        if (response.status >= 400)
            throw statusError();
        throw HttpBodyTooLarge(
            QStringLiteral("The answer is larger than %1 bytes").arg(maxBodyBytes));
    }
    const QString text = QString::fromLocal8Bit(error[0] ? error : curl_easy_strerror(result));
    switch (result) {
        case CURLE_OK:
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            throw HttpNotConnected(QStringLiteral("Not connected."));
        case CURLE_GOT_NOTHING:
            throw HttpConnectionClosed(QStringLiteral("Connection closed gracefully."));
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_WEIRD_SERVER_REPLY:
            throw HttpSocketError(text);
        default:
            throw HttpError(text);
    }
    if (response.status >= 400)
        throw statusError();
    return response;
}

}  // namespace vexo::update
