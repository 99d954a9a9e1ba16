/*
 * Performs one blocking HTTP GET through libcurl's multi interface, so that another thread can
 * break it off. get() builds an easy handle with fixed headers, an optional proxy and callbacks
 * that fill an HttpResponse through a Transfer record. It then drives the multi handle in a loop
 * that polls at most 200 ms at a time and checks the aborted flag before and after each poll.
 * abort() sets that flag and wakes the poll under the Impl mutex, which the destructor also holds
 * while it tears the multi handle down. libcurl's result code is finally mapped onto the HttpError
 * subclasses.
 */
#include "update/HttpClient.h"

#include <curl/curl.h>

#include <QMutex>
#include <QStringList>

namespace vexo::update {

const char* HttpClient::kAccept =
    "Accept: "
    "application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5";
const char* HttpClient::kUserAgent = "Mozilla/5.0 (Windows NT 5.1)";

namespace {

// Its constructor runs curl_global_init, once per process through the function-local static in the
// HttpClient constructor, before the first multi handle is made.
struct GlobalInit {
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Picks one name from the bitmask of schemes the proxy offered: an avail of CURLAUTH_NTLM |
// CURLAUTH_BASIC gives "NTLM"; a mask with none of the four bits gives an empty string.
QString schemeName(long avail) {
    // The order in which libcurl prefers the schemes a proxy offers.
    if (avail & CURLAUTH_NEGOTIATE)
        return QStringLiteral("Negotiate");
    if (avail & CURLAUTH_NTLM)
        return QStringLiteral("NTLM");
    if (avail & CURLAUTH_DIGEST)
        return QStringLiteral("Digest");
    if (avail & CURLAUTH_BASIC)
        return QStringLiteral("Basic");
    return QString();
}

}  // namespace

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    QMutex mutex;  // guards `multi` against abort() while it is being torn down
    QString proxyHost;
    int proxyPort = 0;
    QByteArray proxyUser;
    QByteArray proxyPassword;
};

HttpClient::HttpClient() : d_(new Impl) {
    static GlobalInit init;
    d_->multi = curl_multi_init();
}

// The multi handle is cleaned up and set to null under the mutex, so an abort() that takes the
// mutex afterwards sees null and skips the wakeup.
HttpClient::~HttpClient() {
    {
        QMutexLocker lock(&d_->mutex);
        curl_multi_cleanup(d_->multi);
        d_->multi = nullptr;
    }
    // Wipe the proxy password before the memory goes.
    d_->proxyPassword.fill('\0');
    delete d_;
}

// Only stored here, as UTF-8, for get() to apply on its next call; the port and credentials take
// effect only when the host is non-empty.
void HttpClient::setProxy(const QString& host, int port, const QString& user,
                          const QString& password) {
    d_->proxyHost = host;
    d_->proxyPort = port;
    d_->proxyUser = user.toUtf8();
    d_->proxyPassword = password.toUtf8();
}

// The flag is set before the lock, so a get() between polls sees it at its next check. It is never
// cleared, so every later get() on this client throws HttpNotConnected at once.
void HttpClient::abort() {
    aborted_.store(true);
    QMutexLocker lock(&d_->mutex);
    if (d_->multi)
        curl_multi_wakeup(d_->multi);
}

namespace {

// Given to all three callbacks as their user pointer; it points only at get()'s locals and the
// client's members, so it lives no longer than one get() call.
struct Transfer {
    HttpClient* client;
    HttpResponse* response;
    const std::function<void(qint64)>* progress;
    const std::atomic<bool>* aborted;
    qint64 lastReported = -1;
};

// Returning the full byte count tells libcurl the bytes were taken; any other value would end the
// transfer with a write error.
size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->response->body.append(data, static_cast<qsizetype>(size * n));
    return size * n;
}

// Header lines are stored by lower-cased name: "Content-Length: 42" becomes "content-length" →
// "42". A line with no colon, or a colon at position 0, is dropped, as are the blank line and the
// status line.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * n)).trimmed();
    // Each status line, the 407 challenge before an authenticated retry included, empties the map,
    // so only the final response's headers remain.
    if (line.startsWith("HTTP/")) {
        t->response->headers.clear();  // a new response (after a challenge) starts
    } else {
        const int colon = line.indexOf(':');
        if (colon > 0)
            t->response->headers.insert(line.left(colon).trimmed().toLower(),
                                        line.mid(colon + 1).trimmed());
    }
    return size * n;
}

