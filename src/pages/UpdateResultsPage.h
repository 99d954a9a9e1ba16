#pragma once

#include <QWidget>

class QLabel;

namespace vexo {
class UserState;
}

namespace vexo::catalogue {
class Catalogue;
}

namespace vexo::pages {

class HtmlTableGrid;

// What the latest catalogue update added, grouped by product group, each product a link to its
// page; and the start-up offer of that list for an update the user has not seen.
class UpdateResultsPage : public QWidget {
    Q_OBJECT
public:
    // A catalogue that cannot be written (a read-only program folder) keeps nothing of what the
    // user has seen; the user's own state does.
    UpdateResultsPage(catalogue::Catalogue& catalogue, UserState& userState, QWidget* parent);

    // Marks the latest catalogue update as seen and lists its new products. When the mark cannot
    // be written the user is told ("SQL Error: ...") and the page keeps what it showed.
    void showResults();
    // Asks once whether to show the new products of an unseen catalogue update; Yes requests the
    // list, No marks the update as seen.
    void offerNewProducts();

signals:
    void productRequested(int productId);
    void resultsRequested();

private:
    // Runs a statement that marks an update as seen and commits; a database error is shown as
    // "SQL Error: " and rolled back. False on such an error.
    template <class Statement>
    bool markSeen(Statement statement);
    bool catalogueWritable() const;
    void rememberLatestSeen();

    catalogue::Catalogue& catalogue_;
    UserState& userState_;
    QLabel* title_;
    QLabel* emptyNotice_;
    HtmlTableGrid* grid_;
};

}  // namespace vexo::pages
