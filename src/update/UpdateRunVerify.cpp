/*
 * Decides whether the update server's answers and downloaded packages are accepted before anything
 * reaches the database. When the distribution takes unsigned packages, every check is skipped.
 * Each refusal does three things: it logs an English reason, appends an escaped Russian line to
 * the reporter, and throws PackageRefused with the support sentence added. Package checks run in
 * order. refuseBeforeDownload checks the announced version, signature text and size before any
 * transfer. downloadPackage then caps the transfer at the announced size. Last, acceptPackage
 * checks the signature against the finished file's size and digest.
 */
#include <QDateTime>

#include "db/Statements.h"
#include "update/CheckAnswer.h"
#include "update/DecodePackage.h"
#include "update/PackageSignature.h"
#include "update/UpdateRecords.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"

namespace vexo::update {

namespace {

QString verifyTitle() {
    return QStringLiteral("THTTPThread::VerifyPackage");
}

// Catalogue maps to the catalogue record type; every other kind maps to the media record type.
int recordKind(PackageKind kind) {
    return kind == PackageKind::Catalogue ? records::utCatalogue : records::utMedia;
}

QString userKindName(PackageKind kind) {
    return kind == PackageKind::Catalogue ? QStringLiteral("каталога")
                                          : QStringLiteral("изображений");
}

// Only the verdicts named first get their own wording. BadSignature, and Verified or Cancelled if
// they ever reach here, leave the switch and fall to the generic "signature does not match" text.
QString userReason(PackageVerdict verdict) {
    switch (verdict) {
        case PackageVerdict::NoValidKey:
            return QStringLiteral(
                "ключ проверки подписи (PackagePublicKey в distribution.ini) задан неверно");
        case PackageVerdict::NotSigned:
            return QStringLiteral("сервер не прислал подпись пакета");
        case PackageVerdict::Cut:
            return QStringLiteral("пакет получен не полностью");
        case PackageVerdict::TooLarge:
            return QStringLiteral("пакет больше объявленного размера");
        case PackageVerdict::OtherKind:
            return QStringLiteral("подпись сделана для пакета другого вида");
        case PackageVerdict::BadSignature:
        case PackageVerdict::Verified:
        case PackageVerdict::Cancelled:
            break;
    }
    return QStringLiteral("подпись не соответствует пакету");
}

}  // namespace

// Verifying is the rule. Only a distribution that takes unsigned packages turns off all checks in
// this file.
bool UpdateRun::verifyingPackages() const {
    return !env_.dist.takesUnsignedPackages();
}

// Never returns, because it always ends by throwing. Callers rely on this: code after a call only
// runs when that check passed.
void UpdateRun::refusePackage(PackageKind kind, const QString& logReason,
                              const QString& userReason) {
    log(verifyTitle(), packageKindName(kind) + QStringLiteral(": refused, ") + logReason);
    const QString refused =
        QStringLiteral("Пакет обновления %1 отклонён: %2. База данных не изменена.")
            .arg(userKindName(kind), userReason);
    // The window's report keeps it after the box has gone.
    reporter_.infoLine(refused.toHtmlEscaped());
    throw PackageRefused(refused + supportSentence());
}

// Logs the verdict's English text and shows the user its Russian reason from userReason.
void UpdateRun::refusePackage(PackageKind kind, PackageVerdict verdict) {
    refusePackage(kind, packageVerdictText(verdict), userReason(verdict));
}

// Returns the answer with its validity data removed. When verifying, it is returned only if it is
// Current at the present time under the distribution's public key. Any other verdict is logged,
// reported and thrown.
QByteArray UpdateRun::acceptAnswer(const QString& resource, const QByteArray& answer) {
    if (!verifyingPackages())
        return withoutValidity(answer);
    const AnswerValidity v = checkAnswerValidity(
        resource, answer, QDateTime::currentSecsSinceEpoch(), env_.dist.packagePublicKey);
    if (v.verdict == AnswerVerdict::Current)
        return withoutValidity(answer);
    const QString title = QStringLiteral("THTTPThread::VerifyAnswer");
    // Only an Expired verdict adds the publication and expiry times, as raw epoch seconds, to the
    // log line.
    log(title,
        resource + QStringLiteral(": refused, ") + answerVerdictText(v.verdict) +
            (v.verdict == AnswerVerdict::Expired
                 ? QStringLiteral(" (published %1, expired %2)").arg(v.published).arg(v.expires)
                 : QString()));
    QString text;
    if (v.verdict == AnswerVerdict::Expired) {
        // Turns epoch seconds into a local calendar day in dd.MM.yyyy form, for the user's text.
        auto day = [](qint64 t) {
            return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("dd.MM.yyyy"));
        };
        text = QStringLiteral(
                   "Источник обновлений устарел: его данные опубликованы %1 и "
                   "действительны до %2. Сообщите администратору, что источник "
                   "обновлений нужно обновить. База данных не изменена.")
                   .arg(day(v.published), day(v.expires));
    } else {
        // Picks the reason: NoValidKey and Unsigned get their own wording, and every other verdict
        // gets the generic mismatch text.
        text = QStringLiteral(
                   "Ответ источника обновлений не подтверждён подписью "
                   "производителя: %1. База данных не изменена.")
                   .arg(v.verdict == AnswerVerdict::NoValidKey
                            ? QStringLiteral("ключ проверки подписи (PackagePublicKey в "
                                             "distribution.ini) задан неверно")
                        : v.verdict == AnswerVerdict::Unsigned
                            ? QStringLiteral("ответ не подписан")
                            : QStringLiteral("подпись не соответствует ответу"));
    }
    reporter_.infoLine(text.toHtmlEscaped());
    throw PackageRefused(text + supportSentence());
}

