#pragma once

#include <QString>
#include <QStringList>
#include <future>
#include <memory>
#include <optional>

#include "core/CustomerList.h"
#include "core/Locations.h"
#include "core/UserState.h"
#include "db/CatalogueDatabase.h"
#include "settings/Distribution.h"

namespace vexo {
class DebugLog;
}

namespace vexo::catalogue {
class Catalogue;
class CatalogueReader;
}  // namespace vexo::catalogue
namespace vexo::update {
class UpdateService;
}

namespace vexo::app {

// One run of the program as its windows use it: where its files are, the distribution's
// settings, the diagnostic log, the user's catalogue (its copy prepared first), the menu font,
// the per-user state and customer's list, the catalogue's database with its background reader, and
// the update worker's service. It owns every thread the program keeps (the reader's, the state
// writer's, the update worker's). Making it is the start-up work before any window; the main window
// is handed it and must go before it.
class Session {
public:
    // Where the program runs from; tests give a temporary program folder and may force the
    // folder's writability (a root test runner can write everywhere).
    struct Options {
        // Where everything is; empty: as the program's own folder says (Locations::forProgram).
        std::optional<Locations> locations;
        // A portable program in this folder (tests), with its writability forced when given.
        QString programDir;
        std::optional<bool> programDirWritable;
        // The catalogue's key, derived beforehand (deriveCatalogueKey); empty: from the password.
        std::shared_future<db::CatalogueKey> catalogueKey;
    };

    // Starts deriving the key of the catalogue at `locations` from the distribution's password,
    // in the background: an encrypted catalogue's first opening then does not spend the
    // derivation on the window's thread.
    static std::shared_future<db::CatalogueKey> deriveCatalogueKey(const Locations& locations);

    // Opens the catalogue; throws (vexo::Error, db::SqlError) when it cannot, as start-up
    // reports those.
    explicit Session(const Options& options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Locations& locations() const { return locations_; }
    const settings::Distribution& distribution() const { return dist_; }
    DebugLog& log() const { return *log_; }
    db::CatalogueDatabase& database() { return database_; }
    catalogue::Catalogue& catalogue() { return *catalogue_; }
    catalogue::CatalogueReader& reader() { return *reader_; }
    UserState& userState() { return userState_; }
    CustomerList& customerList() { return customerList_; }
    update::UpdateService& updates() { return *updates_; }

    // Makes the catalogue's similar codes and its word index when what they derive from changed
    // (the first open of a catalogue without them), off the window's thread, on a connection of its
    // own; the window's connection holds no lock meanwhile (it reads statement by statement).
    // Failures are logged: the searches work without them. `context` (on the window's thread) hears
    // of the end.
    void refreshSimilarCodes(QObject* context);
    // Waits for a refresh under way: before anything else writes the catalogue.
    void waitForSimilarCodes();

private:
    void logLocations(const QStringList& distributionFiles);
    // The refresh has ended: the window's connection reads in one transaction again.
    void similarCodesRefreshed(const QStringList& outcome);
    void installCatalogueFont();
    void removeCatalogueFont();

    Locations locations_;
    settings::Distribution dist_;
    std::unique_ptr<DebugLog> log_;
    int fontId_ = -1;
    db::CatalogueDatabase database_;
    std::unique_ptr<catalogue::Catalogue> catalogue_;
    std::unique_ptr<catalogue::CatalogueReader> reader_;
    UserState userState_;
    CustomerList customerList_;
    std::unique_ptr<update::UpdateService> updates_;
    std::shared_future<QStringList> similarRefresh_;  // the log's lines; valid while it runs
};

}  // namespace vexo::app
