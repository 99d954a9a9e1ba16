/*
 * Builds a signed static APT repository from .deb files by running external tools. dpkg-deb reads
 * each package's control fields, apt-ftparchive writes one Packages index per architecture and the
 * Release file, and gpg signs that file and exports the public key. writeAptRepository first
 * checks its options and resolves the signing key to a single fingerprint, and only then writes
 * anything. It then copies the packages into pool/main, writes the indexes, Release and
 * signatures, and finally the keyring and the optional sources entry. Every failure leaves as a
 * vexo::Error raised through fail, and runTool is where a tool's non-zero exit becomes one.
 */
#include "AptRepository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include "Publisher.h"
#include "core/Error.h"

namespace vexo::admin {

namespace {

// Being [[noreturn]], it can end any branch that would otherwise need a return value.
[[noreturn]] void fail(const QString& text) {
    throw vexo::Error(text);
}

// Runs a tool with its arguments as they are (no shell); its standard output, or an error that
// quotes what it said.
QByteArray runTool(const QString& program, const QStringList& args, const QString& workDir = {},
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    // With standard input on the null device, a tool that would prompt reads end-of-file at once
    // instead of waiting on this process's terminal.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted())
        fail(QStringLiteral("Cannot run %1: %2").arg(program, p.errorString()));
    // The wait is capped at ten minutes (600000 ms). On timeout the child is killed and reaped
    // before the error is thrown, so it does not outlive the call.
    if (!p.waitForFinished(10 * 60 * 1000)) {
        p.kill();
        p.waitForFinished();
        fail(QStringLiteral("%1 did not finish").arg(program));
    }
    // A crash counts as failure even with exit code 0. The message names only the first argument,
    // so a failing "apt-ftparchive --arch amd64 packages pool" reads "apt-ftparchive --arch
    // failed: …", followed by the trimmed stderr.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("%1 %2 failed: %3")
                 .arg(program, args.value(0),
                      QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
    // Standard error is read only on failure; callers receive standard output alone.
    return p.readAllStandardOutput();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed or short
    // write leaves whatever was at path before.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        fail(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}

// Suite names and architectures become folder names and Release fields.
bool plainName(const QString& s) {
    // The name must start with a lowercase letter or digit, and after that may also contain '.',
    // '+' and '-'. "stable" and "amd64" pass; "Stable", "" and "../x" fail, so a name can neither
    // leave the dists folder nor break a Release field.
    static const QRegularExpression kPlain(QStringLiteral("^[a-z0-9][a-z0-9.+-]*$"));
    return kPlain.match(s).hasMatch();
}

QStringList gpgArguments(const QString& home) {
    // --batch and --no-tty keep gpg from prompting, and --yes lets it overwrite output files.
    // --homedir is added only when a home folder is given.
    QStringList gpg = {QStringLiteral("--batch"), QStringLiteral("--yes"),
                       QStringLiteral("--no-tty")};
    if (!home.isEmpty())
        gpg << QStringLiteral("--homedir") << home;
    return gpg;
}

}  // namespace

QStringList secretKeyFingerprints(const QString& gpgHome, const QString& key) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // gpg is run here directly, not through runTool, because a non-zero exit (no key matches) must
    // yield the empty list rather than an error. The "--" stops a key starting with '-' from being
    // read as an option.
    p.start(QStringLiteral("gpg"),
            gpgArguments(gpgHome) + QStringList{QStringLiteral("--with-colons"),
                                                QStringLiteral("--list-secret-keys"),
                                                QStringLiteral("--"), key});
    if (!p.waitForStarted())
        fail(QStringLiteral("Cannot run gpg: %1").arg(p.errorString()));
    if (!p.waitForFinished(60 * 1000)) {
        p.kill();
        p.waitForFinished();
        fail(QStringLiteral("gpg did not finish"));
    }
    // gpg fails when nothing matches; that is the empty list.
    QStringList found;
    // Set by a "sec" record and cleared by the next "fpr" or an "ssb", so only the fingerprint
    // that directly follows a primary secret key is kept and subkey fingerprints are skipped. In
    // the colon format the fingerprint is the tenth field (index 9).
    bool primary = false;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.value(0) == "sec") {
            primary = true;
        } else if (fields.value(0) == "fpr" && primary) {
            found << QString::fromLatin1(fields.value(9));
            primary = false;
        } else if (fields.value(0) == "ssb") {
            primary = false;
        }
    }
    // A key listed twice counts once, so it does not look like an ambiguous match. First-seen
    // order is kept.
    found.removeDuplicates();
    return found;
}

