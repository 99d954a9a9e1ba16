/*
 * Builds an update server's folder from a catalogue file. publish checks every option, opens the
 * catalogue read-only, exports its catalogue and media XML, gzips and optionally enciphers each,
 * and writes each package beside a check answer whose tokens are its signature or SHA-256, its
 * version time and its size. The program check answer then announces a version, with an installer
 * and optionally a system package, or with no download. With a package signing key, every check
 * answer is signed with a publication time and an expiry. Two nginx files close the run: one
 * serves the folder, the other configures a shop's caching proxy.
 */
#include "Publisher.h"

#include <sqlite3.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "AptRepository.h"
#include "core/Error.h"
#include "core/SystemPackage.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "update/CheckAnswer.h"
#include "update/DecodePackage.h"
#include "update/InstallerSignature.h"
#include "update/PackageSignature.h"

namespace vexo::admin {

namespace {

// Helpers here report failures through this, as a vexo::Error with a readable text.
[[noreturn]] void fail(const QString& text) {
    throw vexo::Error(text);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces path only on commit, so a reader of the
    // served folder never sees a half-written file. A short write or a failed commit leaves the
    // old file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        fail(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}

// A package the folder already serves with the same bytes keeps its file and its time: caches
// and mirrors that revalidate by the time then see that nothing changed.
void writeFileIfChanged(const QString& path, const QByteArray& bytes) {
    QFile old(path);
    // Comparing the size first avoids reading a file of another length. An unreadable or missing
    // file falls through to the write.
    if (old.open(QIODevice::ReadOnly) && old.size() == bytes.size() && old.readAll() == bytes)
        return;
    // Closed before the write so the old handle is not held while QSaveFile replaces the file.
    old.close();
    writeFile(path, bytes);
}

QByteArray sha256Hex(const QByteArray& bytes) {
    // 64 lowercase hex digits, used as token 1 of a check answer when no package signing key is
    // given.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The values end up inside an nginx configuration: nothing that could change its meaning.
bool safeForNginx(const QString& s) {
    // Spaces and other printable characters pass; the generated configuration puts such paths
    // inside double quotes.
    for (const QChar c : s)
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'\'' || c == u';' || c == u'{' ||
            c == u'}' || c.unicode() < 0x20 || c == u'#')
            return false;
    return true;
}

// The version time a signed package keeps when the folder already serves the same bytes: its
// signature then stays what the programs recorded, and nobody downloads it again. Only a time
// that the served token 1 verifies for under this very key is kept: whoever can write the
// folder could otherwise have the maker sign a time of their choosing (2147483647, after which
// every program would refuse every later catalogue as older).
qint64 keptVersionTime(const QDir& out, const QString& name, const QString& checkName,
                       update::PackageKind kind, const QByteArray& package, qint64 versionTime,
                       const QByteArray& signingKeyPem) {
    // Both the served package and its check answer must be readable, and the package must match
    // byte for byte; otherwise the new versionTime is used.
    QFile old(out.filePath(name)), check(out.filePath(checkName));
    if (!old.open(QIODevice::ReadOnly) || old.size() != package.size() ||
        old.readAll() != package || !check.open(QIODevice::ReadOnly))
        return versionTime;
    // Token 0 is taken as the signature and token 1 as the time. Fewer than three tokens, a
    // non-number or a negative time keep the new versionTime.
    const QList<QByteArray> tokens = check.read(4096).split(' ');
    bool ok = false;
    // QByteArray::toInt fails on anything outside int, so a kept time never exceeds
    // kMaxVersionTime.
    const int kept = tokens.value(1).toInt(&ok);
    if (!ok || kept < 0 || tokens.size() < 3)
        return versionTime;
    // The stored signature is checked against the public key derived from this signing key, so a
    // time signed under another key is not kept.
    const QString publicHex = update::installerPublicKeyOf(signingKeyPem);
    const update::PackageVerdict verdict = update::verifyPackage(
        kind, QString::fromLatin1(tokens[0]), kept, package.size(), package, publicHex);
    // Example: served bytes that match, with token 1 of 1700000000 verifying, give 1700000000 even
    // when publish was given 1800000000. Any other verdict gives 1800000000.
    return verdict == update::PackageVerdict::Verified ? kept : versionTime;
}

}  // namespace

QByteArray gzipBytes(const QByteArray& data) {
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream zs{};
    // 15 + 16: a gzip wrapper with header and CRC-32/ISIZE trailer.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        fail(QStringLiteral("deflateInit2 failed"));
    QByteArray out;
    // deflateBound gives the worst-case output for this input, so a single deflate call with
    // Z_FINISH can hold everything. The 32 bytes are further headroom.
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    // zlib takes a non-const pointer but only reads the input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // Taken before deflateEnd, which frees the stream state.
    const qsizetype written = out.size() - zs.avail_out;
    deflateEnd(&zs);
    // Any other code means the whole input did not become one finished gzip member in this single
    // call.
    if (rc != Z_STREAM_END)
        fail(QStringLiteral("deflate failed"));
    // Shrinks the worst-case buffer to the compressed length.
    out.resize(written);
    return out;
}

QByteArray makePackage(const QByteArray& xml, bool encrypt, const QByteArray& key,
                       const QByteArray& iv) {
    // Compression comes before encipherment, because enciphered bytes no longer compress.
    QByteArray package = gzipBytes(xml);
    if (encrypt) {
        try {
            // Enciphers in place. A DataError about the key or IV length becomes an error naming
            // the allowed lengths.
            update::encipherPackage(package, key, iv);
        } catch (const update::DataError&) {
            fail(QStringLiteral("The package key must be 1 to 56 bytes and the IV 8 bytes"));
        }
    }
    return package;
}

void openCatalogueFile(db::Conn& conn, const QString& path, const QByteArray& password,
                       bool readOnly) {
    // A missing path fails here, before any connection is opened.
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("No catalogue file %1").arg(path));
    conn.setDatabase(path);
    conn.setReadOnly(readOnly);
    conn.connect();
    // Reading sqlite_master makes SQLite read the file header, which is where a file it cannot
    // read as a plain database yields SQLITE_NOTADB.
    auto probe = [&conn]() {
        return sqlite3_exec(conn.handle(), "select count(*) from sqlite_master", nullptr, nullptr,
                            nullptr);
    };
    int rc = probe();
    // On SQLITE_NOTADB the connection is reopened with the encrypted property and the password as
    // key, then probed again. Any other error, or a second failure, ends in one message covering
    // both a foreign file and a wrong password.
    if (rc == SQLITE_NOTADB) {
        conn.reconnect();
        conn.properties().append(QStringLiteral("encrypted=true"));
        conn.key(password);
        rc = probe();
    }
    if (rc != SQLITE_OK)
        fail(QStringLiteral("Cannot read %1: not a catalogue file or wrong password").arg(path));
    // Set only after the probe has shown the file can be read.
    conn.setCacheSizeKiB(db::kCatalogueCacheKiB);
}

QString nginxConfig(const QString& absOutDir, const QString& location, bool catalogueEncrypted,
                    bool mediaEncrypted) {
    QString dir = absOutDir;
    // alias replaces the location prefix with the folder, so the folder needs the trailing slash
    // that location also has: /srv/site becomes /srv/site/.
    if (!dir.endsWith(u'/'))
        dir += u'/';
    QString s = QStringLiteral(
                    "# Serves the Vexo update folder; include it inside a server block.\n"
                    "# Check responses are plain text; an enciphered package's check carries "
                    "Data-state.\n"
                    "location %1 {\n"
                    "    alias \"%2\";\n"
                    "    types { }\n"
                    "    default_type application/octet-stream;\n"
                    "}\n")
                    .arg(location, dir);
    // Each check answer gets an exact-match location, which nginx prefers over the prefix location
    // above. The empty types block drops the extension map, so the .php names are served as
    // text/plain files while packages stay application/octet-stream.
    auto check = [&](const char* name, bool encrypted) {
        s += QStringLiteral(
                 "location = %1%2 {\n    alias \"%3%2\";\n    types { }\n"
                 "    default_type text/plain;\n")
                 .arg(location, QString::fromLatin1(name), dir);
        // The Data-state header is added only for an enciphered package's answer. "always" makes
        // nginx send it with every status.
        if (encrypted)
            s += QStringLiteral("    add_header Data-state encrypted always;\n");
        s += QStringLiteral("}\n");
    };
    check("vexodb_check_v2.php", catalogueEncrypted);
    check("vexodb_media_check_v2.php", mediaEncrypted);
    // Every site answers the program check: the programs ask it first.
    check("vexoapp_check.php", false);
    return s;
}

QString shopCacheConfig(const QString& siteUrl, const QString& location, const QString& listen,
                        const QString& cacheDir) {
    // %1 is the site URL for proxy_pass, %2 the location, %3 the cache folder and %4 the listen
    // value. publish checks each against patterns that exclude quotes, semicolons and braces.
    // proxy_cache_key $uri leaves out the query string, so all requests for one file share one
    // cached copy.
    return QStringLiteral(
               "# A shop's cache of the Vexo update site, for nginx's conf.d (the http block).\n"
               "# The shop's computers take http://THIS-SERVER:PORT%2 as UpdateBaseUrl; each\n"
               "# package then comes from the maker once per shop. The random number after \"?\"\n"
               "# in every request is left out of the cache key. A package is kept until it\n"
               "# changes: after a second it is revalidated against the maker, which answers\n"
               "# \"not modified\" without the package. Check answers are kept for a second as\n"
               "# well (never more than a minute): a new release reaches the shop at once.\n"
               "# With the maker away, the last copies are served; the programs refuse check\n"
               "# answers past their signed expiry, so nothing goes stale unseen.\n"
               "proxy_cache_path \"%3\" levels=1:2 keys_zone=vexo_catalog:10m max_size=10g\n"
               "                 inactive=365d use_temp_path=off;\n"
               "server {\n"
               "    listen %4;\n"
               "    location %2 {\n"
               "        proxy_pass %1;\n"
               "        proxy_http_version 1.1;\n"
               "        proxy_set_header Connection \"\";\n"
               "        proxy_cache vexo_catalog;\n"
               "        proxy_cache_key $uri;\n"
               "        proxy_cache_valid 200 1s;\n"
               "        proxy_cache_revalidate on;\n"
               "        proxy_cache_lock on;\n"
               "        proxy_cache_lock_timeout 10m;\n"
               "        proxy_cache_use_stale error timeout updating http_500 http_502 "
               "http_503 http_504;\n"
               "        proxy_ignore_headers Cache-Control Expires Set-Cookie;\n"
               "        proxy_read_timeout 10m;\n"
               "        add_header X-Vexo-Cache $upstream_cache_status always;\n"
               "    }\n"
               "}\n")
        .arg(siteUrl, location, cacheDir, listen);
}

void publish(const PublishOptions& o) {
    // Four dot-separated decimal numbers, such as 2.4.0.17.
    static const QRegularExpression kVersion(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
    // A path that starts and ends in / and is made of unreserved URL characters, such as /, /ctlg/
    // or /a/b/. It is written unquoted into both nginx files.
    static const QRegularExpression kLocation(QStringLiteral("^/([A-Za-z0-9._~-]+/)*$"));
    // The programs read the version time as a 32-bit number: a larger one would be refused by
    // all of them, for good.
    if (o.versionTime < 0 || o.versionTime > kMaxVersionTime)
        fail(QStringLiteral("The version time must be from 0 to %1").arg(kMaxVersionTime));
    if (!kLocation.match(o.location).hasMatch())
        fail(QStringLiteral("The location must be a URL path such as /ctlg/"));
    if (o.validDays < 1 || o.validDays > kMaxValidDays)
        fail(QStringLiteral("The validity must be from 1 to %1 days").arg(kMaxValidDays));
    static const QRegularExpression kSiteUrl(
        QStringLiteral("^https?://[A-Za-z0-9.:\\[\\]-]+(/[A-Za-z0-9._~-]+)*/$"));
    // A port or address:port without blanks, such as 8080 or [::]:8080, so no further listen
    // parameters can follow.
    static const QRegularExpression kListen(QStringLiteral("^[A-Za-z0-9.:\\[\\]]+$"));
    if (!kSiteUrl.match(o.siteUrl).hasMatch())
        fail(QStringLiteral("The site URL must be an http(s) address ending in /"));
    if (!kListen.match(o.shopListen).hasMatch() || !safeForNginx(o.shopCacheDir) ||
        !QDir::isAbsolutePath(o.shopCacheDir))
        fail(QStringLiteral("The shop server's port and cache folder must be plain values"));
    const bool withInstaller = !o.installer.isEmpty();
    // The program check announces the given version, or this tool's own (the program's).
    const QString version = o.version.isEmpty() ? QStringLiteral(VEXO_VERSION) : o.version;
    if (!kVersion.match(version).hasMatch())
        fail(QStringLiteral("The version must have the form X.Y.Z.W"));
    QByteArray installer;
    if (withInstaller) {
        if (o.signingKeyPem.isEmpty())
            fail(QStringLiteral("An installer needs --signing-key"));
        // Nothing else of the site may be overwritten by it.
        static const QStringList kSiteFiles = {
            QStringLiteral("vexodb_v2.gzc"),        QStringLiteral("vexodb_media_v2.gzc"),
            QStringLiteral("vexodb_check_v2.php"),  QStringLiteral("vexodb_media_check_v2.php"),
            QStringLiteral("vexoapp_check.php"),    QStringLiteral("nginx-vexo.conf"),
            QStringLiteral("nginx-vexo-shop.conf"), QString::fromLatin1(kSystemPackageFileName)};
        // Nor may it take a name the program keeps for its own files: the program would not
        // download it under that name.
        if (!settings::Distribution::isUsableInstallerFileName(o.installerName) ||
            kSiteFiles.contains(o.installerName))
            fail(QStringLiteral("The installer's name must be a plain file name of its own"));
        // The whole installer is read into memory, because it is both signed and written out
        // below.
        QFile f(o.installer);
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot read %1: %2").arg(o.installer, f.errorString()));
        installer = f.readAll();
    }
    QByteArray package;
    if (!o.package.isEmpty()) {
        // A system package is announced only through the installer's check answer, so it cannot
        // stand alone.
        if (!withInstaller)
            fail(
                QStringLiteral("A system package is offered beside an installer: --package "
                               "needs --installer"));
        // Programs compare the announced version: the package must be exactly that version.
        const QString name = debField(o.package, QStringLiteral("Package"));
        const QString version = debField(o.package, QStringLiteral("Version"));
        if (name != QLatin1String(kSystemPackageName))
            fail(QStringLiteral("%1 is the package %2, not %3")
                     .arg(o.package, name, QLatin1String(kSystemPackageName)));
        if (version.section(u'-', 0, 0) != o.version)
            fail(QStringLiteral("%1 is version %2, not %3").arg(o.package, version, o.version));
        QFile f(o.package);
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot read %1: %2").arg(o.package, f.errorString()));
        package = f.readAll();
    }
    // An empty PackagePublicKey list accepts any key. Otherwise the key's public part must be one
    // of them, compared as hex without regard to case.
    if (!o.packageSigningKeyPem.isEmpty()) {
        // A key the distribution's programs do not know would make them refuse every package.
        const QString publicHex = update::installerPublicKeyOf(o.packageSigningKeyPem);
        const QStringList known = update::packagePublicKeys(o.packagePublicKey);
        if (!known.isEmpty() && !known.contains(publicHex, Qt::CaseInsensitive))
            fail(QStringLiteral("The package signing key's public key %1 is not among the "
                                "PackagePublicKey of distribution.ini: its programs would refuse "
                                "the packages")
                     .arg(publicHex));
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(o.outDir))
        fail(QStringLiteral("Cannot create %1").arg(o.outDir));
    // Made absolute because the path goes into nginx's alias.
    const QString absOut = QFileInfo(o.outDir).absoluteFilePath();
    if (!safeForNginx(absOut))
        fail(QStringLiteral("The output folder's path holds characters nginx would misread"));
    const QDir out(absOut);

    // Opened read-only and closed once both documents are packed, before any file of the folder is
    // written.
    db::Conn conn;
    openCatalogueFile(conn, o.database, o.password, true);
    // Both packages share the same key and IV.
    const QByteArray catalogue = makePackage(exportCatalogueXml(conn), o.encrypt, o.key, o.iv);
    const QByteArray media = makePackage(exportMediaXml(conn), o.encrypt, o.key, o.iv);
    conn.disconnect();

    const QByteArray ts = QByteArray::number(o.versionTime);
    // With the package key every check answer carries its publication and expiry, signed.
    const qint64 now = o.now > 0 ? o.now : QDateTime::currentSecsSinceEpoch();
    // Without the package signing key the body is written as it is. With it, signCheckAnswer adds
    // publication time now and expiry now plus validDays days; 30 days adds 2592000 seconds.
    auto answer = [&](const QString& name, const QByteArray& body) {
        if (o.packageSigningKeyPem.isEmpty())
            return body;
        return update::signCheckAnswer(name, body, now, now + qint64(o.validDays) * 86400,
                                       o.packageSigningKeyPem);
    };
    // Token 1 is the maker's signature when a key is given, the bare SHA-256 otherwise.
    auto publishPackage = [&](update::PackageKind kind, const QString& name,
                              const QString& checkName, const QByteArray& package) {
        // Unsigned, the answer becomes the hash, the time and, below, the size, such as "<64 hex>
        // 1700000000 52341".
        QByteArray check = sha256Hex(package) + ' ' + ts;
        if (!o.packageSigningKeyPem.isEmpty()) {
            const qint64 time = keptVersionTime(out, name, checkName, kind, package, o.versionTime,
                                                o.packageSigningKeyPem);
            check = update::signPackage(kind, time, package, o.packageSigningKeyPem).toLatin1() +
                    ' ' + QByteArray::number(time);
        }
        // The package is written before its check answer, so a new answer never names bytes the
        // folder does not yet serve. The answer is always rewritten, since a signed one carries a
        // new publication time.
        writeFileIfChanged(out.filePath(name), package);
        writeFile(out.filePath(checkName),
                  answer(checkName, check + ' ' + QByteArray::number(package.size())));
    };
    publishPackage(update::PackageKind::Catalogue, QStringLiteral("vexodb_v2.gzc"),
                   QStringLiteral("vexodb_check_v2.php"), catalogue);
    publishPackage(update::PackageKind::Media, QStringLiteral("vexodb_media_v2.gzc"),
                   QStringLiteral("vexodb_media_check_v2.php"), media);
    if (!withInstaller) {
        // No download: "-" for its signature and 0 for its size. A program of this version or
        // newer needs nothing; an older one says that the version is not out for download yet.
        QFile::remove(out.filePath(QLatin1String(kSystemPackageFileName)));
        // Four tokens: "-", the version time, 0 and the version.
        writeFile(
            out.filePath(QStringLiteral("vexoapp_check.php")),
            answer(QStringLiteral("vexoapp_check.php"), "- " + ts + " 0 " + version.toLatin1()));
    } else {
        // The signature covers both the installer bytes and the version it is announced as.
        const QString sig = update::signInstallerRelease(installer, o.version, o.signingKeyPem);
        writeFile(out.filePath(o.installerName), installer);
        // Tokens: the signature, the version time, the installer's size and the version.
        QByteArray check = sig.toLatin1() + ' ' + ts + ' ' + QByteArray::number(installer.size()) +
                           ' ' + o.version.toLatin1();
        // Tokens 5 and 6, which programs other than packaged ones ignore: the package's
        // signature (over the same version) and its size.
        if (!package.isEmpty()) {
            // Tokens 5 and 6 are added only with a package, so without one the answer keeps four
            // tokens.
            writeFile(out.filePath(QLatin1String(kSystemPackageFileName)), package);
            check +=
                ' ' +
                update::signSystemPackageRelease(package, o.version, o.signingKeyPem).toLatin1() +
                ' ' + QByteArray::number(package.size());
        } else {
            QFile::remove(out.filePath(QLatin1String(kSystemPackageFileName)));
        }
        writeFile(out.filePath(QStringLiteral("vexoapp_check.php")),
                  answer(QStringLiteral("vexoapp_check.php"), check));
    }
    // publish enciphers both packages or neither, so the same option sets both flags.
    writeFile(out.filePath(QStringLiteral("nginx-vexo.conf")),
              nginxConfig(absOut, o.location, o.encrypt, o.encrypt).toUtf8());
    writeFile(out.filePath(QStringLiteral("nginx-vexo-shop.conf")),
              shopCacheConfig(o.siteUrl, o.location, o.shopListen, o.shopCacheDir).toUtf8());
}

}  // namespace vexo::admin
