#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "core/DebugLog.h"
#include "db/CatalogueDatabase.h"
#include "db/Query.h"
#include "settings/Distribution.h"

namespace vexo::pages {
class VehicleSearchPage;
class CodeSearchPage;
class CrossSearchPage;
class ProductPage;
class ProductLinesPage;
class UpdateResultsPage;
class CopyMenu;
}  // namespace vexo::pages

namespace vexo::db {
class Query;
}

namespace vexo::update {
struct UpdateEnvironment;
}

namespace vexo::app {

// The single main window: owns the catalogue connection, the pages' queries and the log.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Where the program runs from; tests give a temporary program folder and may force the
    // folder's writability (a root test runner can write everywhere).
    struct Options {
        QString programDir;                      // empty: the executable's folder
        std::optional<bool> programDirWritable;  // empty: isDirectoryWritable(programDir)
    };

    // Opens the catalogue; throws (vexo::Error, db::SqlError) when it cannot, as start-up
    // reports those.
    explicit TMainForm(const Options& options = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Members other parts of the program use.
    QString DownloadDir;
    QString ProgramDir;
    bool ProgramDirWritable = false;
    bool UpdateWindowOpen = false;
    int SelectedConfId = -1;
    QString SelectedVolumeName;
    QPointer<QWidget> ImageWindow;
    std::unique_ptr<DebugLog> debugLog;
    DebugLog& Log() { return *debugLog; }
    db::CatalogueDatabase Database;
    db::Conn& Conn = Database.connection();
    settings::Distribution Dist;

    // The scratch read-only query (make lists, probe, status line).
    db::Query SearhSelQuery1{Conn};

    void ResetPages();
    void LayoutMenuButtons();
    void InstallCatalogFont();
    void RemoveCatalogFont();
    void CloseForInstaller();
    void ShowUpdateResults();
    void ShowProduct(int id, bool fromUpdates);

    // The update window that is open now, if any; the main window closes it before it goes.
    void setUpdateWindow(QWidget* w) { updateWindow_ = w; }
    QWidget* updateWindow() const { return updateWindow_; }
    // Test seam: adjusts what an update run is given (folders, pauses, the installer start).
    static void setUpdateEnvironmentHook(std::function<void(update::UpdateEnvironment&)> hook);

    // Controls by design name.
    QWidget* TopPanel;
    QLabel* Logo;
    QWidget* MainMenuPanel;
    QPushButton* MenuButtonSearch;
    QPushButton* MenuButtonProd;
    QPushButton* MenuButtonUpdate;
    QPushButton* MenuButtonFeedback;
    QPushButton* MenuButtonWeb;
    QButtonGroup* MenuGroup;
    QStackedWidget* MainPageControl;
    QWidget* PageSearch;
    QWidget* PageProduct;
    QWidget* PageAboutProd;
    QWidget* PageUpdateResult;
    QTabWidget* SearchPageControl;
    QWidget* SearchSheet1;
    QWidget* SearchSheet2;
    QWidget* SearchSheet3;
    QLabel* BottomPanel;
    QLabel* UpdateInfoLabel;
    QTimer* Timer1;

    // The pages; each is owned by its sheet.
    pages::VehicleSearchPage* vehicleSearch = nullptr;
    pages::CodeSearchPage* codeSearch = nullptr;
    pages::CrossSearchPage* crossSearch = nullptr;
    pages::ProductPage* productPage = nullptr;
    pages::ProductLinesPage* productLines = nullptr;
    pages::UpdateResultsPage* updateResults = nullptr;
    pages::CopyMenu* copyMenu = nullptr;

    // Opens the image window modally on a query's picture field.
    void openImageWindow(db::Query* query, const QString& field, const QString& caption);
    void RefreshStatusLine();
    // Closes the update window first when one is open.
    void closeUpdateWindow();

    static QString styleSheet();  // the built-in look "Vexo (internal)"

public slots:
    void MenuButtonSearchClick();
    void MenuButtonProdClick();
    void MenuButtonUpdateClick();
    void MenuButtonFeedbackClick();
    void MenuButtonWebClick();
    void Timer1Timer();
    // A second start asked this instance to come to the front.
    void BringToFront();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    QPushButton* makeMenuButton(const char* name, const QString& caption);

    QPointer<QWidget> updateWindow_;
    int fontId_ = -1;
    bool fontRegistered_ = false;
};

// The splash window of this run, closed by the main window's first show.
void setSplash(QWidget* splash);

// Families installed on the system, read once (a private registration does not show in it).
const QStringList& systemFontFamilies();

}  // namespace vexo::app
