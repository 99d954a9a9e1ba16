#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <optional>

#include "pages/Columns.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QStackedWidget;

namespace vexo {
class UserState;
}

namespace vexo::catalogue {
class CatalogueReader;
}  // namespace vexo::catalogue

namespace vexo::pages {

class ChoiceBox;
class CopyMenu;
class DataGrid;
class HtmlTreeGrid;
class LinkLabel;
class RecentSearches;

// The first search tab: make, model and engine volume lists, the configurations they match, and
// the brand's products for one configuration, grouped by product group.
class VehicleSearchPage : public QWidget {
    Q_OBJECT
public:
    // The vehicles chosen last are kept per user and offered from a drop-down beside the lists.
    // With a reader, a long list of configurations shows its first screenful at once and the
    // rest when the reader has read it.
    VehicleSearchPage(catalogue::Catalogue& catalogue, catalogue::CatalogueReader* reader,
                      UserState& userState, CopyMenu& copyMenu, QWidget* parent);

    // The start state: makes listed, models and volumes empty, instructions shown, no products.
    void reset();
    // From a configuration's products back to the configurations; false elsewhere.
    bool goBack();
    // The keyboard's way in: the make list.
    void focusInput();

signals:
    void productRequested(int productId);
    // Insert, the context menu or a button asked for the product in the customer's list.
    void addToListRequested(int productId);

private:
    void makeChosen();
    void modelChosen();
    void volumeChosen();
    // Narrow the lists below a level to its item; false when the make is "Выбор".
    bool takeMake();
    void takeModel();
    void takeVolume();
    // Lists the configurations of the current choice; the grid takes the focus unless the user
    // is still browsing a list with the keyboard.
    void showConfigurations();
    // "Конфигурации Lada - Granta.csv": what a saved table holds, and of which vehicle.
    QString csvName(const QString& what) const;
    // The whole listing of which the grid shows the first part: the rows shown stay.
    void takeRestOfConfigurations(const QList<catalogue::Configuration>& whole);
    void openConfiguration(int row);
    void backToConfigurations();
    void showConfigurationProducts(int confDetailId);
    // Hides the products whose words do not hold every word of the filter, and the groups left
    // empty; an empty filter shows the list as it came.
    void filterProducts();
    void fillList(ChoiceBox* box, int parentId);
    bool browsing() const;
    void rememberVehicle();
    void fillRecentMenu();
    // Chooses a remembered make, model and volume, as far as the catalogue still has them.
    void chooseVehicle(const QStringList& names);

    catalogue::Catalogue& catalogue_;
    catalogue::CatalogueReader* reader_;
    quint64 configurationsRequest_ = 0;  // the reader's answer awaited, 0 when none
    ChoiceBox* makeBox_;
    ChoiceBox* modelBox_;
    ChoiceBox* volumeBox_;
    QLabel* infoLabel_;
    LinkLabel* backLink_;
    RecentSearches* recent_;
    QToolButton* recentButton_;
    QStackedWidget* results_;
    QWidget* instructionSheet_;
    QWidget* configurationSheet_;
    QWidget* productSheet_;
    ConfigurationModel* configurations_;
    ConfigurationModel* chosenConfiguration_;
    DataGrid* configurationGrid_;
    DataGrid* chosenConfigurationGrid_;
    HtmlTreeGrid* productGrid_;
    QLineEdit* productFilter_;
    int shownConfDetailId_ = 0;
    // The words of the shown configuration's products (catalogue::indexedText), read at the
    // filter's first use.
    std::optional<QHash<int, QString>> productWords_;
    // The engine-volume node the listing is narrowed to; -1 when none.
    int selectedConfId_ = -1;
    QString selectedVolumeName_;
};

}  // namespace vexo::pages
