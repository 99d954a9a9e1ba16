#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace vexo::catalogue {
class Catalogue;
}

namespace vexo::ui {
class RichTextLabel;
}

namespace vexo::pages {

class CatalogueHtmlView;
class CopyMenu;
class HtmlTableGrid;
class LinkLabel;
class PictureView;

// The brand's product lines: a list with pictures, and a details sheet per line.
class ProductLinesPage : public QWidget {
    Q_OBJECT
public:
    // `htmlBaseDir` is where relative references of the lines' HTML resolve.
    ProductLinesPage(catalogue::Catalogue& catalogue, CopyMenu& copyMenu,
                     const QString& htmlBaseDir, QWidget* parent);

    // Builds the list anew from the catalogue.
    void fillList();
    void showList();
    // From a line's details back to the list (Backspace, Alt+Left); false on the list itself.
    bool goBack();

signals:
    // The line's picture was clicked.
    void imageRequested(const QByteArray& picture, const QString& caption);

private:
    void showLine(int id);

    catalogue::Catalogue& catalogue_;
    QStackedWidget* sheets_;
    QWidget* listSheet_;
    QWidget* detailsSheet_;
    HtmlTableGrid* list_;
    QLabel* lineName_;
    ui::RichTextLabel* description_;
    ui::RichTextLabel* purpose_;
    CatalogueHtmlView* html_;
    PictureView* picture_;
};

}  // namespace vexo::pages
