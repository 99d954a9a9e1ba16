/*
 * Copies an update site into a local folder, and changes the copy only after every file has been
 * fetched and checked. Source reads from either a web site or a folder, and fetchAnswer takes each
 * of the three check answers, which must be signed and current, before any package is fetched.
 * Each package or program download streams into a Staged temporary file beside the copy and is
 * verified there. Only when everything holds are the staged files renamed into place and withdrawn
 * downloads removed. The answers and their Data-state headers are written last. Any failure throws
 * before that point, and the staged files are then deleted along with their temporary objects.
 */
#include "Mirror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/SystemPackage.h"
#include "update/CheckAnswer.h"
#include "update/CurlTransport.h"
#include "update/FolderTransport.h"
#include "update/InstallerSignature.h"
#include "update/PackageSignature.h"

namespace vexo::admin {

namespace {

[[noreturn]] void fail(const QString& text) {
    throw vexo::Error(text);
}

// Byte caps: a check answer is read up to 4096 bytes, both from the site and from the copy. A
// package may be at most 2^30 = 1073741824 bytes, and a program download at most 512 << 20 =
// 536870912 bytes. kStallMs goes only to CurlTransport.
constexpr qint64 kAnswerLimit = 4096;
constexpr qint64 kMaxPackageBytes = qint64(1) << 30;
constexpr qint64 kMaxProgramBytes = qint64(512) << 20;
constexpr int kStallMs = 60000;

const QString kCatalogueCheck = QStringLiteral("vexodb_check_v2.php");
const QString kMediaCheck = QStringLiteral("vexodb_media_check_v2.php");
const QString kProgramCheck = QStringLiteral("vexoapp_check.php");
const QString kCatalogue = QStringLiteral("vexodb_v2.gzc");
const QString kMedia = QStringLiteral("vexodb_media_v2.gzc");

// A file on its way into the copy: written beside it under a hidden name, hashed as it comes,
// put in place only once everything has been checked.
class Staged : public update::BodySink {
public:
    Staged(const QDir& out, QString name, qint64 announced)
        : name_(std::move(name)), announced_(announced) {
        // The hidden temporary name sits in the copy's own folder, so the rename in keep() is a
        // move within one directory. A file that is never kept is deleted with its QTemporaryFile.
        file_.setFileTemplate(out.filePath(QStringLiteral(".vexo-mirror-XXXXXX")));
        if (!file_.open())
            fail(QStringLiteral("Cannot write into %1: %2").arg(out.path(), file_.errorString()));
    }
    // Truncates the file and resets the hash and count, so that a body begun again is hashed and
    // counted from its first byte and no earlier bytes remain.
    void restart() override {
        file_.resize(0);
        file_.seek(0);
        hash_.reset();
        size_ = 0;
    }
    void write(const char* data, qint64 size) override {
        // Written as a subtraction because size_ never exceeds announced_. With 100 bytes
        // announced and 90 already written, a 20-byte slice gives 20 > 10 and is refused before
        // any of it is stored.
        if (size > announced_ - size_)
            throw update::HttpBodyTooLarge(
                QStringLiteral("%1 is larger than announced").arg(name_));
        if (file_.write(data, size) != size)
            fail(QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
        hash_.add(data, size);
        size_ += size;
    }
    const QString& name() const { return name_; }
    qint64 size() const { return size_; }
    QByteArray digest() { return hash_.result(); }
    // Flushes the temporary file's buffer and then reads it back through a second handle by name.
    // On failure it returns an empty array, which the size comparison in download() then refuses.
    QByteArray readAll() {
        file_.flush();
        QFile f(file_.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Into its place in the copy.
    void keep(const QDir& out) {
        // Turns off auto-removal so that closing and destroying the object keeps the file.
        // QFile::rename does not overwrite, so any old file at the target is removed first.
        if (!file_.flush())
            fail(QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
        file_.close();
        file_.setAutoRemove(false);
        const QString target = out.filePath(name_);
        QFile::remove(target);
        if (!QFile::rename(file_.fileName(), target))
            fail(QStringLiteral("Cannot put %1 in place").arg(target));
    }

private:
    QString name_;
    qint64 announced_;
    qint64 size_ = 0;
    QTemporaryFile file_;
    update::Sha256 hash_;
};

class Source {
public:
    explicit Source(const QString& site) {
        if (site.startsWith(QLatin1String("http://")) ||
            site.startsWith(QLatin1String("https://"))) {
            base_ = site.endsWith(u'/') ? site : site + u'/';
            transport_ = std::make_unique<update::CurlTransport>(kStallMs);
        } else {
            // A site that update::isFolderSource accepts is read as a URL and turned into a local
            // path. Any other site is taken as a path relative to the working directory.
            const QString path = update::isFolderSource(site) ? QUrl(site).toLocalFile()
                                                              : QFileInfo(site).absoluteFilePath();
            if (!QFileInfo(path).isDir())
                fail(QStringLiteral("%1 is no folder").arg(site));
            base_ = QUrl::fromLocalFile(QDir(path).absolutePath() + u'/').toString();
            transport_ = std::make_unique<update::FolderTransport>();
            folder_ = true;
        }
    }
    // Opens a fresh client for each file. Transport errors and any status other than 200 both
    // become a vexo::Error that names the file. When a sink is given, the body goes to it and
    // `limit` caps its size.
    update::HttpResponse get(const QString& name, qint64 limit, update::BodySink* sink = nullptr) {
        std::unique_ptr<update::HttpClient> client = transport_->newClient();
        client->setProxy({});
        // Past any cache on the way, as the programs ask.
        const QString url =
            folder_ ? base_ + name
                    : base_ + name + u'?' +
                          QString::number(QRandomGenerator::global()->bounded(10000000));
        update::HttpResponse r;
        try {
            r = client->get(url, limit, sink);
        } catch (const update::HttpError& e) {
            fail(QStringLiteral("%1: %2").arg(name, e.message()));
        }
        if (r.status != 200)
            fail(QStringLiteral("%1: the site answered %2").arg(name).arg(r.status));
        return r;
    }

private:
    QString base_;
    bool folder_ = false;
    std::unique_ptr<update::HttpTransport> transport_;
};

// What the site's answer for one check file says, and its bytes as served.
struct Answer {
    QString name;
    QByteArray bytes;
    QByteArray dataState;
    QStringList tokens;  // the leading tokens, without the validity token
};

// Refuses any answer whose validity verdict is not Current, judged against the present time and
// the package keys. It keeps the exact bytes and the Data-state header so they can be written into
// the copy unchanged.
Answer fetchAnswer(Source& source, const QString& name, const QString& packageKeys) {
    const update::HttpResponse r = source.get(name, kAnswerLimit);
    const update::AnswerValidity v =
        update::checkAnswerValidity(name, r.body, QDateTime::currentSecsSinceEpoch(), packageKeys);
    if (v.verdict != update::AnswerVerdict::Current)
        fail(QStringLiteral("%1 refused: %2").arg(name, update::answerVerdictText(v.verdict)));
    return {name, r.body, r.header("Data-state"),
            QString::fromUtf8(update::withoutValidity(r.body))
                .split(QLatin1Char(' '), Qt::SkipEmptyParts)};
}

// toLongLong ignores surrounding whitespace, so the extra trimmed() comparison makes " 12" or
// "12\n" fail even though they parse to 12.
bool toNumber(const QString& text, qint64* value) {
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && text.trimmed() == text;
}

// The leading tokens of the copy's own answer for `name`, empty when it has none.
QStringList copiedTokens(const QDir& out, const QString& name) {
    QFile f(out.filePath(name));
    // A missing answer yields an empty list. That list never equals the three leading tokens of a
    // package answer, so the package is fetched.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(update::withoutValidity(f.read(kAnswerLimit)))
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The copy's file verifies as this package (read in slices: a package is large).
bool copiedVerifies(const QDir& out, const QString& name, update::PackageKind kind,
                    const QStringList& tokens, qint64 verTs, qint64 size, const QString& keys) {
    QFile f(out.filePath(name));
    // A size that differs from the announced one skips hashing. Otherwise the file is hashed in 1
    // MiB slices, so a package of up to 1 GiB is never held in memory.
    if (!f.open(QIODevice::ReadOnly) || f.size() != size)
        return false;
    update::Sha256 hash;
    for (;;) {
        const QByteArray slice = f.read(1 << 20);
        if (slice.isEmpty())
            break;
        hash.add(slice.constData(), slice.size());
    }
    return update::verifyPackageDigest(kind, tokens[0], verTs, size, f.size(), hash.result(),
                                       keys) == update::PackageVerdict::Verified;
}

}  // namespace

QStringList mirrorSite(const MirrorOptions& o) {
    // Checked before anything is created or fetched, because with no usable package key every
    // package verdict would refuse.
    if (update::packagePublicKeys(o.packagePublicKey).isEmpty())
        fail(QStringLiteral("No well-formed PackagePublicKey: nothing could be verified"));
    if (!QDir().mkpath(o.outDir))
        fail(QStringLiteral("Cannot create %1").arg(o.outDir));
    const QDir out(QFileInfo(o.outDir).absoluteFilePath());
    Source source(o.site);

    // Every answer first: a site whose answers do not hold changes nothing.
    const Answer program = fetchAnswer(source, kProgramCheck, o.packagePublicKey);
    const Answer catalogue = fetchAnswer(source, kCatalogueCheck, o.packagePublicKey);
    const Answer media = fetchAnswer(source, kMediaCheck, o.packagePublicKey);

    QStringList report;
    std::vector<std::unique_ptr<Staged>> staged;
    auto package = [&](const Answer& a, const QString& name, update::PackageKind kind) {
        qint64 verTs = 0, size = 0;
        // A package answer needs at least three tokens. Token 1 is a whole-number version stamp
        // and token 2 a size from 0 to 2^30, and both must parse with no surrounding whitespace.
        if (a.tokens.size() < 3 || !toNumber(a.tokens[1], &verTs) ||
            !toNumber(a.tokens[2], &size) || size < 0 || size > kMaxPackageBytes)
            fail(QStringLiteral("%1 is not a check answer of a package").arg(a.name));
        // A package is reused only when the copy's own answer starts with the same three tokens
        // and the file in the copy still verifies against them. Otherwise it is fetched again.
        if (copiedTokens(out, a.name).mid(0, 3) == a.tokens.mid(0, 3) &&
            copiedVerifies(out, name, kind, a.tokens, verTs, size, o.packagePublicKey)) {
            report << QStringLiteral("%1: unchanged").arg(name);
            return;
        }
        auto file = std::make_unique<Staged>(out, name, size);
        // The announced size serves both as the transfer limit and as Staged's cap, so a body
        // longer than announced fails while it is still arriving.
        source.get(name, size, file.get());
        const update::PackageVerdict verdict = update::verifyPackageDigest(
            kind, a.tokens[0], verTs, size, file->size(), file->digest(), o.packagePublicKey);
        if (verdict != update::PackageVerdict::Verified)
            fail(QStringLiteral("%1 refused: %2").arg(name, update::packageVerdictText(verdict)));
        report << QStringLiteral("%1: copied, %2 bytes").arg(name).arg(size);
        staged.push_back(std::move(file));
    };
    package(media, kMedia, update::PackageKind::Media);
    package(catalogue, kCatalogue, update::PackageKind::Catalogue);

    // The program's downloads, under the installer key, when the answer offers them.
    qint64 programSize = 0;
    // Program answer tokens: 0 is the installer's signature, 2 its size, and 3 the version.
    // Optional tokens 4 and 5 hold the system package's signature and size.
    if (program.tokens.size() < 4 || !toNumber(program.tokens[2], &programSize))
        fail(QStringLiteral("%1 is not a program check answer").arg(kProgramCheck));
    const QString version = program.tokens[3];
    auto download = [&](const QString& name, const QString& signature, qint64 size, bool deb) {
        if (size <= 0 || size > kMaxProgramBytes)
            fail(QStringLiteral("%1: an announced size of %2 bytes").arg(name).arg(size));
        auto file = std::make_unique<Staged>(out, name, size);
        source.get(name, size, file.get());
        const QByteArray bytes = file->readAll();
        const bool verified =
            deb ? update::verifySystemPackageRelease(bytes, version, signature,
                                                     o.installerPublicKey)
                : update::verifyInstallerRelease(bytes, version, signature, o.installerPublicKey);
        // Also catches a body shorter than announced, or a read-back that failed, since either
        // leaves bytes.size() different from size.
        if (bytes.size() != size || !verified)
            fail(QStringLiteral("%1 refused: its signature does not verify for version %2")
                     .arg(name, version));
        report << QStringLiteral("%1: copied, %2 bytes").arg(name).arg(size);
        staged.push_back(std::move(file));
    };
    QStringList gone;
    // A size of zero or less means no installer is offered. Its file is then removed from the copy
    // instead of being fetched.
    if (programSize > 0)
        download(o.installerName, program.tokens[0], programSize, false);
    else
        gone << o.installerName;
    qint64 debSize = 0;
    // With fewer than six tokens, or an unparsable token 5, the system package is removed from the
    // copy. A parsed size of zero still goes to download() and is refused there.
    if (program.tokens.size() >= 6 && toNumber(program.tokens[5], &debSize))
        download(QString::fromLatin1(kSystemPackageFileName), program.tokens[4], debSize, true);
    else
        gone << QString::fromLatin1(kSystemPackageFileName);

    // Everything holds: the copy changes, the answers last, so that no answer ever announces a
    // file the copy does not hold yet.
    for (const std::unique_ptr<Staged>& f : staged)
        f->keep(out);
    // Withdrawn downloads are removed only after every staged file is in place.
    for (const QString& name : gone)
        QFile::remove(out.filePath(name));
    for (const Answer* a : {&media, &catalogue, &program}) {
        // Each answer's Data-state header is kept in a ".headers" file next to it, for example
        // "vexodb_check_v2.php.headers". An answer without that header has any old headers file
        // removed.
        const QString headers = out.filePath(a->name + QStringLiteral(".headers"));
        auto write = [](const QString& path, const QByteArray& bytes) {
            QSaveFile f(path);
            // QSaveFile writes to a temporary file and replaces the target only on commit(), so a
            // failed write leaves the previous answer in place.
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                fail(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
        };
        if (a->dataState.isEmpty())
            QFile::remove(headers);
        else
            write(headers, "Data-state: " + a->dataState + '\n');
        write(out.filePath(a->name), a->bytes);
    }
    return report;
}

}  // namespace vexo::admin
