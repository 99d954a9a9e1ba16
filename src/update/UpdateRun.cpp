/*
 * Runs one update from the calling thread while letting any other thread stop it. run() repeats a
 * pass, the application check and then the catalogue check, and starts a new pass only when
 * handleError() returns true. cancel() shares mutex_ with pause(), the Interruptible guard and the
 * transfer client. It sets the flag, aborts the client, interrupts SQLite only while a guard
 * lives, and wakes any pause. Posted progress is also kept as the last position for the import
 * host.
 */
#include "update/UpdateRun.h"

#include <chrono>

#include "core/DebugLog.h"
#include "db/CatalogueDatabase.h"
#include "db/Statements.h"
#include "settings/ProxySettings.h"
#include "update/UpdateRules.h"
#include "update/UpdateTexts.h"

namespace vexo::update {

UpdateRun::UpdateRun(UpdateEnvironment env, HttpTransport& transport, UpdateReporter& reporter)
    : env_(std::move(env)),
      transport_(transport),
      reporter_(reporter),
      conn_(env_.database->connection()),
      statements_(std::make_unique<db::Statements>(conn_)) {
    // The proxy settings are read and logged once when the run is made, as before every request.
    prepareHttp();
}

UpdateRun::~UpdateRun() {
    cancel();
    // cancel() has already aborted any transfer before the client is dropped. This happens under
    // the same lock that prepareHttp() swaps the client under.
    std::lock_guard lock(mutex_);
    http_.reset();
}

void UpdateRun::run() {
    log(texts::executeTitle(), QStringLiteral("Started"));
    if (!verifyingPackages())
        log(QStringLiteral("THTTPThread::VerifyPackage"),
            QStringLiteral("PackagePublicKey=none: catalogue and media packages are taken "
                           "unsigned"));
    for (;;) {
        // A new pass forgets every decision of the one before.
        appAccepted_ = false;
        catalogue_ = Package();
        media_ = Package();
        sizeTotal_ = 0;
        bool restart = false;
        try {
            Outcome o = applicationCheck();
            // An EndedEarly return skips showEnded(), because the installer or the results view
            // has taken over the window.
            if (o == Outcome::EndedEarly)
                return;
            if (o == Outcome::Next && catalogueCheck() == Outcome::EndedEarly)
                return;
        } catch (...) {
            try {
                restart = handleError(std::current_exception());
            } catch (...) {
                // The handler's own step failed (a settings file that cannot be written): that
                // error is reported like any other, and the run ends.
                try {
                    handleError(std::current_exception());
                } catch (...) {
                }
                restart = false;
            }
        }
        // A restart loops to a fresh pass. Any other ending, EndPath included, leaves the window
        // reset by showEnded().
        if (!restart)
            break;
    }
    showEnded();
}

void UpdateRun::showEnded() {
    postProgressRange(0);
    reporter_.status(QString());
    reporter_.buttonCaption(QStringLiteral("Ok"));
}

void UpdateRun::cancel() {
    // The flag is set before the lock is taken. A pause waiting on mutex_ therefore finds it true
    // when its predicate is rechecked on the wake.
    cancelled_.store(true);
    std::lock_guard lock(mutex_);
    if (http_)
        http_->abort();
    if (interruptible_)
        conn_.interrupt();
    wake_.notify_all();
}

UpdateRun::Interruptible::Interruptible(UpdateRun& run) : run_(run) {
    std::lock_guard lock(run_.mutex_);
    run_.interruptible_ = true;
}

UpdateRun::Interruptible::~Interruptible() {
    std::lock_guard lock(run_.mutex_);
    run_.interruptible_ = false;
}

void UpdateRun::postProgress(int position) {
    lastProgress_ = position;
    reporter_.progress(position);
}

void UpdateRun::postProgressRange(int maximum) {
    lastProgress_ = 0;
    reporter_.progressRange(maximum);
}

void UpdateRun::postShowWaiting() {
    reporter_.showWaiting();
}

void UpdateRun::pause(int ms) {
    std::unique_lock lock(mutex_);
    // Returns after ms milliseconds or as soon as the run is cancelled, whichever comes first. If
    // the run was cancelled before the call, it returns at once.
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled_.load(); });
}

void UpdateRun::log(const QString& title, const QString& text) {
    if (env_.log)
        env_.log->add(title, text);
}

int UpdateRun::askProxyCredentials() {
    settings::ProxySettings record;
    settings::loadProxySettings(env_.settingsDir, record);
    const int answer = reporter_.editProxyCredentials(record);
    // The record is saved only on a positive answer. Any other answer leaves the stored settings
    // as they were.
    if (isPositive(answer))
        settings::saveProxySettings(env_.settingsDir, env_.settingsDirWritable, record);
    return answer;
}

int UpdateRun::askProxySettings() {
    settings::ProxySettings record;
    settings::loadProxySettings(env_.settingsDir, record);
    const int answer = reporter_.editProxySettings(record);
    if (isPositive(answer))
        settings::saveProxySettings(env_.settingsDir, env_.settingsDirWritable, record);
    return answer;
}

}  // namespace vexo::update
