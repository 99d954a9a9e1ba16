/*
 * Implements the vexo-admin command line. A static table gives each command its positional names,
 * flags, valued options and help text. parseArgs checks the arguments against one table entry,
 * runCommand dispatches by name to one run function and turns the errors it expects into messages
 * and exit codes, and runAdmin wraps the whole run, catching anything else and checking that
 * standard output was written. The run functions read distribution.ini through distributionFor for
 * keys and passwords, then call the catalogue, import, publish, verify and mirror code. Exit codes
 * follow the printed overview: 0 success, 1 failure, 2 usage error, except that lookup and verify
 * use 1 as an answer, so their errors become 2.
 */
#include "Commands.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

#include "AptRepository.h"
#include "ConsoleHost.h"
#include "Lookup.h"
#include "Mirror.h"
#include "Publisher.h"
#include "Verify.h"
#include "catalogue/Catalogue.h"
#include "core/Error.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/SqlError.h"
#include "import/ImportHost.h"
#include "settings/Distribution.h"
#include "update/DecodePackage.h"
#include "update/InstallerSignature.h"

namespace vexo::admin {

namespace {

// Thrown for a wrong invocation. runCommand prints its text with the command's usage line and
// exits with the usage code, whatever the command.
struct Usage {
    QString error;
};

// One table entry. Its name selects the branch in runCommand and prefixes every message about the
// command.
struct Command {
    const char* name;
    QStringList positional;  // names shown in the usage line
    QStringList flags;       // options without a value
    QStringList valued;      // options with a value
    const char* help;
};

// Built once, on the first call, as a function-local static. commandNamed hands out pointers into
// this list, and these stay valid until the program ends. The order here is the order of the
// overview.
const QList<Command>& commands() {
    static const QList<Command> list = {
        {"decode",
         {QStringLiteral("PACKAGE")},
         {QStringLiteral("--encrypted")},
         {QStringLiteral("-o"), QStringLiteral("--distribution")},
         "Deciphers (with --encrypted) and gunzips a package into its XML document.\n"
         "  -o FILE             where the document goes (required)\n"
         "  --encrypted         the package is enciphered (its check said Data-state: encrypted)\n"
         "  --distribution DIR  folder of the distribution.ini with PackageKey/PackageIV\n"
         "                      (default: the package's folder; built-in defaults without one)\n"},
        {"import-media",
         {QStringLiteral("DB"), QStringLiteral("PACKAGE")},
         {QStringLiteral("--encrypted")},
         {QStringLiteral("--distribution")},
         "Decodes a media package and replaces the pictures of the catalogue file DB with it,\n"
         "in one transaction, exactly as an update run does. Ctrl+C rolls it back.\n"
         "  --encrypted         the package is enciphered\n"
         "  --distribution DIR  folder of the distribution.ini with the package key and the\n"
         "                      database password (default: the folder of DB)\n"},
        {"import-catalogue",
         {QStringLiteral("DB"), QStringLiteral("PACKAGE")},
         {QStringLiteral("--encrypted")},
         {QStringLiteral("--distribution")},
         "Decodes a catalogue package and replaces the tables it carries in the catalogue file\n"
         "DB, keeping the snapshot of the previous products, in one transaction, exactly as an\n"
         "update run does. Ctrl+C rolls it back.\n"
         "  --encrypted         the package is enciphered\n"
         "  --distribution DIR  as for import-media\n"},
        {"publish",
         {QStringLiteral("DB"), QStringLiteral("OUTDIR")},
         {QStringLiteral("--encrypt")},
         {QStringLiteral("--installer"), QStringLiteral("--version"),
          QStringLiteral("--signing-key"), QStringLiteral("--package"),
          QStringLiteral("--package-signing-key"), QStringLiteral("--time"),
          QStringLiteral("--location"), QStringLiteral("--distribution"),
          QStringLiteral("--valid-days"), QStringLiteral("--site-url"),
          QStringLiteral("--shop-listen"), QStringLiteral("--shop-cache")},
         "Writes the update server's folder from the catalogue file DB:\n"
         "  vexodb_v2.gzc, vexodb_media_v2.gzc          the packages (gzip, enciphered with\n"
         "                                              --encrypt)\n"
         "  vexodb_check_v2.php, vexodb_media_check_v2.php\n"
         "                                              \"SHA256HEX TIME SIZE\", or with\n"
         "                                              --package-signing-key\n"
         "                                              \"ED25519SIGHEX TIME SIZE\"\n"
         "  vexoapp_check.php                           the program check, which every program\n"
         "                                              asks first: \"- TIME 0 VERSION\" (no\n"
         "                                              download), with --installer\n"
         "                                              \"ED25519SIGHEX TIME SIZE VERSION\"\n"
         "  the installer                               with --installer: under\n"
         "                                              InstallerFileName of distribution.ini\n"
         "                                              (vexosetup_nodb.exe)\n"
         "  vexo-catalog.deb                            with --package: the system's package;\n"
         "                                              the check answer then goes on with\n"
         "                                              \"ED25519SIGHEX SIZE\" of the package,\n"
         "                                              which only packaged programs read\n"
         "  nginx-vexo.conf                             location blocks serving the folder, the\n"
         "                                              checks as text/plain with Data-state\n"
         "  nginx-vexo-shop.conf                        a shop's caching server (for its\n"
         "                                              nginx's conf.d): each package comes\n"
         "                                              from the maker once per shop\n"
         "With --package-signing-key every check answer ends with a token\n"
         "\"valid:PUBLISHED:EXPIRES:SIGNATURE\" that programs with the key require: an answer\n"
         "past its expiry is refused, so publish again before it runs out.\n"
         "Text the format cannot carry as NULL is written as \"\", NULL numbers as 0.\n"
         "  --encrypt              encipher both packages with PackageKey/PackageIV\n"
         "  --installer FILE       the installer to offer; needs --version and --signing-key\n"
         "  --version X.Y.Z.W      the program version the program check announces, the\n"
         "                         installer's with --installer (default: this tool's own;\n"
         "                         without --installer the check offers no download)\n"
         "  --signing-key FILE     the PEM private key from keygen that signs the installer\n"
         "                         (and the package)\n"
         "  --package DEB          the Debian package of the same version, which programs\n"
         "                         installed from the package download and hand to the\n"
         "                         system's package installer; needs --installer\n"
         "  --package-signing-key FILE\n"
         "                         the PEM private key from keygen that signs the packages\n"
         "                         (their kind, version time, size and SHA-256); its public\n"
         "                         key must be among PackagePublicKey of distribution.ini\n"
         "                         when that names any; a package OUTDIR already serves\n"
         "                         unchanged keeps its version time\n"
         "  --time SECONDS         version time in Unix seconds (default: now)\n"
         "  --location PATH        URL path of the folder in nginx-vexo.conf (default /ctlg/)\n"
         "  --valid-days N         how long the signed check answers hold (default 30)\n"
         "  --site-url URL         the folder's public address, which shop caches fetch from\n"
         "                         (default http://updates.example/ctlg/)\n"
         "  --shop-listen PORT     where a shop's cache listens (default 8080)\n"
         "  --shop-cache DIR       where a shop's cache keeps the packages\n"
         "                         (default /var/cache/nginx/vexo-catalog)\n"
         "  --distribution DIR     folder of the distribution.ini (default: the folder of DB)\n"},
        {"lookup",
         {QStringLiteral("DB")},
         {QStringLiteral("--json")},
         {QStringLiteral("--code"), QStringLiteral("--cross"), QStringLiteral("--vehicle"),
          QStringLiteral("--product"), QStringLiteral("--words"), QStringLiteral("--list"),
          QStringLiteral("--distribution")},
         "Answers one question from the catalogue file DB, as the program's pages do (it opens\n"
         "an encrypted catalogue with the distribution's database password). Exactly one of:\n"
         "  --code TEXT              the brand's codes that contain TEXT (\"%\" and \"_\" are\n"
         "                           wildcards, as in the program)\n"
         "  --cross TEXT             the brand's products that replace another maker's code\n"
         "                           TEXT; without one, the brand's own codes that contain it\n"
         "  --vehicle MAKE[/MODEL[/VOLUME]]\n"
         "                           the configurations of a make, a model or an engine volume\n"
         "                           (names as the lists show them, letter case aside)\n"
         "  --product ID             a product's details and every configuration it fits\n"
         "  --words TEXT             the products whose description, contents, size or group\n"
         "                           names hold words starting with each word of TEXT, in\n"
         "                           any order, letter case and \"ё\"/\"е\" aside; those with\n"
         "                           every word in the description first\n"
         "  --list FILE              the customer's list the program keeps (the user's\n"
         "                           ~/.config/VexoCatalog/customer-list.json): each line's\n"
         "                           code, quantity and note, with the product's id,\n"
         "                           description and group as this catalogue has them now\n"
         "  --json                   the answer as JSON (shape in the README) instead of\n"
         "                           lines of tab-separated fields, in which a tab, CR, LF\n"
         "                           and backslash are written as \\t, \\r, \\n and \\\\,\n"
         "                           and other control characters, U+2028, U+2029 and\n"
         "                           the bidirectional controls as \\uXXXX\n"
         "  --distribution DIR       folder of the distribution.ini (default: the folder of DB)\n"
         "Exit codes: 0 something was found, 1 nothing was, 2 an error (an output that cannot\n"
         "be written is one).\n"},
        {"mirror",
         {QStringLiteral("SITE"), QStringLiteral("DIR")},
         {},
         {QStringLiteral("--distribution")},
         "Copies the update site SITE (its http(s):// address, a folder, or a file:/// URL)\n"
         "into the folder DIR, which programs then take as their UpdateBaseUrl\n"
         "(file:///…/DIR/: a USB stick, a network share) or a web server serves. Every check\n"
         "answer must be signed and current, every package must verify under PackagePublicKey,\n"
         "the installer and the system package under InstallerPublicKey; only then does DIR\n"
         "change, all at once. Run it again to bring the copy up to date: a package DIR holds\n"
         "unchanged is not fetched again. One line per file: copied or unchanged.\n"
         "  --distribution DIR   folder of the distribution.ini with the keys and the\n"
         "                       installer's name (default: the keys built into this tool)\n"
         "Exit codes: 0 copied, 1 refused or failed (DIR is as it was), 2 usage error.\n"},
        {"keygen",
         {QStringLiteral("PRIVATE_KEY_FILE"), QStringLiteral("PUBLIC_KEY_FILE")},
         {},
         {},
         "Makes an Ed25519 key pair for signing installers or packages (make one pair for\n"
         "each). The private key is written as a PKCS#8 PEM file with mode 0600; the public key\n"
         "file holds 64 hex digits, the value of InstallerPublicKey or PackagePublicKey in\n"
         "distribution.ini. Existing files are never overwritten.\n"},
        {"apt-repository",
         {QStringLiteral("OUTDIR"), QStringLiteral("DEB...")},
         {},
         {QStringLiteral("--key"), QStringLiteral("--gpg-home"), QStringLiteral("--suite"),
          QStringLiteral("--url")},
         "Writes (or adds to) a signed APT repository in OUTDIR holding the Debian packages\n"
         "DEB..., with Debian's own tools (apt-ftparchive from apt-utils, gpg):\n"
         "  pool/main/NAME_VERSION_ARCH.deb             the packages\n"
         "  dists/SUITE/main/binary-ARCH/Packages(.gz)  the indexes\n"
         "  dists/SUITE/Release, InRelease, Release.gpg the signed Release file\n"
         "  vexo-catalog-archive-keyring.gpg            the public key, for Signed-By\n"
         "  vexo-catalog.sources                        with --url: the sources entry that\n"
         "                                              administrators copy to\n"
         "                                              /etc/apt/sources.list.d/\n"
         "Serve OUTDIR over HTTP (for example as the apt/ folder of the update site).\n"
         "  --key ID          the gpg key that signs the repository (required): it must\n"
         "                    match exactly one secret key, which alone is exported; its\n"
         "                    fingerprint is printed\n"
         "  --gpg-home DIR    gpg's home folder with that key (default: gpg's own)\n"
         "  --suite NAME      the suite (default stable)\n"
         "  --url URL         the address OUTDIR is served at\n"},
        {"verify",
         {QStringLiteral("SITE")},
         {},
         {QStringLiteral("--distribution"), QStringLiteral("--public-key")},
         "Checks each package of a published update folder (as publish writes it, or a\n"
         "mirror's copy) against its check answer, as the program does before it takes it:\n"
         "the size, and the signature over the kind, version time, size and SHA-256, after\n"
         "the check answer's own signature and expiry (printed: publish again before it).\n"
         "One line per package and one for the program check. Exactly one of:\n"
         "  --distribution DIR   folder of the distribution.ini whose PackagePublicKey counts\n"
         "  --public-key FILE    the public key file from keygen (64 hex digits)\n"
         "Exit codes: 0 every package verifies, 1 one does not (named, with the reason),\n"
         "2 an error.\n"},
    };
    return list;
}

// For mirror this gives "vexo-admin mirror SITE DIR [--distribution VALUE]".
QString usageLine(const Command& c) {
    QString s = QStringLiteral("vexo-admin ") + QString::fromLatin1(c.name);
    for (const QString& p : c.positional)
        s += u' ' + p;
    for (const QString& f : c.flags)
        s += QStringLiteral(" [") + f + u']';
    for (const QString& v : c.valued)
        s += QStringLiteral(" [") + v + QStringLiteral(" VALUE]");
    return s;
}

// A repeated valued option keeps its last value, because insert replaces. value returns "" for an
// absent option, so callers that must tell absent from empty test values.contains instead.
struct Args {
    QStringList positional;
    QSet<QString> flags;
    QHash<QString, QString> values;
    QString value(const QString& name) const { return values.value(name); }
};

// Options may stand anywhere among the positional arguments. An option's value is taken as is,
// even when it starts with '-'. Options belonging to another command are reported as unknown.
Args parseArgs(const Command& c, const QStringList& args) {
    Args a;
    for (int i = 0; i < args.size(); ++i) {
        const QString& s = args[i];
        if (c.flags.contains(s)) {
            a.flags.insert(s);
        } else if (c.valued.contains(s)) {
            // A valued option given as the last argument has nothing to take, which is a usage
            // error.
            if (i + 1 >= args.size())
                throw Usage{s + QStringLiteral(" needs a value")};
            a.values.insert(s, args[++i]);
        } else if (s.startsWith(u'-') && s.size() > 1) {
            throw Usage{QStringLiteral("unknown option ") + s};
        } else {
            a.positional.append(s);
        }
    }
    // A last name ending in "..." takes one or more.
    const bool repeated =
        !c.positional.isEmpty() && c.positional.last().endsWith(QLatin1String("..."));
    // A last positional name ending in "..." accepts extra arguments. apt-repository ("OUTDIR
    // DEB...") needs at least 2, so "out a.deb b.deb" passes; every other command needs exactly as
    // many as it names.
    if (repeated ? a.positional.size() < c.positional.size()
                 : a.positional.size() != c.positional.size())
        throw Usage{QStringLiteral("expected %1").arg(c.positional.join(u' '))};
    return a;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // The whole file is read into memory; a file that cannot be opened throws vexo::Error with its
    // path.
    if (!f.open(QIODevice::ReadOnly))
        throw vexo::Error(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

settings::Distribution distributionFor(const Args& a, const QString& beside) {
    // A given --distribution is used even when its value is empty. Otherwise the folder of the
    // given file is used, resolved against the working directory when the path is relative.
    const QString dir = a.values.contains(QStringLiteral("--distribution"))
                            ? a.value(QStringLiteral("--distribution"))
                            : QFileInfo(beside).absolutePath();
    return settings::Distribution::load(dir);
}

QByteArray decodeFile(const QString& path, bool encrypted, const settings::Distribution& d) {
    QByteArray body = readFile(path);
    QByteArray xml;
    // Decoding fills xml. runCommand reports update::DataError as a package that does not decode.
    update::decodePackage(body, encrypted, xml, d.packageKey, d.packageIV);
    return xml;
}

int runDecode(const Args& a, QTextStream& out) {
    const QString target = a.value(QStringLiteral("-o"));
    // The output option is checked before the package is read, so a missing -o costs no decoding.
    if (target.isEmpty())
        throw Usage{QStringLiteral("-o OUT.xml is required")};
    const QString package = a.positional[0];
    const QByteArray xml = decodeFile(package, a.flags.contains(QStringLiteral("--encrypted")),
                                      distributionFor(a, package));
    QFile f(target);
    // Truncate ensures a shorter document leaves no tail of an earlier, longer file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(xml) != xml.size())
        throw vexo::Error(QStringLiteral("Cannot write %1: %2").arg(target, f.errorString()));
    out << "decoded " << xml.size() << " bytes into " << target << '\n';
    return kOk;
}

int runImport(const Args& a, bool media, QTextStream& out, QTextStream& err) {
    const QString dbPath = a.positional[0];
    // The distribution comes from the folder of DB, not of the package, because it must also hold
    // the database password.
    const settings::Distribution d = distributionFor(a, dbPath);
    // The package is fully decoded before the catalogue file is opened, so a package that fails to
    // decode never touches DB.
    QByteArray xml =
        decodeFile(a.positional[1], a.flags.contains(QStringLiteral("--encrypted")), d);
    db::Conn conn;
    openCatalogueFile(conn, dbPath, d.databasePassword, false);
    int result;
    {
        // The host exists only for the import and is destroyed before any outcome is printed.
        ConsoleHost host(err);
        result =
            media ? import::importMedia(conn, xml, host) : import::importCatalogue(conn, xml, host);
    }
    // A negative result means the import was interrupted; it exits with failure rather than with
    // the row count.
    if (result < 0) {
        err << "vexo-admin: interrupted; the import was rolled back\n";
        return kFailure;
    }
    if (media)
        out << "pictures imported\n";
    else
        out << result << " rows imported\n";
    return kOk;
}

int runPublish(const Args& a, QTextStream& out) {
    PublishOptions o;
    o.database = a.positional[0];
    o.outDir = a.positional[1];
    const settings::Distribution d = distributionFor(a, o.database);
    o.encrypt = a.flags.contains(QStringLiteral("--encrypt"));
    o.key = d.packageKey;
    o.iv = d.packageIV;
    o.password = d.databasePassword;
    o.installer = a.value(QStringLiteral("--installer"));
    o.installerName = d.installerFileName;
    o.version = a.value(QStringLiteral("--version"));
    o.package = a.value(QStringLiteral("--package"));
    // contains is tested alongside isEmpty, so "--package ''" is a usage error instead of silently
    // meaning no package.
    if (a.values.contains(QStringLiteral("--package")) && o.package.isEmpty())
        throw Usage{QStringLiteral("--package needs a file")};
    if (!o.package.isEmpty() && o.installer.isEmpty())
        throw Usage{QStringLiteral("--package goes with --installer")};
    const QString keyFile = a.value(QStringLiteral("--signing-key"));
    const QString packageKeyFile = a.value(QStringLiteral("--package-signing-key"));
    if (a.values.contains(QStringLiteral("--package-signing-key")) && packageKeyFile.isEmpty())
        throw Usage{QStringLiteral("--package-signing-key needs a file")};
    // The key file is read before the later option checks, so a missing file stops the run with
    // vexo::Error even when a usage error would follow.
    if (!packageKeyFile.isEmpty())
        o.packageSigningKeyPem = readFile(packageKeyFile);
    o.packagePublicKey = d.packagePublicKey;
    // An empty --installer value counts as no installer in this and the next check.
    if (o.installer.isEmpty() && !keyFile.isEmpty())
        throw Usage{QStringLiteral("--signing-key goes with --installer")};
    if (!o.installer.isEmpty() && (o.version.isEmpty() || keyFile.isEmpty()))
        throw Usage{QStringLiteral("--installer needs --version and --signing-key")};
    if (!keyFile.isEmpty())
        o.signingKeyPem = readFile(keyFile);
    // Defaults to the current time; --time replaces it only after passing the range check.
    o.versionTime = QDateTime::currentSecsSinceEpoch();
    if (a.values.contains(QStringLiteral("--time"))) {
        bool ok = false;
        o.versionTime = a.value(QStringLiteral("--time")).toLongLong(&ok);
        // toLongLong fails on text and on overflow. Both, and values outside 0 to kMaxVersionTime,
        // are usage errors.
        if (!ok || o.versionTime < 0 || o.versionTime > kMaxVersionTime)
            throw Usage{
                QStringLiteral("--time takes Unix seconds from 0 to %1").arg(kMaxVersionTime)};
    }
    // Options left out keep the defaults PublishOptions already holds.
    if (a.values.contains(QStringLiteral("--location")))
        o.location = a.value(QStringLiteral("--location"));
    if (a.values.contains(QStringLiteral("--valid-days"))) {
        bool ok = false;
        o.validDays = a.value(QStringLiteral("--valid-days")).toInt(&ok);
        if (!ok || o.validDays < 1 || o.validDays > kMaxValidDays)
            throw Usage{QStringLiteral("--valid-days takes 1 to %1").arg(kMaxValidDays)};
    }
    if (a.values.contains(QStringLiteral("--site-url")))
        o.siteUrl = a.value(QStringLiteral("--site-url"));
    if (a.values.contains(QStringLiteral("--shop-listen")))
        o.shopListen = a.value(QStringLiteral("--shop-listen"));
    if (a.values.contains(QStringLiteral("--shop-cache")))
        o.shopCacheDir = a.value(QStringLiteral("--shop-cache"));
    // publish reports failure by throwing, so the success line is printed only when it returns.
    publish(o);
    out << "published into " << o.outDir << '\n';
    return kOk;
}

int runAptRepository(const Args& a, QTextStream& out) {
    AptRepositoryOptions o;
    o.outDir = a.positional[0];
    // parseArgs has already ensured at least one package follows OUTDIR.
    o.packages = a.positional.mid(1);
    o.signingKey = a.value(QStringLiteral("--key"));
    o.gpgHome = a.value(QStringLiteral("--gpg-home"));
    // Only a given --suite replaces the default. "--suite ''" passes an empty suite, which
    // writeAptRepository refuses.
    if (a.values.contains(QStringLiteral("--suite")))
        o.suite = a.value(QStringLiteral("--suite"));
    o.url = a.value(QStringLiteral("--url"));
    // Checked here as well, so that a missing --key is a usage error with exit code 2 rather than
    // a vexo::Error.
    if (o.signingKey.isEmpty())
        throw Usage{QStringLiteral("--key names the gpg key that signs the repository")};
    const QString fingerprint = writeAptRepository(o);
    out << "repository written into " << o.outDir << '\n';
    // What administrators compare before they trust the keyring.
    out << "signed by the key with fingerprint " << fingerprint << '\n';
    return kOk;
}

void writeNew(const QString& path, const QByteArray& bytes, QFileDevice::Permissions perms) {
    QFile f(path);
    // NewOnly makes the open fail if the file appeared after runKeygen checked for it, so an
    // existing file is never overwritten. The permissions are applied when the file is created.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, perms) || f.write(bytes) != bytes.size())
        throw vexo::Error(QStringLiteral("Cannot create %1: %2").arg(path, f.errorString()));
}

int runLookup(const Args& a, QTextStream& out) {
    LookupQuery q;
    int given = 0;
    const std::pair<const char*, LookupQuery::Kind> kinds[] = {
        {"--code", LookupQuery::Kind::Code},       {"--cross", LookupQuery::Kind::Cross},
        {"--vehicle", LookupQuery::Kind::Vehicle}, {"--product", LookupQuery::Kind::Product},
        {"--words", LookupQuery::Kind::Words},     {"--list", LookupQuery::Kind::List}};
    // Every option in the table is looked at, so giving two of them is counted and refused below
    // rather than one silently winning.
    for (const auto& [option, kind] : kinds) {
        if (a.values.contains(QLatin1String(option))) {
            ++given;
            q.kind = kind;
            q.text = a.value(QLatin1String(option));
        }
    }
    if (given != 1)
        throw Usage{QStringLiteral(
            "give exactly one of --code, --cross, --vehicle, --product, --words, --list")};
    if (q.kind == LookupQuery::Kind::Product) {
        bool ok = false;
        // toInt rejects anything that is not a whole int, such as "12a" or a number beyond int's
        // range.
        q.productId = q.text.toInt(&ok);
        if (!ok)
            throw Usage{QStringLiteral("--product needs a number")};
    }
    const settings::Distribution d = distributionFor(a, a.positional[0]);
    db::Conn conn;
    bool encrypted = false;
    // The distribution is loaded from the folder of DB unless --distribution names another, so an
    // encrypted catalogue opens with that password.
    db::openCatalogDatabase(conn, a.positional[0], true, encrypted, d.databasePassword);
    catalogue::Catalogue catalogue(conn);
    const LookupAnswer answer = lookUp(catalogue, q);
    if (a.flags.contains(QStringLiteral("--json")))
        out << QString::fromUtf8(QJsonDocument(answer.json).toJson(QJsonDocument::Indented));
    else
        out << answer.text;
    // The same answer gives both outputs. The exit code depends only on whether anything was
    // found: 0 when found > 0, otherwise 1.
    return answer.found > 0 ? kOk : kFailure;
}

int runVerify(const Args& a, QTextStream& out) {
    const bool byDistribution = a.values.contains(QStringLiteral("--distribution"));
    // The test is true when both options or neither are given, and either case is refused.
    if (byDistribution == a.values.contains(QStringLiteral("--public-key")))
        throw Usage{QStringLiteral("give one of --distribution DIR and --public-key FILE")};
    QString keys;
    if (byDistribution) {
        const QString file = QDir(a.value(QStringLiteral("--distribution")))
                                 .filePath(QStringLiteral("distribution.ini"));
        // A missing distribution.ini is an error rather than a fallback to defaults, so verify
        // never checks against keys the user did not name.
        if (!QFileInfo(file).isFile())
            throw vexo::Error(QStringLiteral("No %1").arg(file));
        const settings::Distribution d = settings::Distribution::loadFile(file);
        // Without the key, its programs take the one built into them.
        if (d.takesUnsignedPackages())
            throw vexo::Error(
                QStringLiteral("%1 says PackagePublicKey=none: its programs check no signature")
                    .arg(file));
        keys = d.packagePublicKey;
    } else {
        // The key file's contents are handed to verifySite as text, exactly as read.
        keys = QString::fromLatin1(readFile(a.value(QStringLiteral("--public-key"))));
    }
    bool all = true;
    // Every package is printed even after one fails. all stays false from the first failure
    // onward.
    for (const PackageCheck& c : verifySite(a.positional[0], keys)) {
        out << c.file << " (" << update::packageKindName(c.kind)
            << (c.verified ? "): verified, " : "): NOT VERIFIED: ") << c.detail << '\n';
        all = all && c.verified;
    }
    // The programs ask it first: without it no update run gets as far as the packages.
    const ProgramCheck program = checkProgramAnswer(a.positional[0], keys);
    // The program check takes part in the exit code as much as the packages do.
    out << "vexoapp_check.php (program): " << (program.usable ? "" : "NOT USABLE: ")
        << program.detail << '\n';
    return all && program.usable ? kOk : kFailure;
}

int runMirror(const Args& a, QTextStream& out) {
    // Without --distribution the built-in defaults supply the keys and the installer name, as the
    // mirror help says.
    const settings::Distribution d =
        a.values.contains(QStringLiteral("--distribution"))
            ? settings::Distribution::load(a.value(QStringLiteral("--distribution")))
            : settings::Distribution::defaults();
    // A distribution that takes unsigned packages has no package key to check against, so no copy
    // is made.
    if (d.takesUnsignedPackages())
        throw vexo::Error(
            QStringLiteral("PackagePublicKey=none: a copy that nothing verifies is not made"));
    MirrorOptions o;
    o.site = a.positional[0];
    o.outDir = a.positional[1];
    o.packagePublicKey = d.packagePublicKey;
    o.installerPublicKey = d.installerPublicKey;
    o.installerName = d.installerFileName;
    // mirrorSite returns its per-file lines, which are printed only after it has finished.
    for (const QString& line : mirrorSite(o))
        out << line << '\n';
    out << "mirrored into " << o.outDir << '\n';
    return kOk;
}

int runKeygen(const Args& a, QTextStream& out) {
    const QString priv = a.positional[0], pub = a.positional[1];
    // Both paths are checked before the key pair is generated, so nothing is written if either one
    // exists.
    for (const QString& p : {priv, pub})
        if (QFileInfo::exists(p))
            throw vexo::Error(QStringLiteral("%1 exists; not overwritten").arg(p));
    const update::InstallerKeyPair pair = update::generateInstallerKeyPair();
    // The private key is readable only by its owner (0600); the public key file is also readable
    // by group and others (0644).
    writeNew(priv, pair.privatePem, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeNew(pub, pair.publicHex.toLatin1() + '\n',
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                 QFileDevice::ReadOther);
    // Printed in the key=value form, ready to be placed in distribution.ini.
    out << "PublicKey=" << pair.publicHex << '\n';
    return kOk;
}

// Written to standard error for usage errors and to standard output when help is asked for.
void printOverview(QTextStream& s) {
    s << "Usage: vexo-admin COMMAND [ARGS] (vexo-admin COMMAND --help for details)\n";
    for (const Command& c : commands())
        s << "  " << usageLine(c) << '\n';
    s << "Exit codes: 0 success, 1 failure, 2 usage error; lookup: 0 found, 1 nothing found,\n"
         "2 an error; verify: 0 all verify, 1 one does not, 2 an error.\n";
}

const Command* commandNamed(const QString& name) {
    // Names match exactly and case-sensitively.
    for (const Command& c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Commands whose 1 is an answer ("nothing found", "does not verify"), so that an error is 2.
bool answersWithOne(const Command* cmd) {
    return cmd && (qstrcmp(cmd->name, "lookup") == 0 || qstrcmp(cmd->name, "verify") == 0);
}

// What a command exits with when it fails.
int failureCode(const Command* cmd) {
    // A failing lookup or verify exits with 2, so it cannot be mistaken for "nothing found". Any
    // other command, or no command at all, exits with 1.
    return answersWithOne(cmd) ? kUsage : kFailure;
}

// Runs a command; the errors it expects are reported here, anything else is thrown.
int runCommand(const Command& cmd, const QStringList& rest, QTextStream& out, QTextStream& err) {
    // --help or -h anywhere wins over parsing, even where it would be an option's value: "decode
    // -o --help" prints the help.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        out << "Usage: " << usageLine(cmd) << "\n" << cmd.help;
        return kOk;
    }
    const QString name = QString::fromLatin1(cmd.name);
    try {
        // Dispatch is by name. The last line serves keygen, the one table name not matched before
        // it.
        const Args a = parseArgs(cmd, rest);
        if (name == QLatin1String("decode"))
            return runDecode(a, out);
        if (name == QLatin1String("import-media"))
            return runImport(a, true, out, err);
        if (name == QLatin1String("import-catalogue"))
            return runImport(a, false, out, err);
        if (name == QLatin1String("publish"))
            return runPublish(a, out);
        if (name == QLatin1String("lookup"))
            return runLookup(a, out);
        if (name == QLatin1String("apt-repository"))
            return runAptRepository(a, out);
        if (name == QLatin1String("verify"))
            return runVerify(a, out);
        if (name == QLatin1String("mirror"))
            return runMirror(a, out);
        return runKeygen(a, out);
    } catch (const Usage& u) {
        err << "vexo-admin " << name << ": " << u.error << "\nUsage: " << usageLine(cmd) << '\n';
        return kUsage;
    } catch (const update::DataError& e) {
        err << "vexo-admin " << name << ": the package does not decode (" << e.message()
            << "); wrong key, IV or --encrypted?\n";
    } catch (const import::XmlError& e) {
        err << "vexo-admin " << name << ": package data error: " << e.message() << '\n';
    } catch (const import::ValueError& e) {
        err << "vexo-admin " << name << ": package data error: " << e.message() << '\n';
    } catch (const db::SqlError& e) {
        err << "vexo-admin " << name << ": SQL error: " << e.message() << '\n';
    } catch (const vexo::Error& e) {
        err << "vexo-admin " << name << ": " << e.message() << '\n';
    }
    // Reached after any handled error except Usage.
    return failureCode(&cmd);
}

int runCommandLine(const QStringList& args, const Command* cmd, QTextStream& out,
                   QTextStream& err) {
    // runAdmin has already looked up the command; args.mid(1) removes its name.
    if (cmd)
        return runCommand(*cmd, args.mid(1), out, err);
    // With no arguments the overview goes to standard error, and the run exits with the usage
    // code.
    if (args.isEmpty()) {
        printOverview(err);
        return kUsage;
    }
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("help") ||
        args[0] == QLatin1String("-h")) {
        printOverview(out);
        return kOk;
    }
    err << "vexo-admin: unknown command " << args[0] << '\n';
    printOverview(err);
    return kUsage;
}

// A message on stderr, which may fail or throw itself: nothing here changes the exit code.
template <typename Text>
void report(QTextStream& err, const Command* cmd, Text text) noexcept {
    // The message is built inside the try as well, so neither building it nor writing it can
    // escape this noexcept function.
    try {
        err << "vexo-admin";
        if (cmd)
            err << ' ' << cmd->name;
        err << ": " << text() << '\n';
        err.flush();
    } catch (...) {
    }
}

}  // namespace

int runAdmin(const QStringList& args, QTextStream& out, QTextStream& err) {
    // Looked up before the try, so the handlers below know which command failed when they choose
    // its failure code.
    const Command* cmd = args.isEmpty() ? nullptr : commandNamed(args[0]);
    int rc = kOk;
    try {
        rc = runCommandLine(args, cmd, out, err);
        // Flushing inside the try means an exception thrown while flushing is reported like any
        // other.
        out.flush();
    } catch (const std::exception& e) {
        report(err, cmd, [&e] {
            return QStringLiteral("unexpected error: ") + QString::fromLocal8Bit(e.what());
        });
        return failureCode(cmd);
    } catch (...) {
        report(err, cmd, [] { return QStringLiteral("unexpected error"); });
        return failureCode(cmd);
    }
    // Output that could not be written counts as an error. When the output is a file, its error
    // text is quoted.
    if (out.status() != QTextStream::Ok) {
        report(err, cmd, [&out] {
            const auto* file = qobject_cast<const QFileDevice*>(out.device());
            return file && file->error() != QFileDevice::NoError
                       ? QStringLiteral("cannot write the output: ") + file->errorString()
                       : QStringLiteral("cannot write the output");
        });
        // The larger code wins, so an unwritable output never lowers it: a lookup that found
        // nothing (1) exits with 2, and a decode that succeeded (0) exits with 1.
        return std::max(rc, failureCode(cmd));
    }
    try {
        // A failure to flush standard error is ignored and leaves the exit code unchanged.
        err.flush();
    } catch (...) {
    }
    return rc;
}

}  // namespace vexo::admin
