/*
 * Builds and fills a product card: a group box with a picture, code, group and description, a link
 * to the product's details and an "В список" button. show() fills it from an optional catalogue
 * card, clear() empties it, and the constructor ends with clear(), so a new card starts empty.
 * productId_ is set only by those two; the link and the button emit their request signals only
 * while it is positive, so an empty card never asks for product 0. The text fields share the copy
 * menu.
 */
#include "pages/ProductCard.h"

#include <QLabel>
#include <QPushButton>

#include "pages/Looks.h"
#include "pages/widgets/AddToList.h"
#include "pages/widgets/CopyMenu.h"
#include "pages/widgets/LinkLabel.h"
#include "pages/widgets/PictureView.h"
#include "ui/Guarded.h"

namespace vexo::pages {

namespace {

QLabel* fieldLabel(const char* name, QWidget* parent, QRect geometry) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setFont(arial(15));
    l->setTextFormat(Qt::PlainText);
    // A field's label: the copy menu copies nothing while the card shows no product.
    l->setProperty("fieldLabel", true);
    return l;
}

}  // namespace

ProductCard::ProductCard(const Names& names, int height, int linkY, CopyMenu& copyMenu,
                         QWidget* parent)
    : QGroupBox(parent) {
    setObjectName(QString::fromLatin1(names.box));
    setGeometry(470, 10, 520, height);
    picture_ = new PictureView(QString::fromLatin1(names.picture), this);
    picture_->setGeometry(20, 30, 150, 150);
    greyCaption(QStringLiteral("Артикул Vexo"), this, QRect(190, 30, 120, 22));
    greyCaption(QStringLiteral("Группа"), this, QRect(190, 62, 120, 22));
    greyCaption(QStringLiteral("Наименование"), this, QRect(190, 95, 120, 22));
    code_ = fieldLabel(names.code, this, QRect(310, 30, 200, 22));
    group_ = fieldLabel(names.group, this, QRect(310, 62, 200, 22));
    description_ = new QLabel(this);
    description_->setObjectName(QString::fromLatin1(names.description));
    description_->setGeometry(310, 95, 164, 65);
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description_->setTextFormat(Qt::PlainText);
    description_->setFont(arial(13));
    // Starts hidden through clear(); show() reveals it.
    link_ = new LinkLabel(QString::fromLatin1(names.link), QString(),
                          QStringLiteral("полная информация о детали"), this);
    link_->setGeometry(290, linkY, 220, 20);
    connect(link_, &LinkLabel::linkClicked, this, ui::guarded([this] {
                if (productId_ > 0)
                    emit detailsRequested(productId_);
            }));
    // Beside the link, left of it: the card has no other free place of its width.
    addToList_ = new QPushButton(QStringLiteral("В список"), this);
    addToList_->setObjectName(QStringLiteral("AddToListButton"));
    addToList_->setAccessibleName(addToListText());
    addToList_->setToolTip(addToListText() + QStringLiteral(" (Insert)"));
    // Button x 190 + 92 = 282 ends before the link at 290; 3 pixels higher and 6 taller than the
    // 20-pixel link, it is centred on it vertically.
    addToList_->setGeometry(190, linkY - 3, 92, 26);
    addToList_->setAutoDefault(false);
    connect(addToList_, &QPushButton::clicked, this, ui::guarded([this](bool) {
                if (productId_ > 0)
                    emit addToListRequested(productId_);
            }));
    for (QWidget* w : {static_cast<QWidget*>(code_), static_cast<QWidget*>(group_),
                       static_cast<QWidget*>(description_)})
        copyMenu.attach(w);
    clear();
}

void ProductCard::show(int productId, const std::optional<catalogue::Card>& card) {
    productId_ = productId;
    // Without a card the picture gets empty bytes, which shows nothing.
    picture_->setPicture(card ? card->image1 : QByteArray());
    picture_->setAccessibleName(
        card && !card->image1.isEmpty() ? QStringLiteral("Фото: ") + card->code : QString());
    code_->setText(card ? card->code : QString());
    group_->setText(card ? card->group : QString());
    description_->setText(card ? card->description : QString());
    // The link is shown even for a missing card; only the button depends on a positive id.
    link_->show();
    addToList_->setVisible(productId > 0);
}

QWidget* ProductCard::linkWidget() const {
    return link_;
}

QWidget* ProductCard::addToListWidget() const {
    return addToList_;
}

void ProductCard::clear() {
    productId_ = 0;
    picture_->clear();
    picture_->setAccessibleName(QString());
    code_->clear();
    group_->clear();
    description_->clear();
    link_->hide();
    addToList_->hide();
}

}  // namespace vexo::pages
