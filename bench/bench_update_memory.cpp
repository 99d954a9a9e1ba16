// Peak resident memory of one full update of the full-size demo catalogue: both packages checked,
// downloaded, verified, decoded and imported, then compacted and recorded, as the update window's
// run does it over libcurl against a local nginx. Plain packages into a plain catalogue file and
// enciphered packages into an encrypted one, each run in a process of its own so that its peak
// (VmHWM) is its own.
//
//   bench_update_memory            VEXO_BENCH_DIR=DIR reuses the generated catalogues
//
// Printed per run: the two package sizes, the resident memory once the catalogue is open (before
// the run) and the peak of the whole process.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchSupport.h"
#include "Publisher.h"
#include "ServerFixture.h"
#include "UpdateSite.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "update/CurlTransport.h"
#include "update/InstallerSignature.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"

using namespace vexo;

namespace {

constexpr qint64 kVerTs = 1900000000;

// VmHWM or VmRSS of this process in KiB, from /proc/self/status.
long statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Answers Yes to the download questions and No to showing the new products, OK to messages.
class Answering : public update::UpdateReporter {
public:
    void progress(int) override {}
    void progressRange(int) override {}
    void showWaiting() override {}
    void status(const QString&) override {}
    void buttonCaption(const QString&) override {}
    void infoLine(const QString& html) override {
        std::fprintf(stderr, "  info: %s\n", qPrintable(html.left(120)));
    }
    int askYesNo(const QString& caption, const QString&) override {
        return caption.startsWith(QStringLiteral("Доступно")) ? update::idYes : update::idNo;
    }
    int showMessage(const QString& caption, const QString& text) override {
        std::fprintf(stderr, "  message: %s | %s\n", qPrintable(caption), qPrintable(text));
        failed = true;
        return update::idOK;
    }
    int askNetworkError(const QString&, const QString& text) override {
        std::fprintf(stderr, "  network error: %s\n", qPrintable(text));
        failed = true;
        return update::idCancel;
    }
    int editProxyCredentials(settings::ProxySettings&) override { return update::idCancel; }
    int editProxySettings(settings::ProxySettings&) override { return update::idCancel; }
    bool resetPages() override { return true; }
    void showUpdateResults() override {}
    void closeForInstaller() override {}
    void closeWindow() override {}
    bool failed = false;
};

// The child: one run against `url` into the catalogue file at `path`.
int child(const QString& url, const QString& path, const QString& publicKey) {
    const QString dir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    db::CatalogueDatabase database(path, false,
                                   settings::Distribution::defaults().databasePassword);
    database.open();
    update::UpdateEnvironment env;
    env.database = &database;
    env.settingsDir = dir;
    env.downloadDir = dir;
    env.dist = settings::Distribution::defaults();
    env.dist.updateBaseUrl = url;
    env.dist.packagePublicKey = publicKey;
    env.localVersion = [] { return QStringLiteral("1.0.0.44"); };
    env.systemProxy = [] { return QString(); };
    env.pauseMs = 0;
    const long before = statusKiB("VmRSS:");
    update::CurlTransport transport(env.stallMs);
    Answering reporter;
    update::UpdateRun run(env, transport, reporter);
    run.run();
    std::printf("%ld %ld %d\n", before, statusKiB("VmHWM:"), reporter.failed ? 1 : 0);
    return 0;
}

double mib(qint64 bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3], args[5]);

    const update::InstallerKeyPair key = update::generateInstallerKeyPair();
    const settings::Distribution dist = settings::Distribution::defaults();
    std::printf("%-10s %14s %14s %16s %16s\n", "packages", "catalogue MiB", "media MiB",
                "open RSS MiB", "peak RSS MiB");
    for (const bool encrypted : {false, true}) {
        const QString source = bench::benchCatalogue(encrypted);
        QByteArray catalogue, media;
        {
            db::Conn conn;
            admin::openCatalogueFile(conn, source, dist.databasePassword, true);
            catalogue = admin::makePackage(admin::exportCatalogueXml(conn), encrypted,
                                           dist.packageKey, dist.packageIV);
            media = admin::makePackage(admin::exportMediaXml(conn), encrypted, dist.packageKey,
                                       dist.packageIV);
        }
        itest::UpdateSite site;
        site.setSigningKey(key.privatePem);
        site.putApplicationCheck(QStringLiteral("1.0.0.44"));
        const QByteArray state = encrypted ? QByteArray("encrypted") : QByteArray();
        site.putPackages(catalogue, media, kVerTs, state, state);
        const qint64 catalogueSize = catalogue.size(), mediaSize = media.size();
        catalogue.clear();
        media.clear();
        itest::Nginx nginx(site.nginxServerBody());
        if (!nginx.ok()) {
            std::fprintf(stderr, "nginx did not start: %s\n", nginx.errorLog().constData());
            return 1;
        }
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("vexo.db"));
        QFile::copy(source, target);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(app.applicationFilePath(),
                {QStringLiteral("--child"), nginx.url(QStringLiteral("/ctlg/")), target,
                 encrypted ? QStringLiteral("1") : QStringLiteral("0"), key.publicHex});
        p.waitForFinished(-1);
        const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
        if (p.exitCode() != 0 || out.size() != 3 || out[2] != "0") {
            std::fprintf(stderr, "the update run failed (exit %d)\n", p.exitCode());
            return 1;
        }
        std::printf("%-10s %14.1f %14.1f %16.1f %16.1f\n", encrypted ? "encrypted" : "plain",
                    mib(catalogueSize), mib(mediaSize), out[0].toDouble() / 1024.0,
                    out[1].toDouble() / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
