#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QObject>
#include <QPushButton>
#include <QTreeView>

#include "db/Query.h"
#include "pages/Widgets.h"

namespace vexo::app {
class TMainForm;
}

namespace vexo::pages {

// The product card and applicability list that both code searches show for a chosen product.
struct ProductCard {
    DBImage* image = nullptr;
    DBText* code = nullptr;
    DBText* group = nullptr;
    QLabel* description = nullptr;
    LinkLabel* detailsLink = nullptr;
    QLabel* heading = nullptr;
    DBGrid* grid = nullptr;
    db::Query* query = nullptr;  // the search-and-card query
    db::Query* applQuery = nullptr;

    void build(QWidget* sheet, db::Query& cardQuery, db::Query& appl, const QString& imageName,
               const QString& codeName, const QString& groupName, const QString& descriptionName,
               const QString& linkName, const QString& headingName, const QString& gridName,
               int boxHeight, int linkY, int headingY, int gridY, int gridHeight);
    void setDataSource(bool on);
    // Card off, description empty, applicability, heading and link hidden.
    void clear();
    void show(int productId);
    void closeQueries();
    // The product the card shows; 0 when it shows none.
    int productId() const;
};

// Trims blanks and control characters at both ends, as the search fields do.
QString trimInput(const QString& s);
// The cross-reference search's normal form of a typed code.
QString normaliseCrossInput(const QString& s);

// Search by the brand's own part code.
class CodeSearchPage : public QObject {
    Q_OBJECT
public:
    CodeSearchPage(app::TMainForm& main, QWidget* sheet);
    void reset();
    void closeQueries();

    QLineEdit* Edit1;
    QPushButton* AdvGlassButton2;
    QListView* CodeListBox;
    TagListModel* codeList;
    QLabel* SearchResultLabel;
    ProductCard card;
    db::Query CardQuery;
    db::Query ApplQuery;

public slots:
    void AdvGlassButton2Click();
    void Edit1KeyUp(int key);
    void CodeListBoxSelect();
    void JvLinkLabel1LinkClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    app::TMainForm& main_;
};

// Search by another maker's code, falling back to the brand's own codes.
class CrossSearchPage : public QObject {
    Q_OBJECT
public:
    CrossSearchPage(app::TMainForm& main, QWidget* sheet);
    void reset();
    void closeQueries();

    QLineEdit* Edit2;
    QPushButton* LMDButton1;
    QTreeView* TPCodeListBox;
    TagListModel* crossList;
    QLabel* SearchTPResultLabel;
    ProductCard card;
    db::Query CardQuery;
    db::Query ApplQuery;

public slots:
    void LMDButton1Click();
    void Edit2KeyUp(int key);
    void TPCodeListBoxSelect();
    void JvLinkLabel5LinkClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    app::TMainForm& main_;
};

}  // namespace vexo::pages