namespace {

QString signingKeyFingerprint(const AptRepositoryOptions& o) {
    const QStringList found = secretKeyFingerprints(o.gpgHome, o.signingKey);
    // No match and several matches both stop the run. Listing every matching fingerprint lets the
    // user repeat the command with one of them.
    if (found.isEmpty())
        fail(QStringLiteral("No secret key in the keyring matches %1").arg(o.signingKey));
    if (found.size() > 1)
        fail(QStringLiteral("%1 matches %2 secret keys (%3): name one by its fingerprint")
                 .arg(o.signingKey)
                 .arg(found.size())
                 .arg(found.join(QStringLiteral(", "))));
    return found.front();
}
}  // namespace

QString debField(const QString& deb, const QString& field) {
    // Trimming drops the newline dpkg-deb prints after the value.
    return QString::fromUtf8(
               runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, field}))
        .trimmed();
}

QString writeAptRepository(const AptRepositoryOptions& o) {
    // The checks run before anything touches the disk: packages, suite name, key, URL, then the
    // key lookup.
    if (o.packages.isEmpty())
        fail(QStringLiteral("No package given"));
    if (!plainName(o.suite))
        fail(QStringLiteral("The suite must be a plain name such as stable"));
    if (o.signingKey.isEmpty())
        fail(QStringLiteral("The repository needs --key, the gpg key that signs it"));
    // The URL goes verbatim into the sources entry's URIs line, so whitespace is refused. An empty
    // URL skips both this check and the entry.
    if (!o.url.isEmpty() &&
        !QRegularExpression(QStringLiteral("^https?://[^\\s]+$")).match(o.url).hasMatch())
        fail(QStringLiteral("The URL must be an http:// or https:// address"));
    // Nothing is written before the key is known to be exactly one.
    const QString fingerprint = signingKeyFingerprint(o);
    // Made absolute so that the relative "pool" and dists paths given to apt-ftparchive, which
    // runs with out.path() as its working directory, resolve inside the same folder.
    const QDir out(QFileInfo(o.outDir).absoluteFilePath());
    const QString pool = out.filePath(QStringLiteral("pool/main"));
    if (!QDir().mkpath(pool))
        fail(QStringLiteral("Cannot create %1").arg(pool));

    QSet<QString> architectures;
    for (const QString& deb : o.packages) {
        const QString name = debField(deb, QStringLiteral("Package"));
        const QString version = debField(deb, QStringLiteral("Version"));
        const QString arch = debField(deb, QStringLiteral("Architecture"));
        // Name and architecture must pass plainName. The version may also contain uppercase
        // letters, '~' and the epoch's ':', but never '/', so the pool file name stays inside
        // pool/main.
        if (!plainName(name) || !plainName(arch) ||
            !QRegularExpression(QStringLiteral("^[A-Za-z0-9.+~:-]+$")).match(version).hasMatch())
            fail(QStringLiteral("%1 is not a package this repository can hold").arg(deb));
        // The epoch colon is written as "%3a": package vexo-catalog, version "1:2.0", arch amd64
        // becomes "vexo-catalog_1%3a2.0_amd64.deb". A later package with the same three fields
        // overwrites that pool file.
        QString file = name + u'_' + QString(version).replace(u':', QStringLiteral("%3a")) + u'_' +
                       arch + QStringLiteral(".deb");
        QFile from(deb);
        if (!from.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot read %1: %2").arg(deb, from.errorString()));
        writeFile(QDir(pool).filePath(file), from.readAll());
        // A package of Architecture "all" adds no binary index of its own.
        if (arch != QLatin1String("all"))
            architectures.insert(arch);
    }
    // When every package is "all", an amd64 index is still written so the repository has at least
    // one binary index.
    if (architectures.isEmpty())
        architectures.insert(QStringLiteral("amd64"));
    // Sorting fixes the order of the Architectures field and of the index passes, whatever order
    // the QSet iterates in.
    QStringList archList(architectures.begin(), architectures.end());
    archList.sort();

    // The indexes, one per architecture; paths in them are relative to OUTDIR, as apt asks.
    const QString dist = QStringLiteral("dists/") + o.suite;
    for (const QString& arch : archList) {
        const QString dir = dist + QStringLiteral("/main/binary-") + arch;
        if (!out.mkpath(dir))
            fail(QStringLiteral("Cannot create %1").arg(out.filePath(dir)));
        // apt-ftparchive scans the whole pool, so each index also lists packages left there by
        // earlier runs. Passing the relative "pool" makes the Filename entries read pool/main/….
        const QByteArray packages = runTool(
            QStringLiteral("apt-ftparchive"),
            {QStringLiteral("--arch"), arch, QStringLiteral("packages"), QStringLiteral("pool")},
            out.path());
        writeFile(out.filePath(dir + QStringLiteral("/Packages")), packages);
        writeFile(out.filePath(dir + QStringLiteral("/Packages.gz")), gzipBytes(packages));
    }
    // The Release file's own fields; apt-ftparchive adds the dates and the indexes' hashes.
    auto field = [](const char* name, const QString& value) {
        // Each Release field is passed as an "-o APT::FTPArchive::Release::Name=value" option to
        // apt-ftparchive.
        return QStringList{QStringLiteral("-o"), QStringLiteral("APT::FTPArchive::Release::") +
                                                     QString::fromLatin1(name) + u'=' + value};
    };
    // Suite and Codename both carry the suite name. Architectures is the sorted list joined by
    // spaces, for example "amd64 arm64".
    QStringList release = field("Origin", QStringLiteral("Vexo")) +
                          field("Label", QStringLiteral("Vexo")) + field("Suite", o.suite) +
                          field("Codename", o.suite) + field("Architectures", archList.join(u' ')) +
                          field("Components", QStringLiteral("main")) +
                          field("Description", QStringLiteral("Vexo catalogue"));
    // Run after every index is written, so the hashes that "release dists/<suite>" computes cover
    // the current Packages files.
    release << QStringLiteral("release") << dist;
    const QString releaseFile = out.filePath(dist + QStringLiteral("/Release"));
    writeFile(releaseFile, runTool(QStringLiteral("apt-ftparchive"), release, out.path()));

    const QStringList gpg = gpgArguments(o.gpgHome);
    // The fingerprint and nothing else: a user id or short id can match a second key that
    // someone slipped into the keyring.
    const QStringList signer = gpg + QStringList{QStringLiteral("--local-user"), fingerprint};
    const QString inRelease = out.filePath(dist + QStringLiteral("/InRelease"));
    const QString detached = out.filePath(dist + QStringLiteral("/Release.gpg"));
    // Leftovers of an interrupted run are removed before gpg writes the new signatures.
    QFile::remove(inRelease + QStringLiteral(".new"));
    QFile::remove(detached + QStringLiteral(".new"));
    // InRelease is the clearsigned Release file and Release.gpg its armored detached signature;
    // both are signed by the fingerprint alone.
    runTool(QStringLiteral("gpg"),
            signer + QStringList{QStringLiteral("--clearsign"), QStringLiteral("--output"),
                                 inRelease + QStringLiteral(".new"), releaseFile});
    runTool(QStringLiteral("gpg"),
            signer + QStringList{QStringLiteral("--armor"), QStringLiteral("--detach-sign"),
                                 QStringLiteral("--output"), detached + QStringLiteral(".new"),
                                 releaseFile});
    // The renames happen only after both gpg runs succeed, so a signing failure keeps the previous
    // signature files. The old file is removed first because QFile::rename does not replace an
    // existing file.
    for (const QString& f : {inRelease, detached}) {
        QFile::remove(f);
        if (!QFile::rename(f + QStringLiteral(".new"), f))
            fail(QStringLiteral("Cannot write %1").arg(f));
    }
    // Only that key, without the signatures others made on it, as a binary keyring for
    // Signed-By.
    const QByteArray key =
        runTool(QStringLiteral("gpg"),
                gpg + QStringList{QStringLiteral("--export"), QStringLiteral("--export-options"),
                                  QStringLiteral("export-minimal"), fingerprint});
    // An empty export would give apt an empty keyring, so it stops the run here, after the
    // signatures are in place.
    if (key.isEmpty())
        fail(QStringLiteral("gpg exported no public key for %1").arg(fingerprint));
    writeFile(out.filePath(QLatin1String(kAptKeyringName)), key);
    // The Signed-By path expects administrators to copy the keyring into /etc/apt/keyrings/ under
    // the same name.
    if (!o.url.isEmpty()) {
        writeFile(out.filePath(QLatin1String(kAptSourcesName)),
                  QStringLiteral("Types: deb\nURIs: %1\nSuites: %2\nComponents: main\n"
                                 "Signed-By: /etc/apt/keyrings/%3\n")
                      .arg(o.url, o.suite, QLatin1String(kAptKeyringName))
                      .toUtf8());
    }
    // Returned so the caller can print the fingerprint that administrators compare against the
    // keyring.
    return fingerprint;
}

}  // namespace vexo::admin
