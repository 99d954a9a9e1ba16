#pragma once

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QStackedWidget>

#include "db/Query.h"
#include "pages/Widgets.h"

namespace vexo::app {
class TMainForm;
}

namespace vexo::pages {

// The first search tab: make, model and engine volume lists, the configurations they match and
// the brand's products for one configuration.
class VehicleSearchPage : public QObject {
    Q_OBJECT
public:
    VehicleSearchPage(app::TMainForm& main, QWidget* sheet);

    // Steps of the main window's reset: the make list fill and the emptied product list.
    void fillMakes();
    void clearProducts();
    void closeQueries();
    void showInstructions();

    void ShowConfigurations();
    void ShowConfigurationProducts(int confDetailId);

    QComboBox* JvComboBox1;
    QComboBox* JvComboBox2;
    QComboBox* JvComboBox3;
    QLabel* SearchInfoLabel;
    LinkLabel* SearchBackLink;
    QStackedWidget* SearchResultPageControl;
    QWidget* SearchResultSheet1;
    QWidget* SearchResultSheet2;
    QWidget* SearchResultSheet3;
    QLabel* JvLabel1;
    DBGrid* ResultGrid1;
    DBGrid* ResultGrid2;
    HtmlTreeGrid* ProdResultGrid;

    db::Query ConfQuery;  // bound to both configuration grids
    db::Query ProdQuery;  // the product list, copied into ProdResultGrid

public slots:
    void JvComboBox1Select();
    void JvComboBox2Select();
    void JvComboBox3Select();
    void ResultGrid1DblClickCell(int row);
    void ResultGrid1KeyUp(int key);
    void SearchBackLinkLinkClick();
    void ProdResultGridAnchorClick(const QString& anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyReleased(QObject* watched, QEvent* event);
    void fillList(QComboBox* box, int parentId);
    app::TMainForm& main_;
};

// The configuration grids' columns.
std::vector<ColumnDef> configurationColumns();

}  // namespace vexo::pages
