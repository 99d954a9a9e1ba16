#include <QFile>
#include <QSaveFile>
#include <string_view>

#include "core/Paths.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "import/ImportHost.h"
#include "update/DecodePackage.h"
#include "update/InstallerSignature.h"
#include "update/UpdateRecords.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"
#include "update/UpdateTexts.h"

namespace vexo::update {

namespace {

// The installer's name is kept off the catalogue's files by the core's copy of its name.
static_assert(std::string_view(db::kCatalogueFileName) ==
              std::string_view(kCatalogueFileNamePrefix));

// A check answer is a line of a few tokens; anything longer is not one.
constexpr qint64 kCheckBodyLimit = 4096;

// Only the write's own result counts: an older file must not survive a failed write and then be
// taken for the one just downloaded.
bool writeInstaller(const QString& path, const QByteArray& bytes) {
    if (QFile::exists(path) && !QFile::remove(path))
        return false;
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

}  // namespace

UpdateRun::Outcome UpdateRun::applicationCheck() {
    reporter_.showWaiting();
    reporter_.status(QStringLiteral("Проверка обновления приложения..."));
    pause(env_.pauseMs);
    prepareHttp();
    HttpResponse r =
        request(QStringLiteral("vexoapp_check.php"), kCheckBodyLimit, dataFormatErrorText());
    postProgressRange(0);
    if (cancelled())
        return Outcome::EndPath;
    if (r.status != 200)
        throw Error(QStringLiteral("Ошибка при загрузке данных с сервера"));
    const QStringList tokens = splitTokens(QString::fromUtf8(r.body));
    if (tokens.size() < 4)
        throw Error(QStringLiteral("Неполный ответ сервера о версии приложения") +
                    supportSentence());
    appHash_ = tokens[0];
    appVerTs_ = tokens[1];
    appSize_ = tokens[2];
    announcedVersion_ = tokens[3];
    appVersion_ = announcedVersion_;
    localVersion_ = env_.localVersion ? env_.localVersion() : QString();
    appVersion_.remove(QLatin1Char('.'));
    localVersion_.remove(QLatin1Char('.'));
    const int server = toInteger(appVersion_);
    const int local = toInteger(localVersion_);
    log(texts::executeTitle(), QStringLiteral("AppVersionServerNum=") + QString::number(server));
    log(texts::executeTitle(), QStringLiteral("AppVersionLocalNum=") + QString::number(local));
    if (!isInteger(appVerTs_) || !isInteger(appSize_))
        throw Error(dataFormatErrorText());
    if (env_.packaged) {
        packageHash_ = tokens.value(4);
        packageSize_ = tokens.value(5);
    }
    if (local < server && env_.packaged && env_.systemUpdatesProgram &&
        env_.systemUpdatesProgram()) {
        // The maker's repository is among the system's sources: apt brings the new version to
        // everyone on this computer, and nothing is downloaded here.
        reporter_.infoLine(QStringLiteral("Новая версия программы ") + announcedVersion_ +
                           QStringLiteral(" будет установлена с обновлениями системы"));
    } else if (local < server && env_.packaged && packageHash_.isEmpty()) {
        reporter_.infoLine(QStringLiteral("Новая версия программы ") + announcedVersion_ +
                           QStringLiteral(" пока не выпущена в пакете для системы"));
    } else if (local < server) {
        if (env_.packaged && !isInteger(packageSize_))
            throw Error(dataFormatErrorText());
        const QString size = env_.packaged ? packageSize_ : appSize_;
        const int answer =
            reporter_.askYesNo(QStringLiteral("Доступно обновление приложения"),
                               QStringLiteral("Загрузить обновление приложения?\nРазмер: ") +
                                   megabytes(toInteger(size)) + QStringLiteral(" Мб"));
        if (answer == idNo)
            reporter_.infoLine(QStringLiteral("Загрузка обновления приложения отменена"));
        else if (answer == idYes)
            appAccepted_ = true;
    } else {
        reporter_.infoLine(QStringLiteral("Программное обеспечение в обновлении не нуждается"));
    }
    if (appAccepted_)
        return installerStep();
    return Outcome::Next;
}

UpdateRun::Outcome UpdateRun::installerStep() {
    reporter_.status(QStringLiteral("Загрузка обновления приложения..."));
    reporter_.buttonCaption(QStringLiteral("Прервать"));
    // A packaged program takes the system's package of the announced version, signed alike.
    const QString name = texts::programDownloadName(env_.dist, env_.packaged);
    const QString hash = env_.packaged ? packageHash_ : appHash_;
    const int size = toInteger(env_.packaged ? packageSize_ : appSize_);
    postProgressRange(size);
    prepareHttp();
    HttpResponse r = request(name, qMax(0, size), downloadErrorText());
    if (cancelled())
        return Outcome::EndPath;
    if (r.status != 200)
        throw Error(downloadErrorText());
    // The installer runs only when it is exactly what the server announced and signed for the
    // version it announced.
    if (r.body.size() != size ||
        !verifyInstallerRelease(r.body, announcedVersion_, hash, env_.dist.installerPublicKey)) {
        throw Error(
            QStringLiteral("Загруженный файл обновления не прошёл проверку подлинности, установка "
                           "новой версии приложения невозможна") +
            supportSentence());
    }
    if (cancelled())
        return Outcome::EndPath;
    const QString path = env_.downloadDir + name;
    const bool written = writeInstaller(path, r.body);
    r.body = QByteArray();
    reporter_.infoLine(QStringLiteral("Обновление программного обеспечения загружено"));
    if (!written) {
        reporter_.showMessage(
            QStringLiteral("Сообщение"),
            QStringLiteral(
                "Загруженный файл не найден, установка новой версии приложения невозможна") +
                supportSentence());
        return Outcome::Next;
    }
    reporter_.showMessage(
        QStringLiteral("Сообщение"),
        QStringLiteral("Приложение будет закрыто для обновления. Следуйте процессу инсталляции для "
                       "обновления программного обеспечения."));
    // A run cancelled up to here (the window closed under the message) starts nothing.
    if (cancelled())
        return Outcome::EndPath;
    const bool started = env_.startInstaller ? env_.startInstaller(path, announcedVersion_) : false;
    if (!started)
        throw Error(QStringLiteral("Ошибка при запуске установочного файла") + supportSentence());
    records::insertApplication(*query_, hash, toInteger(appVerTs_), appVersion_);
    conn_.commit();
    reporter_.closeForInstaller();
    return Outcome::EndedEarly;
}

UpdateRun::Outcome UpdateRun::catalogueCheck() {
    reporter_.showWaiting();
    reporter_.status(QStringLiteral("Проверка обновления базы данных..."));
    reporter_.buttonCaption(QStringLiteral("Прервать"));
    pause(env_.pauseMs);

    auto check = [this](const QString& resource, Package& package) {
        prepareHttp();
        HttpResponse r = request(resource, kCheckBodyLimit, dataFormatErrorText());
        if (cancelled())
            return false;
        if (r.status != 200)
            throw Error(downloadErrorText());
        package.encrypted = r.header("Data-state") == "encrypted";
        const QStringList tokens = splitTokens(QString::fromUtf8(r.body));
        if (tokens.size() < 3)
            throw Error(QStringLiteral("Неполный ответ сервера об обновлении базы данных") +
                        supportSentence());
        package.hash = tokens[0];
        package.verTs = tokens[1];
        package.size = tokens[2];
        return true;
    };
    if (!check(QStringLiteral("vexodb_check_v2.php"), catalogue_))
        return Outcome::EndPath;
    if (!check(QStringLiteral("vexodb_media_check_v2.php"), media_))
        return Outcome::EndPath;
    if (!isInteger(catalogue_.verTs) || !isInteger(media_.verTs))
        throw Error(dataFormatErrorText());

    if (records::latestHash(*query_, records::utMedia) != media_.hash) {
        media_.needed = true;
        sizeTotal_ += toInteger(media_.size);
    }
    if (records::latestHash(*query_, records::utCatalogue) != catalogue_.hash) {
        catalogue_.needed = true;
        sizeTotal_ += toInteger(catalogue_.size);
    }
    // A replayed older package would undo the maker's corrections: refused before any download.
    refuseRollback(PackageKind::Media, media_);
    refuseRollback(PackageKind::Catalogue, catalogue_);
    postProgressRange(0);
    if (media_.needed || catalogue_.needed) {
        const int answer =
            reporter_.askYesNo(QStringLiteral("Доступно обновление базы данных"),
                               QStringLiteral("Загрузить обновление базы данных?\nРазмер: ") +
                                   megabytes(sizeTotal_) + QStringLiteral(" Мб"));
        if (answer == idNo) {
            reporter_.infoLine(QStringLiteral("Загрузка обновления базы данных отменена"));
            media_.needed = false;
            catalogue_.needed = false;
        } else if (answer == idYes) {
            reporter_.status(QStringLiteral("Загрузка обновления базы данных..."));
        }
    } else {
        reporter_.infoLine(QStringLiteral("База данных в обновлении не нуждается"));
    }
    if (media_.needed || catalogue_.needed)
        postProgressRange(static_cast<int>(sizeTotal_));
    return downloadAndImport();
}

UpdateRun::Outcome UpdateRun::downloadAndImport() {
    // Each package is bounded by the size its check announced.
    auto download = [this](const QString& resource, PackageKind kind, Package& package,
                           bool clearBar) {
        prepareHttp();
        if (!package.needed)
            return true;
        HttpResponse r = downloadPackage(resource, kind, package);
        if (clearBar)
            postProgressRange(0);
        if (cancelled())
            return false;
        if (r.status != 200)
            throw Error(downloadErrorText());
        // Nothing of a package reaches the decoder before its signature is checked.
        if (!acceptPackage(kind, package, r.body))
            return false;
        std::optional<QByteArray> document = decode(r.body, package.encrypted);
        package.needed = document.has_value();
        package.document = document.value_or(QByteArray());
        return true;
    };
    if (!download(QStringLiteral("vexodb_media_v2.gzc"), PackageKind::Media, media_, true) ||
        !download(QStringLiteral("vexodb_v2.gzc"), PackageKind::Catalogue, catalogue_, false) ||
        cancelled())
        return Outcome::EndPath;

    const bool mediaImport = media_.needed;
    const bool catalogueImport = catalogue_.needed;
    if (mediaImport || catalogueImport) {
        reporter_.infoLine(QStringLiteral("Обновление базы данных загружено"));
        reporter_.status(QStringLiteral("База данных обновляется... "));
        postProgressRange(mediaImport && catalogueImport ? 100 : 50);
        {
            Interruptible interruptible(*this);
            if (mediaImport)
                import::importMedia(*query_, media_.document, *this);
            media_.document = QByteArray();
            if (catalogueImport && !cancelled())
                import::importCatalogue(*query_, catalogue_.document, *this);
            catalogue_.document = QByteArray();
        }
        if (cancelled())
            return Outcome::EndPath;
    }
    return updateRecords(mediaImport, catalogueImport);
}

std::optional<QByteArray> UpdateRun::decode(QByteArray& body, bool encrypted) {
    QByteArray document;
    try {
        decodePackage(body, encrypted, document, env_.dist.packageKey, env_.dist.packageIV,
                      [this] { return cancelled(); });
        return document;
    } catch (...) {
        if (cancelled())
            return std::nullopt;  // the run is ending: nobody is told about a decoding it broke off
        reporter_.showMessage(
            QStringLiteral("Сообщение"),
            QStringLiteral("Ошибка при распаковке полученных данных") + supportSentence());
        return std::nullopt;
    }
}

}  // namespace vexo::update
