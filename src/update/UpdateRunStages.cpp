#include <QFile>
#include <QSaveFile>
#include <string_view>

#include "core/DebianVersion.h"
#include "core/Paths.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Statements.h"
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
// No program download is larger: an announcement beyond it is not the maker's.
constexpr qint64 kMaxProgramBytes = qint64(512) << 20;

// The decoded document of a downloaded package, read from its file as the import goes.
class PackageDocument : public import::DocumentSource {
public:
    PackageDocument(const QString& path, bool encrypted, const QByteArray& key,
                    const QByteArray& iv, CancelCheck cancelled)
        : file_(path),
          decoder_(open(file_), file_.size(), encrypted, key, iv, std::move(cancelled)) {}
    qint64 read(char* to, qint64 max) override { return decoder_.read(to, max); }
    qint64 progressAt(qint64) const override { return decoder_.consumed(); }
    qint64 total() const override { return decoder_.size(); }

private:
    static QFile& open(QFile& f) {
        if (!f.open(QIODevice::ReadOnly))
            throw DataError(QStringLiteral("Data error: the package cannot be read"));
        return f;
    }
    QFile file_;
    PackageDecoder decoder_;
};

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
    const QStringList tokens =
        splitTokens(QString::fromUtf8(acceptAnswer(QStringLiteral("vexoapp_check.php"), r.body)));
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
    bool newer = local < server;
    // The digits without points would take 1.0.0.45 (10045) for newer than 1.0.1.0 (1010): an
    // older release, replayed with its genuine signature, is never offered as an update.
    const QString running = env_.localVersion ? env_.localVersion() : QString();
    if (newer && compareDebianVersions(announcedVersion_, running) < 0) {
        log(texts::executeTitle(), QStringLiteral("AppVersionRefused=%1 is older than the "
                                                  "running %2")
                                       .arg(announcedVersion_, running));
        newer = false;
    }
    // The system's updates bring the new version only when its sources already have it: a
    // stale mirror leaves the download here.
    QString candidate;
    if (newer && env_.packaged && env_.systemProgramCandidate) {
        candidate = env_.systemProgramCandidate();
        log(texts::executeTitle(),
            QStringLiteral("SystemCandidate=") +
                (candidate.isEmpty() ? QStringLiteral("(none)") : candidate));
    }
    if (newer && env_.packaged && isDebianVersion(candidate) &&
        compareDebianVersions(candidate, announcedVersion_) >= 0) {
        // The maker's repository is among the system's sources: apt brings the new version to
        // everyone on this computer, and nothing is downloaded here.
        reporter_.infoLine(QStringLiteral("Новая версия программы ") + announcedVersion_ +
                           QStringLiteral(" будет установлена с обновлениями системы"));
    } else if (newer && env_.packaged && packageHash_.isEmpty()) {
        reporter_.infoLine(QStringLiteral("Новая версия программы ") + announcedVersion_ +
                           QStringLiteral(" пока не выпущена в пакете для системы"));
    } else if (newer && !env_.packaged && toInteger(appSize_) == 0) {
        // A site published without an installer announces the version with nothing to download.
        reporter_.infoLine(QStringLiteral("Новая версия программы ") + announcedVersion_ +
                           QStringLiteral(" пока не выпущена для загрузки"));
    } else if (newer) {
        if (env_.packaged && !isInteger(packageSize_))
            throw Error(dataFormatErrorText());
        const QString size = env_.packaged ? packageSize_ : appSize_;
        // An announcement that cannot be the maker's is not even offered.
        const QString hash = env_.packaged ? packageHash_ : appHash_;
        if (!isSignatureText(hash) || toInteger(size) <= 0 || toInteger(size) > kMaxProgramBytes) {
            log(texts::executeTitle(),
                QStringLiteral("Program download refused before it started: %1")
                    .arg(isSignatureText(hash) ? QStringLiteral("announced size ") + size
                                               : QStringLiteral("token 1 is no signature")));
            throw Error(dataFormatErrorText());
        }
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
    // version it announced; a system package is signed in a context of its own.
    const bool authentic =
        env_.packaged
            ? verifySystemPackageRelease(r.body, announcedVersion_, hash,
                                         env_.dist.installerPublicKey)
            : verifyInstallerRelease(r.body, announcedVersion_, hash, env_.dist.installerPublicKey);
    if (r.body.size() != size || !authentic) {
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
    records::insertApplication(*statements_, hash, toInteger(appVerTs_), appVersion_);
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
        const QStringList tokens = splitTokens(QString::fromUtf8(acceptAnswer(resource, r.body)));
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

    if (records::latestHash(*statements_, records::utMedia) != media_.hash) {
        media_.needed = true;
        sizeTotal_ += toInteger(media_.size);
    }
    if (records::latestHash(*statements_, records::utCatalogue) != catalogue_.hash) {
        catalogue_.needed = true;
        sizeTotal_ += toInteger(catalogue_.size);
    }
    // A replayed older package would undo the maker's corrections, and an unsigned or
    // oversized announcement is not the maker's: refused before any download.
    refuseBeforeDownload(PackageKind::Media, media_);
    refuseBeforeDownload(PackageKind::Catalogue, catalogue_);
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
    // Each package goes to a file of its own as it arrives, bounded by the size its check
    // announced, and is verified from the hash taken on the way.
    auto download = [this](const QString& resource, PackageKind kind, Package& package,
                           bool clearBar) {
        prepareHttp();
        if (!package.needed)
            return true;
        package.file = std::make_unique<PackageFile>(env_.downloadDir, toInteger(package.size));
        HttpResponse r = downloadPackage(resource, kind, package, *package.file);
        if (clearBar)
            postProgressRange(0);
        if (cancelled())
            return false;
        if (r.status != 200)
            throw Error(downloadErrorText());
        // Nothing of a package reaches the decoder before its signature is checked.
        acceptPackage(kind, package, *package.file);
        return true;
    };
    // What a killed program left behind is of no use to anyone.
    if (media_.needed || catalogue_.needed)
        PackageFile::removeLeftovers(env_.downloadDir);
    if (!download(QStringLiteral("vexodb_media_v2.gzc"), PackageKind::Media, media_, true) ||
        !download(QStringLiteral("vexodb_v2.gzc"), PackageKind::Catalogue, catalogue_, false) ||
        cancelled())
        return Outcome::EndPath;

    bool mediaImported = false;
    bool catalogueImported = false;
    if (media_.needed || catalogue_.needed) {
        reporter_.infoLine(QStringLiteral("Обновление базы данных загружено"));
        reporter_.status(QStringLiteral("База данных обновляется... "));
        postProgressRange(media_.needed && catalogue_.needed ? 100 : 50);
        {
            Interruptible interruptible(*this);
            if (media_.needed)
                mediaImported = importPackage(media_, true);
            if (catalogue_.needed && !cancelled())
                catalogueImported = importPackage(catalogue_, false);
        }
        if (cancelled())
            return Outcome::EndPath;
    }
    return updateRecords(mediaImported, catalogueImported);
}

bool UpdateRun::importPackage(Package& package, bool media) {
    // The file goes as soon as its import has ended, however it ended.
    const std::unique_ptr<PackageFile> file = std::move(package.file);
    package.needed = false;
    auto document = [&] {
        return std::make_unique<PackageDocument>(file->path(), package.encrypted,
                                                 env_.dist.packageKey, env_.dist.packageIV,
                                                 [this] { return cancelled(); });
    };
    // The rows are read as the package decodes: a package that does not decode to its end may
    // first show as a document that is not XML. It is still a package that does not decode.
    auto decodesToTheEnd = [&] {
        try {
            const std::unique_ptr<PackageDocument> d = document();
            QByteArray scratch(1 << 16, Qt::Uninitialized);
            while (d->read(scratch.data(), scratch.size()) > 0) {
            }
            return true;
        } catch (const DataError&) {
            return false;
        }
    };
    try {
        try {
            const std::unique_ptr<PackageDocument> d = document();
            const int result = media ? import::importMedia(conn_, *d, *this)
                                     : import::importCatalogue(conn_, *d, *this);
            package.needed = result >= 0 && !cancelled();
            return package.needed;
        } catch (const import::XmlError&) {
            if (decodesToTheEnd())
                throw;
            throw DataError(QStringLiteral("Data error: the package does not decode"));
        } catch (const import::ValueError&) {
            if (decodesToTheEnd())
                throw;
            throw DataError(QStringLiteral("Data error: the package does not decode"));
        }
    } catch (const DataError&) {
        // The import has rolled back what the package's rows wrote.
        if (cancelled())
            return false;  // the run is ending: nobody is told about a decoding it broke off
        reporter_.showMessage(
            QStringLiteral("Сообщение"),
            QStringLiteral("Ошибка при распаковке полученных данных") + supportSentence());
        return false;
    }
}

}  // namespace vexo::update
