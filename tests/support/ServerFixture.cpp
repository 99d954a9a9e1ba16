/*
 * Starts and tracks the outside servers of the integration tests: nginx and squid as child
 * processes with configs written into their own temporary folders, and RawHttpServer answering on
 * a loopback socket from its own thread. ServerProcess starts a program, polls until its port
 * accepts, and records its pid in a fixed table of 64 atomics that the fatal-signal handler and
 * the atexit hook read to SIGKILL servers still running. Nginx and Squid each take a free port,
 * write their config and try again, up to five times, when the server does not come up. Shared
 * squids live in a static map, one for each auth kind, until stopSharedServers clears it.
 */
#include "ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace vexo::itest {

namespace {

// Pids of running servers, read by the crash handler: plain atomics, no locks.
std::array<std::atomic<qint64>, 64> gPids{};

// Stores the pid in the first slot that holds 0; when all 64 slots hold pids, nothing is stored.
void registerPid(qint64 pid) {
    for (auto& slot : gPids) {
        // Made afresh on each pass, because a failed compare_exchange writes the slot's current
        // value into it.
        qint64 empty = 0;
        if (slot.compare_exchange_strong(empty, pid))
            return;
    }
}
// Resets only the slot holding this pid; `p` is made afresh on each pass for the same reason as in
// registerPid.
void unregisterPid(qint64 pid) {
    for (auto& slot : gPids) {
        qint64 p = pid;
        if (slot.compare_exchange_strong(p, 0))
            return;
    }
}

// After the kill, the default action is restored and the signal raised again, so the program ends
// as that signal would have ended it instead of returning into the fault.
extern "C" void onFatalSignal(int sig) {
    killRegisteredServers();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void installCrashCleanup() {
    // call_once installs the handlers once per process, however many ServerProcess objects are
    // built.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP})
            std::signal(sig, onFatalSignal);
        // Also covers a normal exit that leaves servers running.
        std::atexit(killRegisteredServers);
    });
}

