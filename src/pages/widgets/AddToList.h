#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>

class QAbstractItemView;
class QAction;
class QWidget;

namespace vexo::pages {

// The key that adds the product a control shows to the customer's list, everywhere: Insert, as
// the counter's programs add a line.
QKeySequence addToListKey();
// "Добавить в список клиента", the command's words in menus and on buttons.
QString addToListText();

// Insert on `control` adds the product `productId` names (nothing when it names none, <= 0); the
// command is one of the control's actions, so its context menu lists it with its key.
// `context`: Qt::WidgetShortcut for a list, Qt::WidgetWithChildrenShortcut for a page.
QAction* attachAddToList(QWidget* control, std::function<int()> productId,
                         std::function<void(int)> add,
                         Qt::ShortcutContext context = Qt::WidgetShortcut);
// The same on a product list, for its current row; the list's context menu, which it has only for
// its commands, lists them, and a right click makes the row under the pointer current first.
QAction* attachAddToList(QAbstractItemView* list, std::function<void(int)> add);

}  // namespace vexo::pages
