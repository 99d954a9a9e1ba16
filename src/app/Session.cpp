/*
 * Builds everything one run of the program needs, in a fixed order. It resolves the locations,
 * layers the distribution settings and opens the log first, so that a failing start is recorded.
 * It then refreshes the user's catalogue copy, registers the font and opens the database. Only
 * after the database has opened does it build the catalogue, the reader and the update service.
 * The destructor takes these down in reverse order. The similar-codes refresh writes on a
 * connection of its own while the window's connection autocommits; `similarRefresh_` being valid
 * marks a refresh under way, and whichever comes first, the completion callback or a wait, clears
 * it.
 */
#include "app/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

#include "app/UserCatalogue.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueReader.h"
#include "catalogue/SimilarCodes.h"
#include "catalogue/WordIndex.h"
#include "core/Background.h"
#include "core/DebugLog.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "core/SystemPackage.h"
#include "update/UpdateService.h"

namespace vexo::app {

namespace {

// The family is looked up among the system's fonts; when it is installed system-wide, the bundled
// file is not registered.
const QString kFontFamily = QStringLiteral("VexoCatalog");

// Families installed on the system, read once (a private registration does not show in it).
const QStringList& systemFontFamilies() {
    static const QStringList families = QFontDatabase::families();
    return families;
}

// Precedence runs from explicit locations, to the executable's own folder when `programDir` is
// empty, to a portable layout. Example: `programDir` "/tmp/t" with `programDirWritable` false
// gives a portable layout whose catalogue and settings are both read-only.
Locations locationsOf(const Session::Options& options) {
    if (options.locations)
        return *options.locations;
    if (options.programDir.isEmpty())
        return Locations::forProgram(executableDir());
    Locations l = Locations::portable(options.programDir);
    if (options.programDirWritable) {
        l.catalogueWritable = *options.programDirWritable;
        l.settingsWritable = *options.programDirWritable;
    }
    return l;
}

}  // namespace

Session::Session(const Options& options) : locations_(locationsOf(options)) {
    // Relative references of the catalogue's HTML resolve against the program's data folder
    // (the program folder of a portable copy).
    QDir::setCurrent(locations_.dataDir);
    QStringList distributionFiles;
    // `distributionFiles` receives the files actually read; it is used only for the log line.
    dist_ = settings::Distribution::loadLayered(locations_.distributionFiles, &distributionFiles);
    settings::Distribution::setCurrent(dist_);
    // The log comes first, so that a failing start is recorded.
    log_ = std::make_unique<DebugLog>();
    log_->bind(locations_.logFile);
    log_->add(QStringLiteral("TMainForm::TMainForm"), QStringLiteral("Started"));
    logLocations(distributionFiles);
    // Members are built before the body runs, so the customer list has already tried its file
    // here.
    if (!customerList_.loadProblem().isEmpty())
        log_->add(QStringLiteral("TMainForm::CustomerList"), customerList_.loadProblem() +
                                                                 QStringLiteral("; kept as ") +
                                                                 customerList_.unreadableFile());
    // This runs before the database opens, so the open sees a copy that may just have been
    // replaced.
    prepareUserCatalogue(locations_, dist_.databasePassword, log_.get());
    installCatalogueFont();
    // A throwing constructor runs no destructor, so the font registered above is undone here
    // before the error goes on to the caller.
    try {
        database_.configure(locations_.catalogueFile, !locations_.catalogueWritable,
                            dist_.databasePassword, options.catalogueKey);
        database_.open();
    } catch (...) {
        removeCatalogueFont();
        throw;
    }
    // These objects exist only once the open has succeeded, so the accessors can dereference them
    // without a check.
    catalogue_ = std::make_unique<catalogue::Catalogue>(database_.connection());
    reader_ =
        std::make_unique<catalogue::CatalogueReader>([this] { return database_.openReader(); });
    updates_ = std::make_unique<update::UpdateService>();
}

// This is static and runs before any Session exists. The lambda captures the file and the password
// by value, so it does not depend on `locations` after the call returns.
std::shared_future<db::CatalogueKey> Session::deriveCatalogueKey(const Locations& locations) {
    const QByteArray password =
        settings::Distribution::loadLayered(locations.distributionFiles).databasePassword;
    return startInBackground([file = locations.catalogueFile, password] {
        return db::CatalogueKey::derive(file, password);
    });
}

Session::~Session() {
    // The refresh writes through the database's settings: done before they go.
    waitForSimilarCodes();
    // Every user of the connection is released before the disconnect at the end.
    updates_.reset();
    // The reader's thread is stopped while `database_` is still usable.
    reader_->stop();
    reader_.reset();
    catalogue_.reset();
    database_.connection().disconnect();
    removeCatalogueFont();
}

// Nothing starts on a read-only catalogue or while a refresh is running. Autocommit stays on until
// `similarCodesRefreshed` turns it off.
void Session::refreshSimilarCodes(QObject* context) {
    if (!locations_.catalogueWritable || similarRefresh_.valid())
        return;
    // The writer commits only once no other connection holds the file: the window's reads take
    // their lock statement by statement meanwhile (the reader's do anyway).
    database_.connection().setAutoCommit(true);
    similarRefresh_ = runInBackground(
        context,
        [database = &database_]() -> QStringList {
            QStringList outcome;
            try {
                const std::unique_ptr<db::Conn> writer = database->openWriter();
                // Each step opens its own write. A throw in the first step skips the second; a
                // list left empty means neither step had anything to make.
                writer->beginWrite();
                if (catalogue::refreshSimilarCodes(*writer))
                    outcome << QStringLiteral("Made");
                writer->beginWrite();
                if (catalogue::refreshWordIndex(*writer))
                    outcome << QStringLiteral("Word index made");
            } catch (const Error& e) {
                // `Error` and `std::exception` failures become log lines rather than escaping
                // through the future.
                outcome << QStringLiteral("Not made: ") + e.message();
            } catch (const std::exception& e) {
                outcome << QStringLiteral("Not made: ") + QString::fromLocal8Bit(e.what());
            }
            return outcome;
        },
        [this](const QStringList& outcome) { similarCodesRefreshed(outcome); });
}

// Blocks until the worker ends and handles the outcome at once. The callback that arrives later
// finds the future cleared and returns.
void Session::waitForSimilarCodes() {
    if (similarRefresh_.valid())
        similarCodesRefreshed(similarRefresh_.get());
}

void Session::similarCodesRefreshed(const QStringList& outcome) {
    if (!similarRefresh_.valid())
        return;  // told already, by a wait
    // Clearing the future lets a later `refreshSimilarCodes` start again.
    similarRefresh_ = {};
    database_.connection().setAutoCommit(false);
    for (const QString& line : outcome)
        log_->add(QStringLiteral("TMainForm::SimilarCodes"), line);
}

void Session::logLocations(const QStringList& distributionFiles) {
    // Where each file was found, so that a support call can tell which copy was used.
    const QString title = QStringLiteral("TMainForm::Locations");
    log_->add(title,
              QStringLiteral("Layout=") + (locations_.packaged()    ? QStringLiteral("package")
                                           : locations_.installed() ? QStringLiteral("installed")
                                                                    : QStringLiteral("portable")));
    // Which copy of the program runs: the system's package, or a copy of a user's own.
    log_->add(title, QStringLiteral("Program=") + QCoreApplication::applicationFilePath() +
                         QLatin1Char(' ') + fileVersionString() +
                         (locations_.packaged()
                              ? QStringLiteral(" (package ") + locations_.packageVersion + u')'
                              : QString()));
    // The variable is set just before a hand-over exec. It is logged once and removed, so programs
    // started later do not inherit it.
    const QString handedOver = qEnvironmentVariable(kHandedOverFromVariable);
    if (!handedOver.isEmpty()) {
        log_->add(title, QStringLiteral("StartedInPlaceOf=") + handedOver);
        qunsetenv(kHandedOverFromVariable);
    }
    log_->add(title,
              QStringLiteral("Catalogue=") + locations_.catalogueFile +
                  (locations_.catalogueWritable ? QString() : QStringLiteral(" (read-only)")));
    log_->add(title, QStringLiteral("Settings=") + locations_.settingsDir);
    // Each file changes only the keys it names, the first listed counting most.
    log_->add(title,
              QStringLiteral("Distribution=") +
                  (distributionFiles.isEmpty() ? QStringLiteral("(built-in defaults)")
                                               : distributionFiles.join(QStringLiteral(" over ")) +
                                                     QStringLiteral(" over built-in defaults")));
    log_->add(title, QStringLiteral("Data=") + locations_.dataDir);
    log_->add(title, QStringLiteral("Downloads=") + locations_.downloadDir);
}

void Session::installCatalogueFont() {
    if (systemFontFamilies().contains(kFontFamily))
        return;
    // The file name is appended directly to `dataDir`, so that path has to end with a separator.
    const QString file = locations_.dataDir + QStringLiteral("VexoCatalog.ttf");
    // A missing file, or a failed registration, leaves `fontId_` at -1, and removal then does
    // nothing.
    if (QFile::exists(file))
        fontId_ = QFontDatabase::addApplicationFont(file);
}

void Session::removeCatalogueFont() {
    if (fontId_ < 0)
        return;
    QFontDatabase::removeApplicationFont(fontId_);
    // Resetting the id makes a second call a no-op.
    fontId_ = -1;
}

}  // namespace vexo::app
