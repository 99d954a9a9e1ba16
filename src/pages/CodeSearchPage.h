#pragma once

#include <QWidget>

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo::catalogue {
class Catalogue;
}

namespace vexo::pages {

class CopyMenu;
class DataGrid;
class ProductCard;
class TagListModel;

// The two code searches: by the brand's own part code, and by another maker's code (falling back
// to the brand's own codes). Both list their hits, show the card and applicability of the one
// chosen, and link to its full page; they differ by their query, texts and layout.
class CodeSearchPage : public QWidget {
    Q_OBJECT
public:
    enum class Kind { OwnCode, CrossCode };

    CodeSearchPage(Kind kind, catalogue::Catalogue& catalogue, CopyMenu& copyMenu, QWidget* parent);

    Kind kind() const { return kind_; }
    // The start state: input and list empty, count hidden, no card.
    void reset();

signals:
    void productRequested(int productId);

private:
    void buildOwnCodeSearch(QWidget* box);
    void buildCrossCodeSearch(QWidget* box);
    void search();
    void itemChosen(int row);
    void fitCodeColumns();
    // Card off, description empty, applicability, heading and link hidden.
    void clearCard();

    Kind kind_;
    catalogue::Catalogue& catalogue_;
    QLineEdit* input_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QAbstractItemView* list_ = nullptr;
    TagListModel* hits_ = nullptr;
    QLabel* countLabel_ = nullptr;
    ProductCard* card_ = nullptr;
    QLabel* heading_ = nullptr;
    DataGrid* applicability_ = nullptr;
};

}  // namespace vexo::pages