void UpdateRun::refuseBeforeDownload(PackageKind kind, const Package& package) {
    // A package that is not needed is never downloaded, so it is not checked.
    if (!package.needed || !verifyingPackages())
        return;
    // The version check is skipped when no version of this kind is recorded. Otherwise the test is
    // strict: with newest 1700, an offer of 1699 is refused and an offer of 1700 passes.
    const std::optional<qint64> newest = records::newestVerTs(*statements_, recordKind(kind));
    const qint64 offered = toInteger(package.verTs);
    if (newest && offered < *newest)
        refusePackage(kind,
                      QStringLiteral("version time %1 is older than the newest recorded %2")
                          .arg(offered)
                          .arg(*newest),
                      QStringLiteral("сервер предлагает версию старее уже установленной"));
    // The announced hash must already look like signature text. Without it, the download would be
    // refused afterwards anyway, so it is stopped here as NotSigned.
    if (!isSignatureText(package.hash))
        refusePackage(kind, PackageVerdict::NotSigned);
    // An announced size above kMaxDocumentBytes is refused before any bytes are fetched.
    if (toInteger(package.size) > kMaxDocumentBytes)
        refusePackage(kind,
                      QStringLiteral("announced size %1 is beyond any package").arg(package.size),
                      QStringLiteral("объявленный размер пакета больше допустимого"));
}

// Runs after the download. The signature covers the kind, the announced version time and size, the
// received byte count and the file digest, so a change to any one of them fails it.
void UpdateRun::acceptPackage(PackageKind kind, const Package& package, PackageFile& file) {
    if (!verifyingPackages()) {
        log(verifyTitle(),
            packageKindName(kind) + QStringLiteral(": taken unsigned, PackagePublicKey=none"));
        return;
    }
    const qint64 verTs = toInteger(package.verTs);
    const qint64 size = toInteger(package.size);
    const PackageVerdict verdict = verifyPackageDigest(kind, package.hash, verTs, size, file.size(),
                                                       file.digest(), env_.dist.packagePublicKey);
    if (verdict != PackageVerdict::Verified)
        refusePackage(kind, verdict);
    log(verifyTitle(), packageKindName(kind) +
                           QStringLiteral(": verified, VerTs=%1, Size=%2").arg(verTs).arg(size));
}

HttpResponse UpdateRun::downloadPackage(const QString& resource, PackageKind kind,
                                        const Package& package, PackageFile& file) {
    try {
        // The announced size becomes the transfer's limit, and a negative announcement is clamped
        // to zero.
        return transfer(resource, qMax(0, toInteger(package.size)), file);
    } catch (const HttpBodyTooLarge&) {
        // An oversized body becomes a TooLarge refusal only while verifying and not cancelled. In
        // every other case the transport's own exception goes on, since refusePackage itself
        // throws.
        if (verifyingPackages() && !cancelled())
            refusePackage(kind, PackageVerdict::TooLarge);
        throw;
    }
}

}  // namespace vexo::update
