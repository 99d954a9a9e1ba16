#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

#include "catalogue/Catalogue.h"
#include "pages/Columns.h"

class QTimer;

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo {
class UserState;
}

namespace vexo::catalogue {
class CatalogueReader;
}

namespace vexo::pages {

class CopyMenu;
class DataGrid;
class ProductCard;
class CodeHitModel;
class PartialResult;
class RecentSearches;

// The two code searches: by the brand's own part code, and by another maker's code (falling back
// to the brand's own codes). Both list their hits, show the card and applicability of the one
// chosen, and link to its full page; they differ by their query, texts and layout.
class CodeSearchPage : public QWidget {
    Q_OBJECT
public:
    using Kind = catalogue::SearchKind;

    // The codes that found something are kept per user and offered from the input. With a
    // reader, the page searches as the user types, after a short pause, in the background, so
    // that typing never waits for a search.
    CodeSearchPage(Kind kind, catalogue::Catalogue& catalogue, catalogue::CatalogueReader* reader,
                   UserState& userState, CopyMenu& copyMenu, QWidget* parent);

    Kind kind() const { return kind_; }
    // The start state: input and list empty, count hidden, no card.
    void reset();
    // The keyboard's way in: the input, its text selected for typing over.
    void focusInput();

signals:
    void productRequested(int productId);
    // Insert, the context menu or a button asked for the product in the customer's list.
    void addToListRequested(int productId);

private:
    QString chosenCode_;  // the brand's code of the card shown
    void buildOwnCodeSearch(QWidget* box);
    void buildCrossCodeSearch(QWidget* box);
    void searchAsYouType();
    void search();
    void typed();
    void foundWhileTyping(Kind kind, const QString& typed,
                          const catalogue::CodeSearchResult& result);
    void showHits(const catalogue::CodeSearchResult& result);
    // The whole result of the search whose first screenful is shown: the rows shown stay.
    void takeRestOfHits(const catalogue::CodeSearchResult& whole);
    void itemChosen(int row);
    void fitCodeColumns();
    // Card off, description empty, applicability, heading and link hidden.
    void clearCard();

    Kind kind_;
    catalogue::Catalogue& catalogue_;
    catalogue::CatalogueReader* reader_;
    QLineEdit* input_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QAbstractItemView* list_ = nullptr;
    CodeHitModel* hits_ = nullptr;
    QLabel* countLabel_ = nullptr;
    ProductCard* card_ = nullptr;
    QLabel* heading_ = nullptr;
    ApplicabilityModel* applicabilityRows_ = nullptr;
    DataGrid* applicability_ = nullptr;
    QTimer* typingPause_ = nullptr;
    RecentSearches* recent_ = nullptr;
    bool typingFailureTold_ = false;
    bool completing_ = false;  // the whole result takes the place of its first part
    // The search whose first screenful is shown while the reader reads it whole.
    std::optional<QString> partialSearch_;
    PartialResult* partial_;
};

}  // namespace vexo::pages
