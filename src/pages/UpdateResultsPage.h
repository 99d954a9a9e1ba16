#pragma once

#include <QWidget>
#include <optional>

#include "catalogue/Catalogue.h"

class QLabel;

namespace vexo {
class UserState;
}

namespace vexo::catalogue {
class CatalogueReader;
}

namespace vexo::pages {

class HtmlTableGrid;

// What the latest catalogue update added, grouped by product group, each product a link to its
// page; and the start-up offer of that list for an update the user has not seen.
class UpdateResultsPage : public QWidget {
    Q_OBJECT
public:
    // A catalogue that cannot be written (a read-only program folder) keeps nothing of what the
    // user has seen; the user's own state does. With a reader, the new products read in the
    // background are taken, so that the list shows at once when asked for (its query reads the
    // whole applicability table).
    UpdateResultsPage(catalogue::Catalogue& catalogue, catalogue::CatalogueReader* reader,
                      UserState& userState, QWidget* parent);

    // Marks the latest catalogue update as seen and lists its new products. When the mark cannot
    // be written the user is told ("SQL Error: ...") and the page keeps what it showed.
    void showResults();
    // Asks once whether to show the new products of an unseen catalogue update; Yes requests the
    // list, No marks the update as seen.
    void offerNewProducts();

    // The catalogue has changed: the list is built anew when next shown.
    void invalidate();
    // The keyboard's place on the page: the list of new products when it shows.
    void focusMainControl();

signals:
    void productRequested(int productId);
    // Insert, the context menu or a button asked for the product in the customer's list.
    void addToListRequested(int productId);
    void resultsRequested();

private:
    // Runs a statement that marks an update as seen and commits; a database error is shown as
    // "SQL Error: " and rolled back. False on such an error.
    template <class Statement>
    bool markSeen(Statement statement);
    bool catalogueWritable() const;
    void rememberLatestSeen();
    void fill(const QList<catalogue::NewProduct>& products);

    // What the background read found, for the catalogue update it read it for.
    struct Prefetched {
        QString updateKey;
        QList<catalogue::NewProduct> products;
    };

    catalogue::Catalogue& catalogue_;
    catalogue::CatalogueReader* reader_;
    UserState& userState_;
    QLabel* title_;
    QLabel* emptyNotice_;
    HtmlTableGrid* grid_;
    // The list is kept (with its scroll position) while the catalogue update it shows is the
    // latest; "" when it has to be built.
    QString shownKey_;
    std::optional<Prefetched> prefetched_;
};

}  // namespace vexo::pages
