/*
 * Checks a published update folder the way the program does before it takes it. Each check answer
 * is first judged for signature and expiry at the current time, then its remaining tokens are read
 * with the program's number rules. For the catalogue and media packages, the bytes are then
 * verified against the signature, time and size from the answer. verifySite runs this for both
 * packages after refusing a non-folder or a key list without a well-formed key; checkProgramAnswer
 * judges the program check answer alone and reports what it announces. Each failed check ends as a
 * detail text in the result, not as an exception.
 */
#include "Verify.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Error.h"
#include "update/CheckAnswer.h"

namespace vexo::admin {

namespace {

// Minutes are enough for the report: published and expiry times are whole seconds shown to the
// minute.
QString utc(qint64 t) {
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

// The answer's validity as the program judges it now; its text for the report.
bool answerHolds(const QString& name, const QByteArray& answer, const QString& publicKeys,
                 QString* detail) {
    // Judged against the current time, so an answer that was valid when published may now be
    // Expired.
    const update::AnswerValidity v =
        update::checkAnswerValidity(name, answer, QDateTime::currentSecsSinceEpoch(), publicKeys);
    switch (v.verdict) {
        case update::AnswerVerdict::Current:
            *detail = QStringLiteral("answer valid until %1 (published %2)")
                          .arg(utc(v.expires), utc(v.published));
            return true;
        case update::AnswerVerdict::Expired:
            *detail = QStringLiteral(
                          "its check answer %1 expired on %2 (published %3): publish "
                          "again")
                          .arg(name, utc(v.expires), utc(v.published));
            return false;
        // Every other verdict is reported with its text from answerVerdictText.
        default:
            *detail = QStringLiteral("its check answer %1: %2")
                          .arg(name, update::answerVerdictText(v.verdict));
            return false;
    }
}

// As the program reads a check answer's numbers: 32-bit decimal integers, nothing around them.
bool readNumber(const QString& text, qint64& value) {
    bool ok = false;
    // toInt fails on values outside int. The trimmed comparison also refuses numbers with blanks
    // around them, such as " 42".
    value = text.toInt(&ok, 10);
    return ok && text.trimmed() == text;
}

PackageCheck checkPackage(const QDir& site, update::PackageKind kind, const QString& file,
                          const QString& checkFile, const QString& publicKeys) {
    // Starts unverified; each early return fills detail with the reason.
    PackageCheck r{file, kind, false, {}};
    QFile check(site.filePath(checkFile));
    if (!check.open(QIODevice::ReadOnly)) {
        r.detail = QStringLiteral("its check answer %1 cannot be read: %2")
                       .arg(checkFile, check.errorString());
        return r;
    }
    // At most 4096 bytes are read, as publish reads an answer when keeping a version time.
    const QByteArray answer = check.read(4096);
    QString validity;
    if (!answerHolds(checkFile, answer, publicKeys, &validity)) {
        r.detail = validity;
        return r;
    }
    // The program splits the answer at blanks only.
    const QStringList tokens = QString::fromUtf8(update::withoutValidity(answer))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qint64 verTs = 0, size = 0;
    // Token 0 is the signature, 1 the version time and 2 the size; fewer cannot be checked.
    if (tokens.size() < 3) {
        r.detail = QStringLiteral("its check answer %1 is incomplete").arg(checkFile);
        return r;
    }
    if (!readNumber(tokens[1], verTs) || !readNumber(tokens[2], size)) {
        r.detail = QStringLiteral("its check answer %1 has no numeric version time and size")
                       .arg(checkFile);
        return r;
    }
    QFile package(site.filePath(file));
    if (!package.open(QIODevice::ReadOnly)) {
        r.detail = QStringLiteral("it cannot be read: %1").arg(package.errorString());
        return r;
    }
    // The size and time come from the answer. verifyPackage judges the package's actual bytes
    // against them and the signature under the given keys.
    const update::PackageVerdict verdict =
        update::verifyPackage(kind, tokens[0], verTs, size, package.readAll(), publicKeys);
    r.verified = verdict == update::PackageVerdict::Verified;
    // When verified, the detail also carries the answer's validity text.
    r.detail =
        r.verified
            ? QStringLiteral("version time %1, %2 bytes, %3").arg(verTs).arg(size).arg(validity)
            : update::packageVerdictText(verdict);
    return r;
}

}  // namespace

ProgramCheck checkProgramAnswer(const QString& siteDir, const QString& publicKeys) {
    ProgramCheck r;
    QFile check(QDir(siteDir).filePath(QStringLiteral("vexoapp_check.php")));
    // A missing file is reported as unusable without any further check.
    if (!check.open(QIODevice::ReadOnly)) {
        r.detail = QStringLiteral(
            "missing: every program's first request would fail (publish "
            "writes it)");
        return r;
    }
    const QByteArray answer = check.read(4096);
    QString validity;
    if (!answerHolds(QStringLiteral("vexoapp_check.php"), answer, publicKeys, &validity)) {
        r.detail = validity;
        return r;
    }
    const QStringList tokens = QString::fromUtf8(update::withoutValidity(answer))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qint64 verTs = 0, size = 0;
    if (tokens.size() < 4 || !readNumber(tokens[1], verTs) || !readNumber(tokens[2], size)) {
        r.detail = QStringLiteral(
            "it is not a check answer of four tokens with a numeric "
            "version time and size");
        return r;
    }
    r.usable = true;
    // A size of 0 means the version is announced with nothing to download.
    r.detail = (size > 0 ? QStringLiteral("announces %1, a download of %2 bytes")
                               .arg(tokens[3].trimmed())
                               .arg(size)
                         : QStringLiteral("announces %1, no download").arg(tokens[3].trimmed())) +
               QStringLiteral(", ") + validity;
    return r;
}

QList<PackageCheck> verifySite(const QString& siteDir, const QString& publicKeys) {
    if (!QFileInfo(siteDir).isDir())
        throw vexo::Error(QStringLiteral("%1 is not a folder").arg(siteDir));
    // Refused before any file is read: with no usable key, no signature could verify.
    if (update::packagePublicKeys(publicKeys).isEmpty())
        throw vexo::Error(QStringLiteral("no well-formed public key (64 hex digits) was given"));
    const QDir site(siteDir);
    // The catalogue comes first, then the media, in the order callers report them.
    return {checkPackage(site, update::PackageKind::Catalogue, QStringLiteral("vexodb_v2.gzc"),
                         QStringLiteral("vexodb_check_v2.php"), publicKeys),
            checkPackage(site, update::PackageKind::Media, QStringLiteral("vexodb_media_v2.gzc"),
                         QStringLiteral("vexodb_media_check_v2.php"), publicKeys)};
}

}  // namespace vexo::admin
