#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "core/Locations.h"
#include "core/UserState.h"
#include "db/CatalogueDatabase.h"
#include "settings/Distribution.h"

class QButtonGroup;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace vexo {
class DebugLog;
}

namespace vexo::catalogue {
class Catalogue;
class CatalogueReader;
}  // namespace vexo::catalogue

namespace vexo::pages {
class CodeSearchPage;
class CopyMenu;
class ProductLinesPage;
class ProductPage;
class StatusLine;
class UpdateResultsPage;
class VehicleSearchPage;
enum class ProductOrigin;
}  // namespace vexo::pages

namespace vexo::update {
struct UpdateEnvironment;
}

namespace vexo::app {

class InstallationReport;

// The single main window: it owns the catalogue connection, the diagnostic log and the pages,
// and wires the pages together; the pages know nothing of each other or of this window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Where the program runs from; tests give a temporary program folder and may force the
    // folder's writability (a root test runner can write everywhere).
    struct Options {
        // Where everything is; empty: as the program's own folder says (Locations::forProgram).
        std::optional<Locations> locations;
        // A portable program in this folder (tests), with its writability forced when given.
        QString programDir;
        std::optional<bool> programDirWritable;
    };

    // Opens the catalogue; throws (vexo::Error, db::SqlError) when it cannot, as start-up reports
    // those.
    explicit MainWindow(const Options& options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    const Locations& locations() const { return locations_; }
    const QString& programDir() const { return locations_.programDir; }
    bool programDirWritable() const { return locations_.catalogueWritable; }
    const QString& downloadDir() const { return locations_.downloadDir; }
    const settings::Distribution& distribution() const { return dist_; }
    DebugLog& log() const { return *log_; }
    // The catalogue file and its connection (tests reach the data through it).
    db::CatalogueDatabase& database() { return database_; }
    bool isUpdateWindowOpen() const { return updateWindowOpen_; }

    // Returns every page to its initial state (also after a catalogue update).
    void resetPages();
    // Shows the update results page, closing the update window first when one is open.
    void showUpdateResults();
    void showProduct(int productId, pages::ProductOrigin origin);
    // Closes the update window, then this window, so that a started installer can replace the
    // program.
    void closeForInstaller();
    // A second start asked this instance to come to the front.
    void bringToFront();

    // Test seam: adjusts what an update run is given (folders, pauses, the installer start).
    static void setUpdateEnvironmentHook(std::function<void(update::UpdateEnvironment&)> hook);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void buildMenu(QWidget* topPanel);
    void buildPages();
    void buildShortcuts();
    void goBack();
    QPushButton* makeMenuButton(const char* name, const QString& caption);
    void layoutMenuButtons();
    void logLocations(const QString& distributionFile);
    void installCatalogueFont();
    void removeCatalogueFont();
    void openSearch();
    void openProductLines();
    void openUpdateWindow();
    void openFeedback();
    void openWebSite();
    void openProxySettings();
    void openImageWindow(const QByteArray& picture, const QString& caption);
    void closeUpdateWindow();

    Locations locations_;
    settings::Distribution dist_;
    std::unique_ptr<DebugLog> log_;
    db::CatalogueDatabase database_;
    std::unique_ptr<catalogue::Catalogue> catalogue_;
    catalogue::CatalogueReader* reader_ = nullptr;
    UserState userState_;
    bool updateWindowOpen_ = false;
    QPointer<QWidget> updateWindow_;
    int fontId_ = -1;

    QWidget* menuPanel_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* productsButton_ = nullptr;
    QButtonGroup* menuGroup_ = nullptr;
    QStackedWidget* pageStack_ = nullptr;
    QWidget* searchPage_ = nullptr;
    QTabWidget* searchTabs_ = nullptr;
    pages::CopyMenu* copyMenu_ = nullptr;
    pages::VehicleSearchPage* vehicleSearch_ = nullptr;
    pages::CodeSearchPage* codeSearch_ = nullptr;
    pages::CodeSearchPage* crossSearch_ = nullptr;
    pages::ProductPage* productPage_ = nullptr;
    pages::ProductLinesPage* productLines_ = nullptr;
    pages::UpdateResultsPage* updateResults_ = nullptr;
    pages::StatusLine* statusLine_ = nullptr;
    QTimer* newProductsTimer_ = nullptr;
    InstallationReport* installationReport_ = nullptr;
};

// Families installed on the system, read once (a private registration does not show in it).
const QStringList& systemFontFamilies();

}  // namespace vexo::app