// A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which get()
// turns into HttpNotConnected. The handler runs only when the received count changed, since
// libcurl also calls this when no new data came.
int onProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->aborted->load())
        return 1;
    if (*t->progress && now != t->lastReported) {
        t->lastReported = now;
        (*t->progress)(now);
    }
    return 0;
}

}  // namespace

HttpResponse HttpClient::get(const QString& url) {
    HttpResponse response;
    // An abort before the start throws without creating any handle.
    if (aborted_.load())
        throw HttpNotConnected(QStringLiteral("Not connected."));
    CURL* h = curl_easy_init();
    if (!h)
        throw HttpError(QStringLiteral("The HTTP client could not be created"));
    Transfer t{this, &response, &progress_, &aborted_};
    // libcurl writes its detailed message here; when it stays empty the text comes from
    // curl_easy_strerror instead.
    char error[CURL_ERROR_SIZE] = {0};
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Redirects are not followed: a 3xx comes back to the caller as a status below 400.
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
        curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(d_->proxyPort));
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
        // CURLAUTH_ANY lets libcurl answer whichever scheme the proxy's challenge offers;
        // credentials are set when either user or password is non-empty.
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        if (!d_->proxyUser.isEmpty() || !d_->proxyPassword.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, d_->proxyUser.constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, d_->proxyPassword.constData());
        }
    }

    // Stays CURLE_OK if the transfer ends without a DONE message.
    CURLcode result = CURLE_OK;
    {
        QMutexLocker lock(&d_->mutex);
        // Added under the mutex because abort() may call curl_multi_wakeup on the same multi
        // handle from another thread.
        curl_multi_add_handle(d_->multi, h);
    }
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(d_->multi, &running);
        if (mc != CURLM_OK) {
            // A failure of the multi handle itself is reported as a receive error, so it becomes
            // HttpSocketError below.
            result = CURLE_RECV_ERROR;
            break;
        }
        // No transfer running means this one finished; its DONE message carries the result code.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(d_->multi, &left))
                if (m->msg == CURLMSG_DONE)
                    result = m->data.result;
            break;
        }
        if (aborted_.load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits up to 200 ms for socket activity or a wakeup from abort(); the check right after
        // it ends the loop without one more perform.
        curl_multi_poll(d_->multi, nullptr, 0, 200, nullptr);
        if (aborted_.load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
    }
    // Read before the handle is cleaned up; the status stays 0 when no response arrived, e.g.
    // after an abort.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    long avail = 0;
    curl_easy_getinfo(h, CURLINFO_PROXYAUTH_AVAIL, &avail);
    {
        QMutexLocker lock(&d_->mutex);
        curl_multi_remove_handle(d_->multi, h);
    }
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    response.status = static_cast<int>(status);
    // Reported whenever the proxy offered any scheme, even if the request then succeeded.
    if (avail && scheme_)
        scheme_(schemeName(avail));

    const QString text = QString::fromLocal8Bit(error[0] ? error : curl_easy_strerror(result));
    // For example a time-out or a dropped connection gives HttpSocketError, an empty reply
    // HttpConnectionClosed, and any code not listed a plain HttpError with libcurl's text.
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
    // Reached only after a completed transfer: a proxy's 407 becomes HttpStatusError(407,
    // "HTTP/1.1 407"), while 2xx and 3xx are returned.
    if (response.status >= 400) {
        throw HttpStatusError(response.status, QStringLiteral("HTTP/1.1 %1").arg(response.status));
    }
    return response;
}

// "a  b\nc" gives "a" and "b\nc".
QStringList splitTokens(const QString& body) {
    return body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace vexo::update
