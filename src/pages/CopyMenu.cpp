/*
 * Offers one "Копировать" context menu that any number of controls can share, and copies what the
 * control it was opened on shows. attach() makes a control ask for the menu and records it in
 * popup_ just before the menu runs, and N1Click reads that record to decide what to copy. popup_
 * is a QPointer, so a control destroyed after its menu was shown reads as null and nothing is
 * copied. The first type that matches wins, so a control that is more than one of the listed types
 * gets the earlier branch.
 */
#include "pages/CopyMenu.h"
#include "ui/Guarded.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBrowser>

#include "pages/Widgets.h"

namespace vexo::pages {

CopyMenu::CopyMenu(QWidget* owner) : QObject(owner) {
    // The menu is parented to the owner widget, so the owner deletes it with itself; the action is
    // the menu's only entry.
    menu_ = new QMenu(owner);
    menu_->setObjectName(QStringLiteral("CopyMenu"));
    N1 = menu_->addAction(QStringLiteral("Копировать"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N1, &QAction::triggered, this, ui::guarded(this, &CopyMenu::N1Click));
}

void CopyMenu::attach(QWidget* control) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& pos) {
                popup_ = control;
                // exec blocks until the menu closes, and the action fires during it, so popup_
                // already names this control when N1Click runs.
                menu_->exec(control->mapToGlobal(pos));
            });
}

void CopyMenu::N1Click() {
    // Null when no menu was opened yet or the control has since been destroyed.
    QWidget* c = popup_;
    if (!c)
        return;
    QClipboard* clip = QApplication::clipboard();
    if (auto* image = qobject_cast<DBImage*>(c)) {
        // The picture as shown, and nothing else.
        auto* data = new QMimeData;
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        data->setImageData(image->image());
        clip->setMimeData(data);
    } else if (auto* html = qobject_cast<QTextBrowser*>(c)) {
        html->copy();
    } else if (auto* text = qobject_cast<DBText*>(c)) {
        // Without a field (the card's data source is off) there is nothing to copy.
        if (text->dataSourceEnabled())
            clip->setText(text->fieldText());
    } else if (auto* grid = qobject_cast<DBGrid*>(c)) {
        clip->setText(grid->copyAllText());
    } else if (auto* table = qobject_cast<HtmlTableGrid*>(c)) {
        clip->setText(table->copyAllText());
    } else if (auto* strings = qobject_cast<QTableWidget*>(c)) {
        // Every row, tab-joined cells, rows joined by newlines, no header; an absent item counts
        // as an empty cell, so a 2×2 table with one empty cell gives "a\tb\nc\t".
        QStringList lines;
        for (int r = 0; r < strings->rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < strings->columnCount(); ++col) {
                const QTableWidgetItem* it = strings->item(r, col);
                cells << (it ? it->text() : QString());
            }
            lines << cells.join(QLatin1Char('\t'));
        }
        clip->setText(lines.join(QLatin1Char('\n')));
    } else if (auto* label = qobject_cast<QLabel*>(c)) {
        clip->setText(label->text());
    }
}

}  // namespace vexo::pages
