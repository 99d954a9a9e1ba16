/*
 * Serves update files from a local or mounted folder through the HttpClient interface, so the
 * update run treats a folder the same way it treats a server. get() turns the file: URL into a
 * path. An unreadable folder raises a socket error and a missing file a 404. Otherwise get()
 * streams the file in fixed slices to the sink or into the response body, reporting the running
 * byte count. abort() may come from another thread: it sets an atomic flag that get() checks
 * before it starts and between slices.
 */
#include "update/FolderTransport.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <atomic>

namespace vexo::update {

namespace {

// Each read takes at most 256 KiB, so a 600 KiB file arrives as 262144, 262144 and 90112 bytes,
// with progress reports of 262144, 524288 and 614400.
constexpr qint64 kSlice = 256 * 1024;

class FolderClient : public HttpClient {
public:
    // Proxy settings have no meaning for local files and are ignored.
    void setProxy(const settings::EffectiveProxy&) override {}
    void setProgressHandler(std::function<void(qint64)> handler) override {
        progress_ = std::move(handler);
    }
    void abort() override { aborted_.store(true); }

    HttpResponse get(const QString& url, qint64 maxBodyBytes, BodySink* sink) override {
        if (aborted_.load())
            throw HttpNotConnected(QStringLiteral("Not connected."));
        const QUrl u(url);
        const QString path = u.toLocalFile();
        const QFileInfo folder(QFileInfo(path).absolutePath());
        // A stick that was pulled or a share that is away: as a server that cannot be reached.
        if (!u.isLocalFile() || !folder.isDir() || !folder.isReadable())
            throw HttpSocketError(QStringLiteral("The update folder %1 cannot be read")
                                      .arg(folder.absoluteFilePath()));
        HttpResponse response;
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            throw HttpStatusError(
                404,
                QStringLiteral("%1 is not in the update folder").arg(QFileInfo(path).fileName()));
        if (file.size() > maxBodyBytes)
            throw HttpBodyTooLarge(QStringLiteral("%1 is larger than announced").arg(path));
        response.status = 200;
        readHeaders(path + QStringLiteral(".headers"), response);
        qint64 done = 0;
        QByteArray slice;
        for (;;) {
            if (aborted_.load())
                throw HttpNotConnected(QStringLiteral("Not connected."));
            slice = file.read(kSlice);
            // An empty read is either the end of the file or a failure; only the file's error
            // state tells the two apart.
            if (slice.isEmpty()) {
                if (file.error() != QFileDevice::NoError)
                    throw HttpSocketError(
                        QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
                break;
            }
            done += slice.size();
            if (sink)
                sink->write(slice.constData(), slice.size());
            else
                response.body += slice;
            if (progress_)
                progress_(done);
        }
        return response;
    }

private:
    static void readHeaders(const QString& path, HttpResponse& response) {
        QFile f(path);
        // A missing side file just leaves the response without headers.
        if (!f.open(QIODevice::ReadOnly))
            return;
        // Only the first 4096 bytes of the side file count. Each line splits at its first colon,
        // with the name trimmed and lowercased and the value trimmed. So "Data-state: encrypted"
        // becomes data-state → encrypted, and a trailing carriage return disappears. Lines with no
        // colon, or with a colon first, are skipped.
        for (const QByteArray& line : f.read(4096).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                response.headers.insert(line.left(colon).trimmed().toLower(),
                                        line.mid(colon + 1).trimmed());
        }
    }

    std::function<void(qint64)> progress_;
    std::atomic<bool> aborted_{false};
};

}  // namespace

bool isFolderSource(const QString& baseUrl) {
    return baseUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

std::unique_ptr<HttpClient> FolderTransport::newClient() {
    return std::make_unique<FolderClient>();
}

}  // namespace vexo::update
