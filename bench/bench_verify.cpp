// What verifying a signed package (SHA-256 + Ed25519) adds to the update of the full demo
// catalogue: the verification of each package against its decoding and import, for plain
// packages into a plain catalogue file and enciphered packages into an encrypted one.
//
//   bench_verify [benchmark flags]        VEXO_BENCH_DIR=DIR reuses the generated catalogue
//
// The packages are made by the publisher's own code from the full-size demo catalogue and signed
// with a key made here. After the runs the ratio of the best times is printed per package and for
// the whole update (both packages).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "BenchImport.h"
#include "BenchSupport.h"
#include "Publisher.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "import/ImportHost.h"
#include "settings/Distribution.h"
#include "update/DecodePackage.h"
#include "update/InstallerSignature.h"
#include "update/PackageSignature.h"

using namespace vexo;
using namespace vexo::bench;
using Clock = std::chrono::steady_clock;

namespace {

const settings::Distribution kDist = settings::Distribution::defaults();
constexpr qint64 kVerTs = 1718000000;

struct Package {
    QByteArray body;
    QString signature;
};
struct Fixture {
    QTemporaryDir dir;
    QString publicHex;
    Package packages[2][2];  // [catalogue, media][plain, enciphered]
    QString targets[2];      // plain, encrypted catalogue file
};
Fixture* gFix = nullptr;

std::map<std::string, double> gBest;  // seconds per iteration, best run
void record(const std::string& name, double s) {
    auto it = gBest.find(name);
    if (it == gBest.end() || s < it->second)
        gBest[name] = s;
}
std::string key(const char* what, int kind, int enc) {
    return std::string(what) + (kind == 0 ? "/catalogue" : "/media") +
           (enc ? "/enciphered" : "/plain");
}

update::PackageKind kindOf(int kind) {
    return kind == 0 ? update::PackageKind::Catalogue : update::PackageKind::Media;
}

void BM_Verify(benchmark::State& state) {
    const int kind = int(state.range(0)), enc = int(state.range(1));
    const Package& p = gFix->packages[kind][enc];
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const update::PackageVerdict v = update::verifyPackage(
            kindOf(kind), p.signature, kVerTs, p.body.size(), p.body, gFix->publicHex);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (v != update::PackageVerdict::Verified)
            state.SkipWithError("does not verify");
        state.SetIterationTime(s);
        record(key("verify", kind, enc), s);
    }
    state.SetBytesProcessed(state.iterations() * p.body.size());
}

// What the update run does with a package once it has it: decode, then import in one
// transaction into a catalogue file that is already full.
void BM_DecodeImport(benchmark::State& state) {
    const int kind = int(state.range(0)), enc = int(state.range(1));
    const Package& p = gFix->packages[kind][enc];
    db::Conn conn;
    admin::openCatalogueFile(conn, gFix->targets[enc], kDist.databasePassword, false);
    NullHost host;
    QByteArray body, xml;
    for (auto _ : state) {
        refill(body, p.body);
        xml.resize(0);
        const auto t0 = Clock::now();
        update::decodePackage(body, enc != 0, xml, kDist.packageKey, kDist.packageIV);
        const int rc = kind == 0 ? import::importCatalogue(conn, xml, host)
                                 : import::importMedia(conn, xml, host);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (rc < 0)
            state.SkipWithError("import");
        state.SetIterationTime(s);
        record(key("update", kind, enc), s);
    }
}

BENCHMARK(BM_Verify)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_DecodeImport)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void printRatio(const char* what, double verify, double update) {
    const double r = verify / update;
    std::printf("%-32s verify %8.2f ms, decode + import %9.1f ms: +%.2f %% (target <= 5 %%) %s\n",
                what, verify * 1e3, update * 1e3, r * 100, r <= 0.05 ? "ok" : "ABOVE TARGET");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    Fixture fix;
    gFix = &fix;
    const QString source = bench::benchCatalogue(false);
    QByteArray xml[2];
    {
        db::Conn conn;
        admin::openCatalogueFile(conn, source, kDist.databasePassword, true);
        xml[0] = admin::exportCatalogueXml(conn);
        xml[1] = admin::exportMediaXml(conn);
    }
    const update::InstallerKeyPair maker = update::generateInstallerKeyPair();
    fix.publicHex = maker.publicHex;
    for (int kind = 0; kind < 2; ++kind) {
        for (int enc = 0; enc < 2; ++enc) {
            Package& p = fix.packages[kind][enc];
            p.body = admin::makePackage(xml[kind], enc != 0, kDist.packageKey, kDist.packageIV);
            p.signature = update::signPackage(kindOf(kind), kVerTs, p.body, maker.privatePem);
        }
    }
    fix.targets[0] = fix.dir.filePath(QStringLiteral("plain.db"));
    fix.targets[1] = fix.dir.filePath(QStringLiteral("encrypted.db"));
    makeTarget(fix.targets[0], {});
    makeTarget(fix.targets[1], kDist.databasePassword);
    // Both targets start full, as a catalogue in use does.
    for (int enc = 0; enc < 2; ++enc) {
        db::Conn conn;
        admin::openCatalogueFile(conn, fix.targets[enc], kDist.databasePassword, false);
        NullHost host;
        for (int kind = 0; kind < 2; ++kind) {
            QByteArray doc = xml[kind];
            if (kind == 0)
                import::importCatalogue(conn, doc, host);
            else
                import::importMedia(conn, doc, host);
        }
    }
    std::printf(
        "catalogue package %.1f MB (document %.1f MB), media package %.1f MB (document "
        "%.1f MB)\n",
        fix.packages[0][0].body.size() / 1e6, xml[0].size() / 1e6,
        fix.packages[1][0].body.size() / 1e6, xml[1].size() / 1e6);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (int enc = 0; enc < 2; ++enc) {
        double verifyAll = 0, updateAll = 0;
        bool complete = true;
        for (int kind = 0; kind < 2; ++kind) {
            const std::string v = key("verify", kind, enc), u = key("update", kind, enc);
            if (!gBest.count(v) || !gBest.count(u)) {
                complete = false;
                continue;
            }
            printRatio((kind == 0 ? std::string("catalogue, ") : std::string("media, "))
                           .append(enc ? "enciphered/encrypted:" : "plain/plain:")
                           .c_str(),
                       gBest[v], gBest[u]);
            verifyAll += gBest[v];
            updateAll += gBest[u];
        }
        if (complete)
            printRatio(enc ? "whole update, encrypted:" : "whole update, plain:", verifyAll,
                       updateAll);
    }
    return 0;
}
