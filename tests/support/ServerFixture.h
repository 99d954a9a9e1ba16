#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QProcess;

namespace vexo::itest {

// A port on 127.0.0.1 that was free a moment ago (bound to port 0 and released). A server that
// then fails to bind is started again on another one.
int freePort();

// True once something accepts TCP connections on 127.0.0.1:port.
bool portAccepts(int port);

// Kills every server process still registered (used by the crash handler and at exit).
void killRegisteredServers();

// One server process of a test: started in the foreground, registered so that a crashing test
// still takes it down, killed and waited for in the destructor.
class ServerProcess {
public:
    explicit ServerProcess(QString name);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program and waits until it accepts on `port`. False when it exited or did not
    // listen within `timeoutMs`; the process is then stopped.
    bool start(const QString& program, const QStringList& args, const QString& workDir, int port,
               int timeoutMs = 10000);
    void stop();
    bool running() const;
    qint64 pid() const;
    QString name() const { return name_; }

private:
    QString name_;
    std::unique_ptr<QProcess> process_;
};

// A folder for one server that its processes may read and write: mode 0755, and handed to
// `owner` (a user name) when we run as root, since squid drops root for its own user.
class ServerDir {
public:
    explicit ServerDir(const QString& owner = {});
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes a file readable by the server's user.
    void write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
    QString owner_;
};

// nginx on a free port of 127.0.0.1, one process (no master), every path in its own folder.
class Nginx {
public:
    // `serverBody` is the inside of the server block: locations and their directives;
    // `httpBody` goes into the http block beside it (servers of its own, caches).
    explicit Nginx(const QString& serverBody, const QString& httpBody = {});
    ~Nginx();
    bool ok() const { return ok_; }
    int port() const { return port_; }
    QString url(const QString& path) const;
    QByteArray accessLog() const;
    QByteArray errorLog() const;
    QString dir() const { return dir_.path(); }

private:
    ServerDir dir_;
    ServerProcess process_{QStringLiteral("nginx")};
    int port_ = 0;
    bool ok_ = false;
};

enum class ProxyAuth { None, Basic, Digest, NtlmAndBasic };

// squid as an HTTP proxy on a free port of 127.0.0.1, in the foreground (-N), no disk cache,
// caching nothing; with Basic (basic_ncsa_auth over an htpasswd file) or Digest
// (digest_file_auth over a plain password file) authentication when asked, or offering NTLM
// (ntlm_fake_auth) before Basic, as office proxies do.
class Squid {
public:
    Squid(ProxyAuth auth, const QString& user = {}, const QString& password = {});
    ~Squid();
    bool ok() const { return ok_; }
    int port() const { return port_; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    QByteArray accessLog() const;
    QByteArray cacheLog() const;

private:
    ServerDir dir_;
    ServerProcess process_{QStringLiteral("squid")};
    int port_ = 0;
    bool ok_ = false;
};

// One squid of each kind for the whole test program: started on first use, stopped by
// stopSharedServers() (the gtest environment's TearDown) or at exit.
Squid& sharedSquid(ProxyAuth auth);
void stopSharedServers();
inline const QString kProxyUser = QStringLiteral("vexo");
inline const QString kProxyPassword = QStringLiteral("s3cret-Пароль");

// What RawHttpServer does with a request it recognises.
struct RawReply {
    enum class Mode {
        Once,     // sends `bytes` and closes
        Drip,     // sends `bytes` one byte every `intervalMs`, then closes
        Endless,  // sends `bytes`, then `chunk` again and again until the client goes
        Hang,     // sends `bytes` (often nothing) and then nothing more until the client goes
    };
    QByteArray bytes;
    Mode mode = Mode::Once;
    int intervalMs = 0;
    QByteArray chunk;

    static RawReply once(QByteArray bytes) { return {std::move(bytes), Mode::Once, 0, {}}; }
    static RawReply drip(QByteArray bytes, int intervalMs) {
        return {std::move(bytes), Mode::Drip, intervalMs, {}};
    }
    static RawReply endless(QByteArray head, QByteArray chunk) {
        return {std::move(head), Mode::Endless, 0, std::move(chunk)};
    }
    static RawReply hang() { return {{}, Mode::Hang, 0, {}}; }
};

// A tiny HTTP server for what nginx will not do: each request for a path that contains a key of
// `responses` gets that reply (raw bytes as they stand: status line, headers and body, possibly
// cut short, dripped, endless or never sent) and the connection is closed. Anything else gets
// 404. Connections are served one after the other.
class RawHttpServer {
public:
    explicit RawHttpServer(const QMap<QByteArray, QByteArray>& responses);
    explicit RawHttpServer(QMap<QByteArray, RawReply> responses);
    ~RawHttpServer();
    int port() const { return port_; }
    QString url(const QString& path) const;
    int requests() const { return requests_.load(); }
    // The request line and headers of each request, in order: what a proxy added to the ones it
    // passed on shows there.
    QList<QByteArray> received() const;

private:
    void serve();
    void reply(int fd, const RawReply& r);

    QMap<QByteArray, RawReply> responses_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    QList<QByteArray> received_;
    std::thread thread_;
};

}  // namespace vexo::itest
