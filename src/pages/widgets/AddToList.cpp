/*
 * Builds the add-to-customer-list command shared by controls. It is an action with the Insert
 * shortcut, added to the control. When triggered, it asks a callback for a product id and passes
 * only positive ids on to add. The list overload takes the id from the current row.
 */
#include "pages/widgets/AddToList.h"

#include <QAbstractItemView>
#include <QAction>

#include "pages/widgets/ItemRoles.h"
#include "ui/Guarded.h"

namespace vexo::pages {

QKeySequence addToListKey() {
    return QKeySequence(Qt::Key_Insert);
}

QString addToListText() {
    return QStringLiteral("Добавить в список клиента");
}

QAction* attachAddToList(QWidget* control, std::function<int()> productId,
                         std::function<void(int)> add, Qt::ShortcutContext context) {
    auto* action = new QAction(addToListText(), control);
    action->setObjectName(QStringLiteral("AddToListAction"));
    action->setShortcut(addToListKey());
    action->setShortcutContext(context);
    // Being one of the control's actions makes the shortcut live in the given context, and puts
    // the command in an actions-based context menu.
    control->addAction(action);
    QObject::connect(action, &QAction::triggered, control,
                     ui::guarded([productId = std::move(productId), add = std::move(add)](bool) {
                         const int id = productId();
                         // An id of zero or below means no product; nothing is added.
                         if (id > 0)
                             add(id);
                     }));
    return action;
}

QAction* attachAddToList(QAbstractItemView* list, std::function<void(int)> add) {
    // Only the default policy is switched to an actions menu, so the list shows its commands; a
    // list with another policy keeps it.
    if (list->contextMenuPolicy() == Qt::DefaultContextMenu)
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
    return attachAddToList(
        list,
        [list] {
            const QModelIndex current = list->currentIndex();
            // Reads IdRole from column 0 of the current row, whichever column is current; no
            // current row gives 0, so nothing is added.
            return current.isValid() ? current.siblingAtColumn(0).data(IdRole).toInt() : 0;
        },
        std::move(add));
}

}  // namespace vexo::pages
