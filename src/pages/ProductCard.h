#pragma once

#include <QGroupBox>
#include <optional>

#include "catalogue/Catalogue.h"

class QLabel;
class QPushButton;

namespace vexo::pages {

class CopyMenu;
class LinkLabel;
class PictureView;

// The card box of the code searches: picture, code, group and description of one product, and
// the link to its full page, and the button that adds it to the customer's list.
class ProductCard : public QGroupBox {
    Q_OBJECT
public:
    // The design names of the card's controls; they differ between the two code searches.
    struct Names {
        const char* box;
        const char* picture;
        const char* code;
        const char* group;
        const char* description;
        const char* link;
    };
    ProductCard(const Names& names, int height, int linkY, CopyMenu& copyMenu, QWidget* parent);

    // Shows a product (nothing when it has no card row: the fields stay empty, the link shows).
    void show(int productId, const std::optional<catalogue::Card>& card);
    // No product: fields and description empty, link and button hidden.
    void clear();
    // The product shown; 0 when none.
    int productId() const { return productId_; }
    QWidget* linkWidget() const;
    QWidget* addToListWidget() const;

signals:
    void detailsRequested(int productId);
    void addToListRequested(int productId);

private:
    PictureView* picture_;
    QLabel* code_;
    QLabel* group_;
    QLabel* description_;
    LinkLabel* link_;
    QPushButton* addToList_;
    int productId_ = 0;
};

}  // namespace vexo::pages
