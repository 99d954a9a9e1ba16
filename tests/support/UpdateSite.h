#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

#include "ServerFixture.h"
#include "settings/ProxySettings.h"
#include "update/HttpTransport.h"
#include "update/PackageSignature.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRules.h"

namespace vexo::itest {

// The two package documents of a catalogue file, as the publisher exports them.
struct CatalogueDocuments {
    QByteArray catalogueXml;
    QByteArray mediaXml;
};
CatalogueDocuments exportDocuments(const QString& databasePath);

// gzip, enciphered with the shipped package key when asked.
QByteArray makePackage(const QByteArray& xml, bool encrypt);
// The package identity the server announces (hex SHA-256 of the body).
QByteArray packageHash(const QByteArray& body);
// "HASH VERTS SIZE" of a check response.
QByteArray checkBody(const QByteArray& hash, qint64 verTs, qint64 size);
// Token 1 of a package's check: the maker's signature with a key (PEM), else its hash.
QByteArray packageIdentity(update::PackageKind kind, const QByteArray& body, qint64 verTs,
                           const QByteArray& signingKeyPem);
// A check answer (a resource ending in ".php") as the maker publishes it with a key: its leading
// tokens and a validity token, published a minute ago and valid for 30 days. Other bodies, and
// any body without a key, as they are.
QByteArray currentAnswer(const QString& name, const QByteArray& body,
                         const QByteArray& signingKeyPem);
// The private key of this build's own package key pair, whose public key the program has built
// in: the test sites sign with it, as the maker does with theirs.
QByteArray buildSigningKey();

// Answers an update run as a user who takes every update and declines the new products' list,
// and writes down its information lines and messages.
class RecordingReporter : public update::UpdateReporter {
public:
    void progress(int) override {}
    void progressRange(int) override {}
    void showWaiting() override {}
    void status(const QString&) override {}
    void buttonCaption(const QString&) override {}
    void infoLine(const QString& html) override { infos << html; }
    int askYesNo(const QString& caption, const QString&) override {
        return caption == QStringLiteral("База данных обновлена") ? update::idNo : update::idYes;
    }
    int showMessage(const QString& caption, const QString& text) override {
        messages << caption + u'|' + text;
        return update::idOK;
    }
    int askNetworkError(const QString& caption, const QString& text) override {
        messages << caption + u'|' + text;
        return update::idCancel;
    }
    int editProxyCredentials(settings::ProxySettings&) override { return update::idCancel; }
    int editProxySettings(settings::ProxySettings&) override { return update::idCancel; }
    bool resetPages() override { return true; }
    void showUpdateResults() override {}
    void closeForInstaller() override {}
    void closeWindow() override {}

    QStringList infos, messages;
};

// The update server's folder "/ctlg/" as nginx serves it: each resource a file with its own
// nginx directives (a Data-state header, a rate limit, a forced status).
class UpdateSite {
public:
    UpdateSite();
    // A check answer is signed as current with the signing key (any validity token it carried
    // is replaced); putRaw serves the bytes as given.
    void put(const QString& name, const QByteArray& body, const QString& directives = {});
    void putRaw(const QString& name, const QByteArray& body, const QString& directives = {});
    void setDirectives(const QString& name, const QString& directives);
    QByteArray body(const QString& name) const { return bodies_.value(name); }

    // The application check announcing `version` with a placeholder signature, a size of 1 MiB
    // and no installer.
    void putApplicationCheck(const QString& version = QStringLiteral("1.0.0.44"));
    // Both packages and their checks. A non-empty data state is sent as the check's
    // "Data-state" header.
    void putPackages(const QByteArray& cataloguePackage, const QByteArray& mediaPackage,
                     qint64 verTs, const QByteArray& catalogueDataState = {},
                     const QByteArray& mediaDataState = {});
    // The packages of a catalogue file, plain or enciphered (then marked "encrypted").
    void publish(const QString& databasePath, qint64 verTs, bool encrypt = false);
    // The maker's package signing key (PEM): the packages put from now on are signed with it, and
    // the check answers already put with `put` are signed anew; the build's own at first, none
    // (an unsigned site) when empty.
    void setSigningKey(const QByteArray& privatePem);

    // Token 1 of each package's check (the identity the run records).
    QByteArray catalogueHash() const;
    QByteArray mediaHash() const;

    // The inside of nginx's server block.
    QString nginxServerBody() const;

private:
    ServerDir dir_;
    QMap<QString, QString> directives_;
    QMap<QString, QByteArray> bodies_;
    QSet<QString> signed_;  // put as the maker's own answers
    QByteArray signingKey_;
};

// The update server inside the process, for runs that need no network: each resource answers
// with a status, headers and a body, or throws a transport error. Thread-safe: the run asks from
// its worker thread while the test reads what was asked.
class ScriptedServer : public std::enable_shared_from_this<ScriptedServer> {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QHash<QByteArray, QByteArray> headers;  // lower-case names
        std::function<void()> before;           // runs first (a cancel, say)
        std::function<void()> fail;             // throws instead of answering
    };
    struct Request {
        QString resource;
        qint64 maxBody;
        QString proxyHost;
        int proxyPort;
        QString proxyUser;
        settings::ProxySource proxySource;
    };

    void set(const QString& resource, Reply reply);
    // As UpdateSite::put and putRaw.
    void setBody(const QString& resource, const QByteArray& body, const QByteArray& dataState = {});
    void setRawBody(const QString& resource, const QByteArray& body,
                    const QByteArray& dataState = {});
    void setFailure(const QString& resource, std::function<void()> fail);
    // As UpdateSite does for nginx.
    void putApplicationCheck(const QString& version = QStringLiteral("1.0.0.44"));
    void putPackages(const QByteArray& cataloguePackage, const QByteArray& mediaPackage,
                     qint64 verTs, const QByteArray& catalogueDataState = {},
                     const QByteArray& mediaDataState = {});
    void publish(const QString& databasePath, qint64 verTs, bool encrypt = false);
    // As UpdateSite's: the build's own key at first, none when empty.
    void setSigningKey(const QByteArray& privatePem);
    QByteArray body(const QString& resource) const;
    // Token 1 of each package's check (the identity the run records).
    QByteArray catalogueHash() const;
    QByteArray mediaHash() const;

    // A transport for one run (UpdateEnvironment::transport).
    std::unique_ptr<update::HttpTransport> transport();
    QList<Request> requests() const;
    QStringList resources() const;

private:
    friend class ScriptedClient;
    Reply replyFor(const QString& resource, const Request& request);

    mutable std::mutex mutex_;
    QMap<QString, Reply> replies_;
    QList<Request> requests_;
    QMap<QString, QByteArray> signed_;  // the unsigned bodies of the answers put with setBody
    QByteArray signingKey_ = buildSigningKey();
};

}  // namespace vexo::itest
