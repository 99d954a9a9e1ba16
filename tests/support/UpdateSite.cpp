#include "UpdateSite.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QUrl>
#include <atomic>

#include "Publisher.h"
#include "db/Conn.h"
#include "settings/Distribution.h"
#include "update/CheckAnswer.h"

namespace vexo::itest {

CatalogueDocuments exportDocuments(const QString& databasePath) {
    db::Conn conn;
    admin::openCatalogueFile(conn, databasePath, {}, true);
    CatalogueDocuments d{admin::exportCatalogueXml(conn), admin::exportMediaXml(conn)};
    conn.disconnect();
    return d;
}

QByteArray makePackage(const QByteArray& xml, bool encrypt) {
    // The shipped default key and IV are the ones the program's built-in distribution deciphers
    // with.
    const settings::Distribution dist = settings::Distribution::defaults();
    return admin::makePackage(xml, encrypt, dist.packageKey, dist.packageIV);
}

QByteArray packageHash(const QByteArray& body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

// A hash "ab12", verTs 5 and size 300 give "ab12 5 300".
QByteArray checkBody(const QByteArray& hash, qint64 verTs, qint64 size) {
    return hash + ' ' + QByteArray::number(verTs) + ' ' + QByteArray::number(size);
}

QByteArray packageIdentity(update::PackageKind kind, const QByteArray& body, qint64 verTs,
                           const QByteArray& signingKeyPem) {
    // No key means an unsigned site: the identity is the lowercase hex SHA-256, 64 characters.
    return signingKeyPem.isEmpty()
               ? packageHash(body)
               : update::signPackage(kind, verTs, body, signingKeyPem).toLatin1();
}

QByteArray currentAnswer(const QString& name, const QByteArray& body,
                         const QByteArray& signingKeyPem) {
    if (signingKeyPem.isEmpty() || !name.endsWith(QLatin1String(".php")))
        return body;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Any earlier validity token is stripped first, so signing again replaces it; the window runs
    // from 60 s ago to 2,592,000 s (30 days) ahead.
    return update::signCheckAnswer(name, update::withoutValidity(body), now - 60, now + 30 * 86400,
                                   signingKeyPem);
}

QByteArray buildSigningKey() {
    QFile f(QStringLiteral(VEXO_PACKAGE_SIGNING_KEY));
    // A missing key file gives an empty key, and so an unsigned site.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

UpdateSite::UpdateSite() : signingKey_(buildSigningKey()) {}

void UpdateSite::put(const QString& name, const QByteArray& body, const QString& directives) {
    // putRaw clears the mark, so the name is marked as signed only afterwards.
    putRaw(name, currentAnswer(name, body, signingKey_), directives);
    signed_.insert(name);
}

void UpdateSite::putRaw(const QString& name, const QByteArray& body, const QString& directives) {
    dir_.write(name, body);
    // bodies_ holds the bytes as served, signed form included.
    bodies_[name] = body;
    directives_[name] = directives;
    signed_.remove(name);
}

void UpdateSite::setSigningKey(const QByteArray& privatePem) {
    signingKey_ = privatePem;
    // The loop runs over a copy because put inserts into signed_ again; withoutValidity recovers
    // the leading tokens from the stored signed body, and with an empty key they are served
    // unsigned.
    for (const QString& name : QSet<QString>(signed_))
        put(name, update::withoutValidity(bodies_.value(name)), directives_.value(name));
}

void UpdateSite::setDirectives(const QString& name, const QString& directives) {
    // Only the nginx configuration changes; the file's bytes stay as they are.
    directives_[name] = directives;
}

namespace {
// A check answer of the form the maker's has: a signature (of nothing here) and a size.
QByteArray placeholderApplicationCheck(const QString& version) {
    // 128 zeros stand for the signature.
    return QByteArray(128, '0') + " 1700000000 1048576 " + version.toLatin1();
}
}  // namespace

void UpdateSite::putApplicationCheck(const QString& version) {
    put(QStringLiteral("vexoapp_check.php"), placeholderApplicationCheck(version));
}

void UpdateSite::putPackages(const QByteArray& cataloguePackage, const QByteArray& mediaPackage,
                             qint64 verTs, const QByteArray& catalogueDataState,
                             const QByteArray& mediaDataState) {
    auto header = [](const QByteArray& state) {
        // An empty state gives no directive, leaving an empty line in the location block.
        return state.isEmpty() ? QString()
                               : QStringLiteral("add_header Data-state \"%1\" always;")
                                     .arg(QString::fromLatin1(state));
    };
    put(QStringLiteral("vexodb_v2.gzc"), cataloguePackage);
    put(QStringLiteral("vexodb_media_v2.gzc"), mediaPackage);
    // The identity is computed over the exact package bytes with the key held now, so the packages
    // and their checks always agree.
    put(QStringLiteral("vexodb_check_v2.php"),
        checkBody(
            packageIdentity(update::PackageKind::Catalogue, cataloguePackage, verTs, signingKey_),
            verTs, cataloguePackage.size()),
        header(catalogueDataState));
    put(QStringLiteral("vexodb_media_check_v2.php"),
        checkBody(packageIdentity(update::PackageKind::Media, mediaPackage, verTs, signingKey_),
                  verTs, mediaPackage.size()),
        header(mediaDataState));
}

void UpdateSite::publish(const QString& databasePath, qint64 verTs, bool encrypt) {
    const CatalogueDocuments d = exportDocuments(databasePath);
    const QByteArray state = encrypt ? QByteArray("encrypted") : QByteArray();
    putPackages(makePackage(d.catalogueXml, encrypt), makePackage(d.mediaXml, encrypt), verTs,
                state, state);
}

QByteArray UpdateSite::catalogueHash() const {
    // The first space-separated token; before any check is put, the body is empty and so is the
    // result.
    return bodies_.value(QStringLiteral("vexodb_check_v2.php")).split(' ').value(0);
}
QByteArray UpdateSite::mediaHash() const {
    return bodies_.value(QStringLiteral("vexodb_media_check_v2.php")).split(' ').value(0);
}

QString UpdateSite::nginxServerBody() const {
    const QString d = dir_.path() + QLatin1Char('/');
    // Everything else under /ctlg/ is missing: nginx answers 404.
    QString s = QStringLiteral("        location /ctlg/ { return 404; }\n");
    for (auto it = directives_.cbegin(); it != directives_.cend(); ++it) {
        // Check answers go out as text/plain and packages as octet-stream; "types { }" empties the
        // MIME map, so default_type applies whatever the extension.
        const bool check = it.key().endsWith(QLatin1String(".php"));
        s += QStringLiteral(
                 "        location = /ctlg/%1 {\n"
                 "            alias \"%2%1\";\n"
                 "            types { }\n"
                 "            default_type %3;\n"
                 "            %4\n"
                 "        }\n")
                 .arg(it.key(), d,
                      check ? QStringLiteral("text/plain")
                            : QStringLiteral("application/octet-stream"),
                      it.value());
    }
    return s;
}

// ---------------------------------------------------------------------------------------------

class ScriptedClient : public update::HttpClient {
public:
    explicit ScriptedClient(std::shared_ptr<ScriptedServer> server) : server_(std::move(server)) {}
    // The proxy is only recorded, so each Request shows which proxy the run chose.
    void setProxy(const settings::EffectiveProxy& proxy) override {
        host_ = proxy.host;
        port_ = proxy.port;
        user_ = proxy.username;
        source_ = proxy.source;
    }
    void setProgressHandler(std::function<void(qint64)> handler) override {
        progress_ = std::move(handler);
    }
    update::HttpResponse get(const QString& url, qint64 maxBodyBytes,
                             update::BodySink* sink = nullptr) override {
        if (aborted_)
            throw update::HttpNotConnected(QStringLiteral("Not connected."));
        // Only the last path segment selects the reply: a URL ending in /ctlg/vexodb_v2.gzc asks
        // for vexodb_v2.gzc.
        const QString resource = QUrl(url).fileName();
        const ScriptedServer::Reply reply =
            server_->replyFor(resource, {resource, maxBodyBytes, host_, port_, user_, source_});
        if (reply.before)
            reply.before();
        // Checked again because a before hook may abort, and the request then fails as not
        // connected.
        if (aborted_)
            throw update::HttpNotConnected(QStringLiteral("Not connected."));
        // A fail hook that returns instead of throwing lets the reply go on as usual.
        if (reply.fail)
            reply.fail();
        if (reply.status >= 400)
            throw update::HttpStatusError(reply.status,
                                          QStringLiteral("HTTP/1.1 %1").arg(reply.status));
        // The limit applies to the whole body, before any progress is reported.
        if (reply.body.size() > maxBodyBytes)
            throw update::HttpBodyTooLarge(QStringLiteral("too large"));
        // Progress is reported once, with the full size.
        if (progress_)
            progress_(reply.body.size());
        update::HttpResponse r;
        r.status = reply.status;
        r.headers = reply.headers;
        // A sink is restarted and then gets all the bytes in one write, leaving r.body empty.
        if (sink) {
            sink->restart();
            sink->write(reply.body.constData(), reply.body.size());
        } else {
            r.body = reply.body;
        }
        return r;
    }
    void abort() override { aborted_ = true; }

private:
    std::shared_ptr<ScriptedServer> server_;
    std::function<void(qint64)> progress_;
    // Atomic so that abort can be called from another thread while get runs.
    std::atomic<bool> aborted_{false};
    QString host_, user_;
    int port_ = 0;
    settings::ProxySource source_ = settings::ProxySource::None;
};

namespace {
class ScriptedTransport : public update::HttpTransport {
public:
    explicit ScriptedTransport(std::shared_ptr<ScriptedServer> server)
        : server_(std::move(server)) {}
    std::unique_ptr<update::HttpClient> newClient() override {
        // Every client of a transport shares the one server.
        return std::make_unique<ScriptedClient>(server_);
    }

private:
    std::shared_ptr<ScriptedServer> server_;
};
}  // namespace

void ScriptedServer::set(const QString& resource, Reply reply) {
    std::lock_guard lock(mutex_);
    // The whole reply is replaced, hooks included, and removing the name from signed_ means
    // setSigningKey leaves it alone.
    replies_[resource] = std::move(reply);
    signed_.remove(resource);
}

void ScriptedServer::setBody(const QString& resource, const QByteArray& body,
                             const QByteArray& dataState) {
    QByteArray key;
    {
        std::lock_guard lock(mutex_);
        // The key is copied under the lock and the lock released, because setRawBody calls set,
        // which locks the same non-recursive mutex.
        key = signingKey_;
    }
    setRawBody(resource, currentAnswer(resource, body, key), dataState);
    std::lock_guard lock(mutex_);
    // Stored after set, which has just removed the entry.
    signed_[resource] = update::withoutValidity(body);
}

void ScriptedServer::setSigningKey(const QByteArray& privatePem) {
    std::lock_guard lock(mutex_);
    signingKey_ = privatePem;
    for (auto it = signed_.cbegin(); it != signed_.cend(); ++it)
        replies_[it.key()].body = currentAnswer(it.key(), it.value(), privatePem);
}

void ScriptedServer::setRawBody(const QString& resource, const QByteArray& body,
                                const QByteArray& dataState) {
    Reply r;
    r.body = body;
    // Header names are stored in lower case, as Reply's headers expect.
    if (!dataState.isEmpty())
        r.headers.insert("data-state", dataState);
    set(resource, r);
}

void ScriptedServer::setFailure(const QString& resource, std::function<void()> fail) {
    std::lock_guard lock(mutex_);
    // operator[] creates a default reply of 200 with an empty body when the resource has none.
    replies_[resource].fail = std::move(fail);
}

void ScriptedServer::putApplicationCheck(const QString& version) {
    setBody(QStringLiteral("vexoapp_check.php"), placeholderApplicationCheck(version));
}

void ScriptedServer::putPackages(const QByteArray& cataloguePackage, const QByteArray& mediaPackage,
                                 qint64 verTs, const QByteArray& catalogueDataState,
                                 const QByteArray& mediaDataState) {
    setBody(QStringLiteral("vexodb_v2.gzc"), cataloguePackage);
    setBody(QStringLiteral("vexodb_media_v2.gzc"), mediaPackage);
    setBody(QStringLiteral("vexodb_check_v2.php"),
            checkBody(packageIdentity(update::PackageKind::Catalogue, cataloguePackage, verTs,
                                      signingKey_),
                      verTs, cataloguePackage.size()),
            catalogueDataState);
    setBody(QStringLiteral("vexodb_media_check_v2.php"),
            checkBody(packageIdentity(update::PackageKind::Media, mediaPackage, verTs, signingKey_),
                      verTs, mediaPackage.size()),
            mediaDataState);
}

void ScriptedServer::publish(const QString& databasePath, qint64 verTs, bool encrypt) {
    const CatalogueDocuments d = exportDocuments(databasePath);
    const QByteArray state = encrypt ? QByteArray("encrypted") : QByteArray();
    putPackages(makePackage(d.catalogueXml, encrypt), makePackage(d.mediaXml, encrypt), verTs,
                state, state);
}

QByteArray ScriptedServer::body(const QString& resource) const {
    std::lock_guard lock(mutex_);
    // An unknown resource gives an empty body.
    return replies_.value(resource).body;
}

QByteArray ScriptedServer::catalogueHash() const {
    return body(QStringLiteral("vexodb_check_v2.php")).split(' ').value(0);
}

QByteArray ScriptedServer::mediaHash() const {
    return body(QStringLiteral("vexodb_media_check_v2.php")).split(' ').value(0);
}

std::unique_ptr<update::HttpTransport> ScriptedServer::transport() {
    // shared_from_this needs the server to be owned by a shared_ptr; the transport and its clients
    // then keep it alive.
    return std::make_unique<ScriptedTransport>(shared_from_this());
}

QList<ScriptedServer::Request> ScriptedServer::requests() const {
    std::lock_guard lock(mutex_);
    // A copy is returned, so the test reads it without holding the lock.
    return requests_;
}

QStringList ScriptedServer::resources() const {
    QStringList r;
    for (const Request& q : requests())
        r << q.resource;
    return r;
}

ScriptedServer::Reply ScriptedServer::replyFor(const QString& resource, const Request& request) {
    std::lock_guard lock(mutex_);
    // Appended before the lookup, so requests that end in 404 are listed too.
    requests_.append(request);
    auto it = replies_.constFind(resource);
    if (it != replies_.cend())
        return *it;
    Reply missing;
    missing.status = 404;
    return missing;
}

}  // namespace vexo::itest
