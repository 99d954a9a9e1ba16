#pragma once

#include <QLabel>
#include <QObject>
#include <QStackedWidget>
#include <QTextBrowser>

#include "db/Query.h"
#include "pages/Widgets.h"

namespace vexo::app {
class TMainForm;
}

namespace vexo::pages {

// Shows catalogue HTML without scripts or network: only files below the program folder load.
class CatalogueHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    CatalogueHtmlView(const QString& name, const QString& baseDir, QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString baseDir_;
};

// The brand's product lines: a list with pictures, and a details sheet per line.
class ProductLinesPage : public QObject {
    Q_OBJECT
public:
    ProductLinesPage(app::TMainForm& main, QWidget* page);

    void fillList();
    void showList();

    QStackedWidget* ProdAboutPageControl;
    QWidget* ProdAboutList;
    QWidget* ProdAboutDetails;
    QLabel* JvHTLabel1;
    QLabel* JvHTLabel2;
    HtmlTableGrid* ProdListGrid;
    DBText* DBText4;
    LinkLabel* JvLinkLabel3;
    QLabel* ProdAboutDetail1;
    QLabel* ProdAboutDetail2;
    CatalogueHtmlView* ProdHTML;
    DBImage* ProdAboutImage;

    db::Query LineQuery;

public slots:
    void ProdListGridAnchorClick(const QString& anchor);
    void JvLinkLabel3LinkClick();
    void ProdAboutListShow();
    void ProdAboutDetailsShow();
    void ProdAboutImageClick();

signals:
    void imageWindowRequested(db::Query* query, const QString& field, const QString& caption);

private:
    app::TMainForm& main_;
};

}  // namespace vexo::pages
