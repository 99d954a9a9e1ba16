/*
 * Finds or builds the full-size demo catalogue for the benchmarks, running demogen only when the
 * target file is absent, so later calls under the same folder reuse it.
 */
#include "BenchCatalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "DemoGen.h"
#include "settings/Distribution.h"

namespace vexo::bench {

QString benchCatalogue(bool encrypted) {
    // Static, so both variants share one folder that is removed only at program exit; a file
    // already there is reused without checking its contents.
    static QTemporaryDir temporary;
    const QByteArray env = qgetenv("VEXO_BENCH_DIR");
    const QString base = env.isEmpty() ? temporary.path() : QString::fromLocal8Bit(env);
    const QString dir =
        QDir(base).filePath(encrypted ? QStringLiteral("encrypted") : QStringLiteral("plain"));
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("vexo.db"));
    if (!QFile::exists(file)) {
        demogen::Options o;
        o.output = file;
        o.size = demogen::Size::Full;
        o.latestChecked = true;
        if (encrypted)
            o.password = settings::Distribution::defaults().databasePassword;
        std::fprintf(stderr, "generating %s ...\n", qPrintable(file));
        demogen::generate(o);
    }
    return file;
}

}  // namespace vexo::bench
