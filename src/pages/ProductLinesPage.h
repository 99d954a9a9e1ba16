#pragma once

#include <QImage>
#include <QList>
#include <QWidget>
#include <atomic>
#include <future>
#include <memory>

class QLabel;
class QStackedWidget;

namespace vexo::catalogue {
class Catalogue;
class CatalogueReader;
struct ProductLine;
}  // namespace vexo::catalogue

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
    // `htmlBaseDir` is where relative references of the lines' HTML resolve. With a reader the
    // lines are read in the background.
    ProductLinesPage(catalogue::Catalogue& catalogue, catalogue::CatalogueReader* reader,
                     CopyMenu& copyMenu, const QString& htmlBaseDir, QWidget* parent);

    // Builds the list anew from the catalogue. The lines are read and their pictures decoded in
    // the background and shown as they arrive; the page waits for them only when it is shown
    // before they have.
    void fillList();
    ~ProductLinesPage() override;
    void showList();
    // The keyboard's place on the page: the list, or the line's text when a line shows.
    void focusMainControl();
    // From a line's details back to the list (Backspace, Alt+Left); false on the list itself.
    bool goBack();

signals:
    // The line's picture was clicked.
    void imageRequested(const QByteArray& picture, const QString& caption);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showLine(int id);
    void buildList(const QList<catalogue::ProductLine>& lines);
    // Puts the decoded pictures of list `generation` into the list (waiting for them when they
    // are still being decoded); nothing when the list was built anew since.
    void takePictures(int generation);

    catalogue::Catalogue& catalogue_;
    catalogue::CatalogueReader* reader_;
    quint64 linesRequest_ = 0;  // the reader's answer awaited, 0 when none
    QStackedWidget* sheets_;
    QWidget* listSheet_;
    QWidget* detailsSheet_;
    HtmlTableGrid* list_;
    QLabel* lineName_;
    ui::RichTextLabel* description_;
    ui::RichTextLabel* purpose_;
    CatalogueHtmlView* html_;
    PictureView* picture_;
    std::shared_future<QList<QImage>> pictures_;       // of the list built last
    std::shared_ptr<std::atomic<bool>> dropPictures_;  // tells that decoding it is pointless
    int generation_ = 0;
    int picturesTaken_ = 0;  // the generation whose pictures are in the list
};

}  // namespace vexo::pages