bool isRoot() {
    return ::geteuid() == 0;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

void killRegisteredServers() {
    for (auto& slot : gPids) {
        // exchange(0) empties the slot as it reads it, so a pid is killed at most once even when
        // both the signal handler and the atexit hook run.
        const qint64 pid = slot.exchange(0);
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

// Binding to port 0 makes the kernel pick a port, which getsockname reads back; the result is 0
// when either call fails. The port is released on close, so another process may take it first.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool portAccepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Connect succeeds only when something listens on the port; on loopback a refused connection
    // returns at once.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// ---------------------------------------------------------------------------------------------

ServerProcess::ServerProcess(QString name) : name_(std::move(name)) {
    installCrashCleanup();
}

ServerProcess::~ServerProcess() {
    stop();
}

bool ServerProcess::start(const QString& program, const QStringList& args, const QString& workDir,
                          int port, int timeoutMs) {
    // Stopping first makes a second start replace the earlier process.
    stop();
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program);
    process_->setArguments(args);
    process_->setWorkingDirectory(workDir);
    // The server's stderr goes to the test's stderr, its stdout is dropped, and stdin is the null
    // device, so it cannot wait on the terminal.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardInputFile(QProcess::nullDevice());
    // Dies with the test program even when that is killed outright.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_->start();
    if (!process_->waitForStarted(timeoutMs)) {
        process_.reset();
        return false;
    }
    // Registered before the wait below, so a crash during the wait still kills the server.
    registerPid(process_->processId());
    QDeadlineTimer deadline(timeoutMs);
    // With the default 10000 ms and a 10 ms sleep each turn, that is about a thousand probes at
    // most.
    while (!deadline.hasExpired()) {
        if (process_->state() != QProcess::Running)
            break;
        if (portAccepts(port))
            return true;
        QThread::msleep(10);
        process_->waitForFinished(0);  // lets QProcess notice an early exit
    }
    // Reached when the process exited or the deadline passed; stop also removes the pid from the
    // table.
    stop();
    return false;
}

void ServerProcess::stop() {
    if (!process_)
        return;
    // Read before the process object goes, since unregisterPid needs it.
    const qint64 pid = process_->processId();
    // SIGTERM first with up to 3 s to exit, then SIGKILL with up to 3 s more.
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    unregisterPid(pid);
    process_.reset();
}

bool ServerProcess::running() const {
    return process_ && process_->state() == QProcess::Running;
}
qint64 ServerProcess::pid() const {
    return process_ ? process_->processId() : 0;
}

// ---------------------------------------------------------------------------------------------

ServerDir::ServerDir(const QString& owner)
    : dir_(QDir::tempPath() + QStringLiteral("/vexo-itest-XXXXXX")), owner_(owner) {
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    // The owner is changed only when running as root and an owner was named; an unknown user name
    // is skipped, and a failed chown is only printed.
    if (isRoot() && !owner_.isEmpty()) {
        if (const passwd* pw = ::getpwnam(owner_.toLocal8Bit().constData())) {
            if (::chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
                std::perror("chown");
        }
    }
}

// When the file cannot be opened, nothing is written; mode 0644 lets the server's user read a file
// written by the test's user.
void ServerDir::write(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(f.fileName()).constData(), 0644);
}

// ---------------------------------------------------------------------------------------------

Nginx::Nginx(const QString& serverBody, const QString& httpBody) {
    // Each attempt takes a new port, rewrites the config and starts nginx; after five failures ok_
    // stays false and port_ holds the last port tried.
    for (int attempt = 0; attempt < 5 && !ok_; ++attempt) {
        port_ = freePort();
        const QString d = dir_.path();
        // "daemon off" and "master_process off" keep nginx one foreground process, so the pid
        // ServerProcess holds is the server itself; "user root" is set only when running as root.
        QString conf = QStringLiteral(
                           "daemon off;\n"
                           "master_process off;\n"
                           "%1"
                           "pid %2/nginx.pid;\n"
                           "error_log %2/error.log info;\n"
                           "events { worker_connections 128; }\n"
                           "http {\n"
                           "    access_log %2/access.log;\n"
                           "    server_tokens off;\n"
                           "    keepalive_timeout 5;\n"
                           "%5\n"
                           "    server {\n"
                           "        listen 127.0.0.1:%3;\n"
                           "%4\n"
                           "    }\n"
                           "}\n")
                           .arg(isRoot() ? QStringLiteral("user root;\n") : QString(), d,
                                QString::number(port_), serverBody, httpBody);
        dir_.write(QStringLiteral("nginx.conf"), conf.toUtf8());
        // -p makes relative paths resolve in the folder, and -e sends errors logged before the
        // config is read to the folder's log as well.
        ok_ = process_.start(QStringLiteral("nginx"),
                             {QStringLiteral("-p"), d + QLatin1Char('/'), QStringLiteral("-c"),
                              dir_.file(QStringLiteral("nginx.conf")), QStringLiteral("-e"),
                              dir_.file(QStringLiteral("error.log"))},
                             d, port_);
    }
}

Nginx::~Nginx() {
    process_.stop();
}

QString Nginx::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}
QByteArray Nginx::accessLog() const {
    return readAll(dir_.file(QStringLiteral("access.log")));
}
QByteArray Nginx::errorLog() const {
    return readAll(dir_.file(QStringLiteral("error.log")));
}

// ---------------------------------------------------------------------------------------------

Squid::Squid(ProxyAuth auth, const QString& user, const QString& password)
    : dir_(QStringLiteral("proxy")) {
    // dir_ is handed to the user named proxy when running as root, so squid can still use it after
    // dropping root.
    const QString d = dir_.path();
    QString authConf;
    if (auth == ProxyAuth::Basic) {
        // htpasswd creates (-c) an MD5 (-m) password file with the password taken from the command
        // line (-b); its exit status is not checked.
        QProcess htpasswd;
        htpasswd.start(QStringLiteral("htpasswd"),
                       {QStringLiteral("-b"), QStringLiteral("-m"), QStringLiteral("-c"),
                        dir_.file(QStringLiteral("users")), user, password});
        htpasswd.waitForFinished(10000);
        ::chmod(QFile::encodeName(dir_.file(QStringLiteral("users"))).constData(), 0644);
        authConf = QStringLiteral(
                       "auth_param basic program /usr/lib/squid/basic_ncsa_auth %1/users\n"
                       "auth_param basic children 2\n"
                       "auth_param basic realm vexo\n")
                       .arg(d);
    } else if (auth == ProxyAuth::NtlmAndBasic) {
        QProcess htpasswd;
        htpasswd.start(QStringLiteral("htpasswd"),
                       {QStringLiteral("-b"), QStringLiteral("-m"), QStringLiteral("-c"),
                        dir_.file(QStringLiteral("users")), user, password});
        // The same password file as for Basic; only the order of the auth_param lines below
        // differs.
        htpasswd.waitForFinished(10000);
        ::chmod(QFile::encodeName(dir_.file(QStringLiteral("users"))).constData(), 0644);
        // squid offers the schemes in the order they are configured.
        authConf = QStringLiteral(
                       "auth_param ntlm program /usr/lib/squid/ntlm_fake_auth\n"
                       "auth_param ntlm children 2\n"
                       "auth_param basic program /usr/lib/squid/basic_ncsa_auth %1/users\n"
                       "auth_param basic children 2\n"
                       "auth_param basic realm vexo\n")
                       .arg(d);
    } else if (auth == ProxyAuth::Digest) {
        // digest_file_auth reads plain "user:password" lines, so no tool is needed; write() makes
        // the file readable.
        dir_.write(QStringLiteral("users"), (user + QLatin1Char(':') + password + u'\n').toUtf8());
        authConf = QStringLiteral(
                       "auth_param digest program /usr/lib/squid/digest_file_auth %1/users\n"
                       "auth_param digest children 2\n"
                       "auth_param digest realm vexo\n")
                       .arg(d);
    }
    // http_access rules are taken in order and the first match decides, so "deny all" only catches
    // unauthenticated requests.
    if (auth != ProxyAuth::None)
        authConf += QStringLiteral(
            "acl authenticated proxy_auth REQUIRED\n"
            "http_access allow authenticated\n"
            "http_access deny all\n");
    else
        authConf += QStringLiteral("http_access allow all\n");

    // The same retry scheme as Nginx, with up to 20 s for each start.
    for (int attempt = 0; attempt < 5 && !ok_; ++attempt) {
        port_ = freePort();
        // buffered_logs off makes each log line readable as soon as it is written;
        // shutdown_lifetime 0 lets squid exit at once on SIGTERM instead of waiting for open
        // connections.
        const QString conf = QStringLiteral(
                                 "http_port 127.0.0.1:%1\n"
                                 "pid_filename %2/squid.pid\n"
                                 "cache_log stdio:%2/cache.log\n"
                                 "access_log stdio:%2/access.log\n"
                                 "cache_store_log none\n"
                                 "buffered_logs off\n"
                                 "coredump_dir %2\n"
                                 "cache deny all\n"
                                 "cache_mem 4 MB\n"
                                 "visible_hostname vexo-itest\n"
                                 "shutdown_lifetime 0 seconds\n"
                                 "pinger_enable off\n"
                                 "%3")
                                 .arg(QString::number(port_), d, authConf);
        dir_.write(QStringLiteral("squid.conf"), conf.toUtf8());
        ok_ = process_.start(
            QStringLiteral("squid"),
            {QStringLiteral("-N"), QStringLiteral("-f"), dir_.file(QStringLiteral("squid.conf"))},
            d, port_, 20000);
    }
}

Squid::~Squid() {
    process_.stop();
}

QByteArray Squid::accessLog() const {
    return readAll(dir_.file(QStringLiteral("access.log")));
}
QByteArray Squid::cacheLog() const {
    return readAll(dir_.file(QStringLiteral("cache.log")));
}

namespace {
std::map<ProxyAuth, std::unique_ptr<Squid>>& squids() {
    // A function-local static, constructed on first use.
    static std::map<ProxyAuth, std::unique_ptr<Squid>> s;
    return s;
}
}  // namespace

Squid& sharedSquid(ProxyAuth auth) {
    // operator[] inserts an empty pointer for a new kind, so only the first call builds that
    // squid; later calls return the same one, even when it failed to start.
    auto& s = squids()[auth];
    if (!s)
        s = std::make_unique<Squid>(auth, kProxyUser, kProxyPassword);
    return *s;
}

void stopSharedServers() {
    // Each Squid destroyed here stops its process in its destructor.
    squids().clear();
}

// ---------------------------------------------------------------------------------------------

namespace {
QMap<QByteArray, RawReply> onceReplies(const QMap<QByteArray, QByteArray>& responses) {
    QMap<QByteArray, RawReply> r;
    // Each plain byte reply becomes a Once reply.
    for (auto it = responses.cbegin(); it != responses.cend(); ++it)
        r.insert(it.key(), RawReply::once(it.value()));
    return r;
}

bool sendAll(int fd, const char* data, qsizetype n) {
    qsizetype sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test program; the loop handles partial sends, and 0 or an error gives
        // false.
        const ssize_t k = ::send(fd, data + sent, size_t(n - sent), MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        sent += k;
    }
    return true;
}

// True once the peer has closed its side (or the socket failed).
bool peerGone(int fd, int waitMs) {
    pollfd c{fd, POLLIN, 0};
    // A timeout or poll error counts as the peer still there.
    if (::poll(&c, 1, waitMs) <= 0)
        return false;
    char b[256];
    // Readable with recv returning 0 (an orderly close) or an error means the peer is gone; data
    // it sent is read and dropped, and the peer counts as still there.
    return ::recv(fd, b, sizeof b, MSG_DONTWAIT) <= 0;
}
}  // namespace

RawHttpServer::RawHttpServer(const QMap<QByteArray, QByteArray>& responses)
    : RawHttpServer(onceReplies(responses)) {}

RawHttpServer::RawHttpServer(QMap<QByteArray, RawReply> responses)
    : responses_(std::move(responses)) {
    // Port 0 lets the kernel choose; port_ is read back before the thread starts, so url() and
    // port() are correct once the constructor returns.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd_, 16);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
    // serve and reply check stop_ after each 50 ms poll, each dripped byte and each endless chunk,
    // so the thread sees it within one such step.
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

QString RawHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

QList<QByteArray> RawHttpServer::received() const {
    // Returns a copy made under the lock, since the server thread appends to the list.
    std::lock_guard lock(mutex_);
    return received_;
}

void RawHttpServer::reply(int fd, const RawReply& r) {
    switch (r.mode) {
        case RawReply::Mode::Once:
            sendAll(fd, r.bytes.constData(), r.bytes.size());
            break;
        case RawReply::Mode::Drip:
            // For example, 10 bytes at 100 ms take about one second.
            for (qsizetype i = 0; i < r.bytes.size() && !stop_; ++i) {
                if (!sendAll(fd, r.bytes.constData() + i, 1))
                    break;
                QThread::msleep(static_cast<unsigned long>(r.intervalMs));
            }
            break;
        case RawReply::Mode::Endless:
            if (!sendAll(fd, r.bytes.constData(), r.bytes.size()))
                break;
            // Sends chunks until stop_ is set or a send fails, which is how a client that goes
            // away ends it.
            while (!stop_ && sendAll(fd, r.chunk.constData(), r.chunk.size())) {
            }
            break;
        case RawReply::Mode::Hang:
            if (!sendAll(fd, r.bytes.constData(), r.bytes.size()))
                break;
            // Waits in 50 ms polls until the client closes its side or stop_ is set.
            while (!stop_ && !peerGone(fd, 50)) {
            }
            break;
    }
}

void RawHttpServer::serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        QByteArray request;
        char buf[4096];
        // Only the request line and headers are awaited; a body is not read, and a peer that
        // closes early ends the wait with what arrived.
        while (!request.contains("\r\n\r\n") && !stop_) {
            pollfd c{fd, POLLIN, 0};
            if (::poll(&c, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, n);
        }
        // Counted even when the request was cut short.
        ++requests_;
        {
            std::lock_guard lock(mutex_);
            // With no blank line, indexOf gives -1 and left(-1) keeps the whole partial request.
            received_.append(request.left(request.indexOf("\r\n\r\n")));
        }
        // Keys are matched against the whole request line, so text in the method or version can
        // match too.
        const QByteArray line = request.left(request.indexOf("\r\n"));
        RawReply r = RawReply::once(
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Every key is tried in the map's byte order and the last match wins: for keys "/a" and
        // "/ab", a request for "/abc" gets the "/ab" reply.
        for (auto it = responses_.cbegin(); it != responses_.cend(); ++it)
            if (line.contains(it.key()))
                r = it.value();
        // After the reply the connection is shut down and closed, then the next one is accepted.
        reply(fd, r);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

}  // namespace vexo::itest
