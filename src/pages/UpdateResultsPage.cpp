/*
 * Shows the new products of the latest catalogue update, grouped under merged heading rows, and
 * records that the user has seen that update, in the catalogue when it is writable and in the
 * per-user state when it is read-only. showResults takes the products the optional CatalogueReader
 * prefetched when their update key matches, and reads them from the catalogue otherwise; it skips
 * rebuilding while the shown key is unchanged. invalidate drops both the shown key and the
 * prefetch, so the next showResults builds again. offerNewProducts asks whether to show the list
 * of an update not yet checked.
 */
#include "pages/UpdateResultsPage.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>

#include "catalogue/CatalogueReader.h"
#include "core/Error.h"
#include "core/UserState.h"
#include "pages/Looks.h"
#include "pages/widgets/AddToList.h"
#include "pages/widgets/GridExport.h"
#include "pages/widgets/HtmlTableGrid.h"
#include "pages/widgets/ItemRoles.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"

namespace vexo::pages {

// reader may be null; then nothing is prefetched and every fill reads from the catalogue.
UpdateResultsPage::UpdateResultsPage(catalogue::Catalogue& catalogue,
                                     catalogue::CatalogueReader* reader, UserState& userState,
                                     QWidget* parent)
    : QWidget(parent), catalogue_(catalogue), reader_(reader), userState_(userState) {
    setObjectName(QStringLiteral("PageUpdateResult"));
    title_ = new QLabel(QStringLiteral("Обновления каталога VEXO"), this);
    title_->setObjectName(QStringLiteral("Label5"));
    title_->setGeometry(10, 20, 990, 24);
    title_->setStyleSheet(QStringLiteral("font: bold 17px \"Arial\"; color: #999999;"));
    emptyNotice_ = new QLabel(this);
    emptyNotice_->setObjectName(QStringLiteral("Label11"));
    emptyNotice_->setGeometry(10, 60, 359, 36);
    emptyNotice_->setText(QStringLiteral(
        "С момента последнего обновления базы данных \nновых товарных позиций не обнаружено"));
    emptyNotice_->setStyleSheet(QStringLiteral("font: 16px \"Arial\";"));
    emptyNotice_->adjustSize();
    emptyNotice_->hide();
    grid_ = new HtmlTableGrid(QStringLiteral("UpdateResultGrid"), 2, 27, QStringLiteral("#003399"),
                              this);
    grid_->setGeometry(10, 54, 990, 540);
    grid_->setAccessibleName(QStringLiteral("Новые продукты"));
    grid_->setHeaderCaptions({QStringLiteral("Артикул"), QStringLiteral("Примечание")});
    grid_->setFont(arial(15));
    grid_->horizontalHeader()->setStretchLastSection(true);
    // The CSV file name is taken from the title as it reads when exporting.
    attachCsvExport(grid_, [this] { return fileNameOf(title_->text(), QStringLiteral(".csv")); });
    connect(grid_, &HtmlTableGrid::linkActivated, this,
            ui::guarded([this](int productId) { emit productRequested(productId); }));
    attachAddToList(grid_, [this](int productId) { emit addToListRequested(productId); });
    if (reader_) {
        connect(reader_, &catalogue::CatalogueReader::newProductsRead, this,
                [this](const QString& updateKey, const QList<catalogue::NewProduct>& products) {
                    // Only the latest read is kept; a newer one replaces it.
                    prefetched_ = Prefetched{updateKey, products};
                });
    }
}

template <class Statement>
bool UpdateResultsPage::markSeen(Statement statement) {
    try {
        statement();
        return true;
    } catch (const vexo::Error& e) {
        // The catalogue has rolled back.
        ui::MessageBox::show(this, QMessageBox::NoIcon, ui::applicationTitle(),
                             QStringLiteral("SQL Error: ") + e.message());
        return false;
    }
}

bool UpdateResultsPage::catalogueWritable() const {
    return !catalogue_.readOnly();
}

void UpdateResultsPage::rememberLatestSeen() {
    // Nothing is stored when the catalogue has no update.
    if (const auto latest = catalogue_.latestCatalogueUpdate())
        userState_.setSeenCatalogueUpdate(latest->key());
}

void UpdateResultsPage::focusMainControl() {
    // Nothing to focus when the list is empty and the notice shows instead.
    if (!grid_->isVisibleTo(this))
        return;
    // The row the first arrow takes is the first product, not the heading of its group.
    if (!grid_->currentIndex().isValid()) {
        for (int r = 0; r < grid_->rowCount(); ++r) {
            // The first row whose first cell carries a positive IdRole is taken; NoUpdate makes it
            // current without selecting it.
            if (grid_->item(r, 0) && grid_->item(r, 0)->data(IdRole).toInt() > 0) {
                grid_->selectionModel()->setCurrentIndex(grid_->model()->index(r, 0),
                                                         QItemSelectionModel::NoUpdate);
                break;
            }
        }
    }
    grid_->setFocus(Qt::OtherFocusReason);
}

void UpdateResultsPage::invalidate() {
    // A read under way is for the update it names, which a later one no longer is.
    shownKey_.clear();
    prefetched_.reset();
}

void UpdateResultsPage::showResults() {
    // A read under way is nearly done: its answer comes sooner than a read of our own.
    if (reader_)
        reader_->settle();
    // A read-only catalogue records the update per user; a writable one marks it in the catalogue,
    // and if that fails the page is left as it was.
    if (!catalogueWritable())
        rememberLatestSeen();
    else if (!markSeen([this] { catalogue_.markLatestCatalogueUpdateSeen(); }))
        return;
    const auto latest = catalogue_.latestCatalogueUpdate();
    // "-" stands for no update, so even an empty catalogue gets a non-empty key and is not rebuilt
    // at every showing.
    const QString key = latest ? latest->key() : QStringLiteral("-");
    if (!shownKey_.isEmpty() && shownKey_ == key)
        return;  // the list of this update is built already, and scrolled as the user left it
    title_->setText(QStringLiteral("Новинки VEXO от ") +
                    catalogue_.latestCatalogueDate().value_or(QString()));
    // The prefetch is used only when it is for the same update, and it is dropped either way.
    if (prefetched_ && prefetched_->updateKey == key)
        fill(prefetched_->products);
    else
        fill(catalogue_.newProducts());
    prefetched_.reset();
    shownKey_ = key;
}

// Rebuilds every row; a heading row goes in whenever the group differs from the previous
// product's, so products must come grouped: groups A, A, B give heading A, two products, heading
// B, one product, five rows. A first product of group 0 gets no heading.
void UpdateResultsPage::fill(const QList<catalogue::NewProduct>& products) {
    grid_->clearSpans();
    grid_->setRowCount(0);
    QStringList codes;
    for (const catalogue::NewProduct& p : products)
        codes << p.code;
    // The second column takes the rest of the visible width, so that nothing scrolls sideways.
    grid_->setColumnWidth(0, codeColumnWidth(grid_->font(), codes, 100, 3));
    int r = 0;
    qint64 previousGroup = 0;
    const QBrush grey(QColor(0xF5, 0xF5, 0xF5));
    for (const catalogue::NewProduct& p : products) {
        if (p.groupId != previousGroup) {
            grid_->setRowCount(r + 1);
            grid_->mergeRow(r);
            grid_->setHtml(
                r, 0, QStringLiteral("<font size=12>") + p.groupName + QStringLiteral("</font>"));
            ++r;
        }
        grid_->setRowCount(r + 1);
        grid_->setHtml(r, 0,
                       QStringLiteral("<a href=\"product\">") + p.code.toHtmlEscaped() +
                           QStringLiteral("</a>"));
        grid_->setRowId(r, p.productId);
        grid_->setPlain(r, 1, p.note);
        grid_->item(r, 1)->setBackground(grey);
        ++r;
        previousGroup = p.groupId;
    }
    // r counts headings too, so it is 0 only when there are no products.
    emptyNotice_->setVisible(r == 0);
    grid_->setVisible(r > 0);
    grid_->scrollToTop();
}

void UpdateResultsPage::offerNewProducts() {
    const std::optional<catalogue::UpdateRecord> latest = catalogue_.latestCatalogueUpdate();
    // No question when there is no update or it was checked already.
    if (!latest || latest->checked)
        return;
    // In a read-only catalogue, an update this user has seen is not offered again.
    if (!catalogueWritable() && userState_.seenCatalogueUpdate() == latest->key())
        return;
    const auto answer = ui::MessageBox::show(
        this, QMessageBox::Question, QStringLiteral("База данных обновлена"),
        QStringLiteral("Показать список новых продуктов?"), QMessageBox::Yes | QMessageBox::No);
    // Yes leads to showResults, which marks the update seen; No records it per user or, in a
    // writable catalogue, by its id; any other answer leaves it unmarked.
    if (answer == QMessageBox::Yes)
        emit resultsRequested();
    else if (answer == QMessageBox::No && !catalogueWritable())
        userState_.setSeenCatalogueUpdate(latest->key());
    else if (answer == QMessageBox::No)
        markSeen([this, id = latest->id] { catalogue_.markUpdateSeen(id); });
}

}  // namespace vexo::pages
