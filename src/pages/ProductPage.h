#pragma once

#include <QLabel>
#include <QObject>
#include <QTableWidget>

#include "db/Query.h"
#include "pages/Widgets.h"

namespace vexo::app {
class TMainForm;
}

namespace vexo::pages {

// The product page: title, pictures, dimensions and contents, and every configuration it fits.
class ProductPage : public QObject {
    Q_OBJECT
public:
    ProductPage(app::TMainForm& main, QWidget* page);

    void ShowProduct(int id, bool fromUpdates);
    void closeQueries();

    DBText* DBText3;
    LinkLabel* JvLinkLabel2;
    LinkLabel* JvLinkLabel4;
    DBImage* ProdImageBig;
    DBImage* ProdImage1;
    DBImage* ProdImage2;
    DBImage* ProdImage3;
    DBImage* ProdImage4;
    QTableWidget* ProdDetailsGrid;
    QLabel* StaticText1;
    DBGrid* ResultGrid4;

    db::Query ProductQuery;
    db::Query ApplicabilityQuery;

    // The product-details grid's whole content as text.
    QString detailsText() const;

public slots:
    void ProdImageSwap(DBImage* thumbnail);
    void ProdImageShow();
    void JvLinkLabel2LinkClick();
    void JvLinkLabel4LinkClick();

signals:
    // The large picture was clicked: open the image window on this query and field.
    void imageWindowRequested(db::Query* query, const QString& field, const QString& caption);

private:
    void fitDetailsRows();
    app::TMainForm& main_;
};

// Columns of the applicability grids of the card pages and the product page.
std::vector<ColumnDef> applicabilityColumns(bool productPage);

}  // namespace vexo::pages
