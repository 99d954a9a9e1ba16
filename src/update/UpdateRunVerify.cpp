#include "db/Query.h"
#include "update/PackageSignature.h"
#include "update/UpdateRecords.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"

namespace vexo::update {

namespace {

QString verifyTitle() {
    return QStringLiteral("THTTPThread::VerifyPackage");
}

int recordKind(PackageKind kind) {
    return kind == PackageKind::Catalogue ? records::utCatalogue : records::utMedia;
}

QString userKindName(PackageKind kind) {
    return kind == PackageKind::Catalogue ? QStringLiteral("каталога")
                                          : QStringLiteral("изображений");
}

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

bool UpdateRun::verifyingPackages() const {
    return !env_.dist.packagePublicKey.trimmed().isEmpty();
}

void UpdateRun::refusePackage(PackageKind kind, const QString& logReason,
                              const QString& userReason) {
    log(verifyTitle(), packageKindName(kind) + QStringLiteral(": refused, ") + logReason);
    throw PackageRefused(QStringLiteral("Пакет обновления %1 отклонён: %2. База данных не "
                                        "изменена.")
                             .arg(userKindName(kind), userReason) +
                         supportSentence());
}

void UpdateRun::refusePackage(PackageKind kind, PackageVerdict verdict) {
    refusePackage(kind, packageVerdictText(verdict), userReason(verdict));
}

void UpdateRun::refuseRollback(PackageKind kind, const Package& package) {
    if (!package.needed || !verifyingPackages())
        return;
    const std::optional<qint64> newest = records::newestVerTs(*query_, recordKind(kind));
    const qint64 offered = toInteger(package.verTs);
    if (newest && offered < *newest)
        refusePackage(kind,
                      QStringLiteral("version time %1 is older than the newest recorded %2")
                          .arg(offered)
                          .arg(*newest),
                      QStringLiteral("сервер предлагает версию старее уже установленной"));
}

bool UpdateRun::acceptPackage(PackageKind kind, const Package& package, const QByteArray& body) {
    if (!verifyingPackages()) {
        log(verifyTitle(),
            packageKindName(kind) + QStringLiteral(": taken unsigned, no PackagePublicKey is set"));
        return true;
    }
    const qint64 verTs = toInteger(package.verTs);
    const qint64 size = toInteger(package.size);
    const PackageVerdict verdict =
        verifyPackage(kind, package.hash, verTs, size, body, env_.dist.packagePublicKey,
                      [this] { return cancelled(); });
    if (verdict == PackageVerdict::Cancelled)
        return false;
    if (verdict != PackageVerdict::Verified)
        refusePackage(kind, verdict);
    log(verifyTitle(), packageKindName(kind) +
                           QStringLiteral(": verified, VerTs=%1, Size=%2").arg(verTs).arg(size));
    return true;
}

HttpResponse UpdateRun::downloadPackage(const QString& resource, PackageKind kind,
                                        const Package& package) {
    try {
        return request(resource, qMax(0, toInteger(package.size)), downloadErrorText());
    } catch (const HttpBodyTooLarge&) {
        if (verifyingPackages() && !cancelled())
            refusePackage(kind, PackageVerdict::TooLarge);
        throw;
    }
}

}  // namespace vexo::update
