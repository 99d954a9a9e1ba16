#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>

class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace vexo::pages {
class CodeSearchPage;
class CopyMenu;
class CustomerListModel;
class CustomerListWindow;
class LinkLabel;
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
class Session;

// The single main window: it owns the pages and wires them to each other and to the session's
// catalogue; the pages know nothing of each other or of this window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window of a session, which must outlive it.
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    Session& session() const { return session_; }
    bool isUpdateWindowOpen() const { return updateWindowOpen_; }

    // Returns every page to its initial state (also after a catalogue update).
    void resetPages();
    // Shows the update results page, closing the update window first when one is open.
    void showUpdateResults();
    void showProduct(int productId, pages::ProductOrigin origin);
    // Adds a product to the customer's list (one more when listed), as the pages ask.
    void addToCustomerList(int productId);
    // The list's window, opened or brought to the front.
    void openCustomerList();
    // Closes the update window, then this window, so that a started installer can replace the
    // program.
    void closeForInstaller();
    // A second start asked this instance to come to the front.
    void bringToFront();

    // Test seam: adjusts what an update run is given (folders, pauses, the installer start).
    static void setUpdateEnvironmentHook(std::function<void(update::UpdateEnvironment&)> hook);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void buildMenu(QWidget* topPanel);
    void buildPages();
    // The pages the first frame does not show, built right after it (or when first needed):
    // the code searches' tabs, the product page, the product lines and the update results.
    void buildLaterPages();
    void buildShortcuts();
    void goBack();
    QPushButton* makeMenuButton(const char* name, const QString& caption);
    void layoutMenuButtons();
    // The search and product-line buttons show which of the two pages is open.
    void markMenuButton(QPushButton* current);
    void openSearch();
    // The menu's mark and the keyboard follow the page shown.
    void pageShown();
    // Into the current search tab's input, its text selected.
    void focusSearchInput();
    void openProductLines();
    void openUpdateWindow();
    void checkSimilarCodes();
    // What the reader reads for a shown window: the new products, and whether the similar codes
    // are up to date.
    void startBackgroundReads();
    void openFeedback();
    void openWebSite();
    void openProxySettings();
    void openImageWindow(const QByteArray& picture, const QString& caption);
    void closeUpdateWindow();
    void showCustomerListTotals();

    Session& session_;
    bool updateWindowOpen_ = false;
    // The start-up's check of the similar codes has run (after the first frame, or first thing
    // when an update is asked for sooner).
    bool similarCodesChecked_ = false;
    // The reader waits for the first frame: before it, it would take a core from the painting.
    bool firstFramePainted_ = false;
    bool productFromSearch_ = true;  // the product page was opened from a search
    QPointer<QWidget> updateWindow_;

    QWidget* menuPanel_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* productsButton_ = nullptr;
    QStackedWidget* pageStack_ = nullptr;
    QWidget* searchPage_ = nullptr;
    QTabWidget* searchTabs_ = nullptr;
    pages::CopyMenu* copyMenu_ = nullptr;
    pages::VehicleSearchPage* vehicleSearch_ = nullptr;
    QWidget* codeSheet_ = nullptr;  // the tabs of the code searches, which hold them once built
    QWidget* crossSheet_ = nullptr;
    pages::CodeSearchPage* codeSearch_ = nullptr;
    pages::CodeSearchPage* crossSearch_ = nullptr;
    pages::ProductPage* productPage_ = nullptr;
    pages::ProductLinesPage* productLines_ = nullptr;
    pages::UpdateResultsPage* updateResults_ = nullptr;
    pages::StatusLine* statusLine_ = nullptr;
    pages::CustomerListModel* customerList_ = nullptr;
    pages::LinkLabel* customerListLink_ = nullptr;
    QPointer<pages::CustomerListWindow> customerListWindow_;
    QTimer* newProductsTimer_ = nullptr;
    InstallationReport* installationReport_ = nullptr;
};

}  // namespace vexo::app
