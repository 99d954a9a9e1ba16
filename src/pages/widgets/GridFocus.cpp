#include "pages/widgets/GridFocus.h"

#include <QAbstractItemView>
#include <QFocusEvent>

namespace vexo::pages {

namespace {

class TabbedInto : public QObject {
public:
    explicit TabbedInto(QAbstractItemView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != view_ || e->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        // The view makes a row current (unselected) as it takes the focus: handled first here.
        static_cast<QObject*>(view_)->event(e);
        QItemSelectionModel* selection = view_->selectionModel();
        if (!selection || !view_->model() || view_->model()->rowCount() == 0)
            return true;
        QModelIndex current = view_->currentIndex();
        if (!current.isValid())
            current = view_->model()->index(0, 0);
        if (!selection->isSelected(current)) {
            selection->setCurrentIndex(
                current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        view_->scrollTo(current);
        return true;
    }

private:
    QAbstractItemView* view_;
};

}  // namespace

void keyboardFriendlyGrid(QAbstractItemView* view) {
    view->setTabKeyNavigation(false);
    new TabbedInto(view);
}

}  // namespace vexo::pages
