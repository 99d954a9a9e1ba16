/*
 * Gives many controls one shared context menu whose single command copies what the control shows.
 * attach() sets a control to custom context menus; on each request it records the control in
 * popup_, appends the control's own actions after a separator, and runs the menu modally. After
 * the menu closes it takes those borrowed actions out again. copy() is triggered from inside that
 * modal run, so it reads popup_ and picks the copy form by the control's type. Because popup_ is a
 * QPointer, a control destroyed meanwhile reads as null.
 */
#include "pages/widgets/CopyMenu.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>
#include <QTextBrowser>

#include "pages/widgets/GridExport.h"
#include "pages/widgets/PictureView.h"
#include "ui/Guarded.h"

namespace vexo::pages {

namespace {

// Rows are joined by line ends and cells by tabs; a cell without an item adds an empty field, so a
// 3-column row with one missing item still gives two tabs.
QString tableText(const QTableWidget* table) {
    QStringList lines;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* it = table->item(r, c);
            cells << (it ? it->text() : QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

CopyMenu::CopyMenu(QWidget* owner) : QObject(owner) {
    menu_ = new QMenu(owner);
    menu_->setObjectName(QStringLiteral("CopyMenu"));
    copyAction_ = menu_->addAction(QStringLiteral("Копировать"));
    copyAction_->setObjectName(QStringLiteral("N1"));
    connect(copyAction_, &QAction::triggered, this, ui::guarded(this, &CopyMenu::copy));
}

void CopyMenu::attach(QWidget* control) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& pos) {
                // Set before exec(), because copy() runs during exec() and needs the control.
                popup_ = control;
                // A scroll area reports the position in its viewport.
                const auto* area = qobject_cast<QAbstractScrollArea*>(control);
                const QWidget* origin = area ? area->viewport() : control;
                // The control's own commands (a grid's export) follow, for as long as it shows.
                QList<QAction*> own = control->actions();
                // A separator is added only when the control has commands of its own.
                QAction* separator = own.isEmpty() ? nullptr : menu_->addSeparator();
                menu_->addActions(own);
                // exec() blocks until the menu closes. The borrowed actions are removed afterwards
                // so the next control's menu does not list them; they stay owned by their control.
                menu_->exec(origin->mapToGlobal(pos));
                for (QAction* a : own)
                    menu_->removeAction(a);
                if (separator)
                    menu_->removeAction(separator);
                // The separator belongs to the menu, so without this delete each popup would leave
                // one behind; deleting null does nothing.
                delete separator;
            });
}

void CopyMenu::copy() {
    QWidget* c = popup_;
    // Nothing is copied when no menu was opened yet or its control is gone.
    if (!c)
        return;
    QClipboard* clip = QApplication::clipboard();
    if (auto* picture = qobject_cast<PictureView*>(c)) {
        // The picture as shown, and nothing else.
        auto* data = new QMimeData;
        data->setImageData(picture->image());
        clip->setMimeData(data);
    } else if (auto* html = qobject_cast<QTextBrowser*>(c)) {
        // A text browser copies its own selection, not its whole text.
        html->copy();
    } else if (isGrid(c)) {
        // The whole grid, header first, in the order shown.
        clip->setText(tabText(gridRows(c)));
    } else if (auto* strings = qobject_cast<QTableWidget*>(c)) {
        // Grids are tested before this, so a grid that is also a QTableWidget is copied with its
        // header.
        clip->setText(tableText(strings));
    } else if (auto* label = qobject_cast<QLabel*>(c)) {
        // A field label of an empty card has no field: nothing to copy.
        if (label->property("fieldLabel").toBool() && label->text().isEmpty())
            return;
        // Any other label copies its text, even an empty one; other widget types copy nothing.
        clip->setText(label->text());
    }
}

}  // namespace vexo::pages
