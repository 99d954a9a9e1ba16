#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class QTimer;

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo {
class UserState;
}

namespace vexo::catalogue {
class Catalogue;
}

namespace vexo::db {
class Conn;
}

namespace vexo::pages {

class CopyMenu;
class DataGrid;
class ProductCard;
class RecentSearches;
class SearchWorker;
class TagListModel;

// The two code searches: by the brand's own part code, and by another maker's code (falling back
// to the brand's own codes). Both list their hits, show the card and applicability of the one
// chosen, and link to its full page; they differ by their query, texts and layout.
class CodeSearchPage : public QWidget {
    Q_OBJECT
public:
    enum class Kind { OwnCode, CrossCode };

    // The codes that found something are kept per user and offered from the input.
    CodeSearchPage(Kind kind, catalogue::Catalogue& catalogue, UserState& userState,
                   CopyMenu& copyMenu, QWidget* parent);

    Kind kind() const { return kind_; }
    // The start state: input and list empty, count hidden, no card.
    void reset();
    // The keyboard's way in: the input, its text selected for typing over.
    void focusInput();

    // Searches as the user types, after a short pause, on a connection of its own on another
    // thread (given by the factory), so that typing never waits for a search.
    void searchAsYouType(std::function<std::unique_ptr<db::Conn>()> openReader);
    // Breaks off a search under way and waits until its thread is idle (before the catalogue is
    // written by someone else).
    void waitUntilIdle();
    void stopSearching();
    ~CodeSearchPage() override;

signals:
    void productRequested(int productId);

private:
    void buildOwnCodeSearch(QWidget* box);
    void buildCrossCodeSearch(QWidget* box);
    void search();
    void typed();
    void foundWhileTyping(int request, const QStringList& texts, const QList<int>& tags);
    void showHits(QStringList texts, std::vector<int> tags);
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
    QTimer* typingPause_ = nullptr;
    QThread* searchThread_ = nullptr;
    SearchWorker* searcher_ = nullptr;
    RecentSearches* recent_ = nullptr;
    int request_ = 0;  // the newest search asked for; older answers are dropped
};

}  // namespace vexo::pages
