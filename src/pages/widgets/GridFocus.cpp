#include "pages/widgets/GridFocus.h"

#include <QAbstractItemView>
#include <QKeyEvent>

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
        if ((key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QItemSelectionModel* selection = view_->selectionModel();
        const QModelIndex current = view_->currentIndex();
        if (!selection || !current.isValid() || selection->isSelected(current))
            return false;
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
