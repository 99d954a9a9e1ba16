#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "import/ImportHost.h"
#include "update/HttpTransport.h"
#include "update/PackageFile.h"
#include "update/PackageSignature.h"
#include "update/UpdateEnvironment.h"
#include "update/UpdateReporter.h"

namespace vexo::db {
class Conn;
class Statements;
}  // namespace vexo::db

namespace vexo::update {

// A data package the run will not take: its signature does not verify, it is cut or larger than
// announced, or it is older than what is installed. The run ends with nothing written.
class PackageRefused : public vexo::Error {
public:
    using Error::Error;
};

// One update run: the version check with the installer step, the catalogue and media packages
// (check, download, decode, import), the records and the report, all inside one error policy
// that either ends the run or starts it again. It owns no thread: run() is the body of whatever
// thread calls it, and cancel() may come from any other thread.
class UpdateRun : private import::ImportHost {
public:
    UpdateRun(UpdateEnvironment env, HttpTransport& transport, UpdateReporter& reporter);
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    void run();

    // Thread-safe. Stops the run at its next step: a transfer breaks, a pause ends, and a
    // compaction or import statement under way is interrupted. The bookkeeping that must finish
    // (records after a finished import, the record of a started installer) is left to finish.
    void cancel();
    bool cancelled() const override { return cancelled_.load(); }

private:
    enum class Outcome { Next, EndPath, EndedEarly };

    // Marks the compaction or the imports as what a cancel may interrupt, for as long as it
    // lives.
    class Interruptible {
    public:
        explicit Interruptible(UpdateRun& run);
        ~Interruptible();
        Interruptible(const Interruptible&) = delete;
        Interruptible& operator=(const Interruptible&) = delete;

    private:
        UpdateRun& run_;
    };

    // ImportHost
    int lastProgress() const override { return lastProgress_; }
    void postProgress(int position) override;
    void postShowWaiting() override;

    // Transport (UpdateRunHttp.cpp)
    void prepareHttp();
    void setupProxy();
    // GET of a resource of the update server; a body over maxBody fails with tooLargeText.
    HttpResponse request(const QString& resource, qint64 maxBody, const QString& tooLargeText);
    // The same with the body into `sink` (a package into its file).
    HttpResponse transfer(const QString& resource, qint64 maxBody, BodySink& sink);
    QString requestUrl(const QString& resource) const;
    QString supportSentence() const;
    QString downloadErrorText() const;
    QString dataFormatErrorText() const;

    // Reporting (UpdateRun.cpp)
    void postProgressRange(int maximum);
    // The window as a run leaves it: empty bar and status, "Ok".
    void showEnded();
    void pause(int ms);
    void log(const QString& title, const QString& text);
    int askProxyCredentials();
    int askProxySettings();

    // Stages (UpdateRunStages.cpp)
    Outcome applicationCheck();
    Outcome installerStep();
    Outcome catalogueCheck();
    Outcome downloadAndImport();
    // Decodes the downloaded package as it imports it; false (the package no longer needed,
    // nothing of it written) when it does not decode, which the user is told unless the run was
    // cancelled. Other failures of the import are passed on.
    struct Package;
    bool importPackage(Package& package, bool media);

    // Package signatures (UpdateRunVerify.cpp), checked unless distribution.ini says
    // PackagePublicKey=none.
    bool verifyingPackages() const;
    // A needed package that its check answer already condemns: older than the newest recorded
    // one of its kind, announced without a signature or larger than any package can be.
    void refuseBeforeDownload(PackageKind kind, const Package& package);
    // The downloaded file against its check answer, before anything decodes it; logs the verdict.
    void acceptPackage(PackageKind kind, const Package& package, PackageFile& file);
    [[noreturn]] void refusePackage(PackageKind kind, const QString& logReason,
                                    const QString& userReason);
    [[noreturn]] void refusePackage(PackageKind kind, PackageVerdict verdict);
    // With a package key, a check answer counts only while it is signed and current
    // (CheckAnswer.h); returns the answer without its validity token, whose leading tokens are
    // read as before.
    QByteArray acceptAnswer(const QString& resource, const QByteArray& answer);
    HttpResponse downloadPackage(const QString& resource, PackageKind kind, const Package& package,
                                 PackageFile& file);

    // Records and report (UpdateRunRecords.cpp)
    Outcome updateRecords(bool mediaImported, bool catalogueImported);
    bool compact();

    // Error policy (UpdateRunErrors.cpp); true when the run starts again.
    bool handleError(std::exception_ptr error);
    bool networkQuestion(const QString& text);

    UpdateEnvironment env_;
    HttpTransport& transport_;
    UpdateReporter& reporter_;
    db::Conn& conn_;
    std::unique_ptr<db::Statements> statements_;  // the run's own, one per SQL text

    // Shared with cancel(): the flag, the client a transfer runs on, whether SQLite may be
    // interrupted now, and the pauses it wakes.
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<HttpClient> http_;
    bool interruptible_ = false;

    int lastProgress_ = 0;

    // The check answers and the decisions of the current pass.
    QString appHash_, appVerTs_, appSize_, appVersion_, announcedVersion_, localVersion_;
    // What a packaged program downloads instead of the installer: the system package of the
    // same version (tokens 5 and 6 of the check answer, which other programs ignore).
    QString packageHash_, packageSize_;
    // A data package: what its check answered, and what becomes of it in this pass.
    struct Package {
        QString hash;                       // its identity, token 1 of the check answer
        QString verTs;                      // its version time, token 2
        QString size;                       // its size in bytes, token 3
        bool encrypted = false;             // the check's "Data-state" header
        bool needed = false;                // newer than recorded, and the user wants it
        std::unique_ptr<PackageFile> file;  // downloaded and verified, until imported
    };
    Package catalogue_, media_;
    bool appAccepted_ = false;
    qint64 sizeTotal_ = 0;
    bool newProductsFound_ = false;
};

}  // namespace vexo::update
