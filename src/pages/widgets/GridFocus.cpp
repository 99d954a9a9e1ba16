/*
 * Adjusts a grid's keyboard behaviour through an event filter owned by the view and installed on
 * it. Plain Home and End on a table are resent as their Ctrl forms. A first bare Up or Down
 * selects the current row when that row is unselected, instead of moving. keyboardFriendlyGrid()
 * also turns off Tab navigation between cells.
 */
#include "pages/widgets/GridFocus.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTableView>

namespace vexo::pages {

namespace {

class FirstArrowTakesTheRow : public QObject {
public:
    explicit FirstArrowTakesTheRow(QAbstractItemView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != view_ || e->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        // A table's Home and End move along the row; a grid of rows goes to its first or last.
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
            key->modifiers() == Qt::NoModifier && qobject_cast<QTableView*>(view_)) {
            // Home and End are resent with Ctrl, which a table view maps to the first and last
            // row; the text, auto-repeat and count are kept.
            QKeyEvent toRow(key->type(), key->key(), Qt::ControlModifier, key->text(),
                            key->isAutoRepeat(), ushort(key->count()));
            QCoreApplication::sendEvent(view_, &toRow);
            // Returning true swallows the original key so the cursor does not also move along the
            // row.
            return true;
        }
        // Only Up and Down with no modifier pass, though number-pad arrows still count.
        if ((key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QItemSelectionModel* selection = view_->selectionModel();
        const QModelIndex current = view_->currentIndex();
        // With the current row already selected, the arrow moves as usual.
        if (!selection || !current.isValid() || selection->isSelected(current))
            return false;
        // The press selects the current row in place, so the first Down on a fresh grid takes row
        // 0 rather than row 1.
        selection->setCurrentIndex(current,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view_->scrollTo(current);
        return true;
    }

private:
    QAbstractItemView* view_;
};

}  // namespace

void keyboardFriendlyGrid(QAbstractItemView* view) {
    view->setTabKeyNavigation(false);
    new FirstArrowTakesTheRow(view);
}

}  // namespace vexo::pages
