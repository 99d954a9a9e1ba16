#pragma once

#include <QWidget>

#include "pages/Columns.h"

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;

namespace vexo::catalogue {
class Catalogue;
}

namespace vexo::pages {

struct PrintedProduct;
class CopyMenu;
class DataGrid;
class LinkLabel;
class PictureView;

// Where a product page was opened from; the back link leads there.
enum class ProductOrigin { Search, UpdateResults };

// The product page: title, pictures, dimensions and contents, and every configuration it fits.
class ProductPage : public QWidget {
    Q_OBJECT
public:
    ProductPage(catalogue::Catalogue& catalogue, CopyMenu& copyMenu, QWidget* parent);

    void showProduct(int productId, ProductOrigin origin);
    // The keyboard's place on a product just opened: its applicability, whose rows the arrows
    // read and Ctrl+E saves.
    void focusMainControl();
    // Empties the page (nothing shown until the next product).
    void clear();
    // Follows the back link that shows (Backspace, Alt+Left).
    void goBack();
    // The page as printed; the print preview (Ctrl+P) and saving as PDF (Ctrl+Shift+S), also
    // offered from the page's context menu.
    PrintedProduct printed() const;
    void printPreview();
    void saveAsPdf();

signals:
    void searchRequested();         // "на страницу поиска"
    void updateResultsRequested();  // "на страницу обновлений продукции"
    // Insert, the context menu or a button asked for the product in the customer's list.
    void addToListRequested(int productId);
    // The large picture was clicked.
    void imageRequested(const QByteArray& picture, const QString& caption);

private:
    void showPicture(int index);
    void fitDetailsRows();
    void setDetails(const QString& size, const QString& contents);

    catalogue::Catalogue& catalogue_;
    QLabel* title_;
    LinkLabel* searchLink_;
    LinkLabel* updatesLink_;
    PictureView* bigPicture_;
    PictureView* thumbnails_[4];
    QTableWidget* details_;
    QLabel* applicabilityHeading_;
    ApplicabilityModel* applicabilityRows_;
    DataGrid* applicability_;
    QString code_;
    int productId_ = 0;
    QPushButton* addToList_;
};

}  // namespace vexo::pages
