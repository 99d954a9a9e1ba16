/*
 * Shows and edits the customer's list through a CustomerListModel it holds by reference. The grid
 * edits quantities and notes through the model, with a spin box for quantities, and Delete or a
 * button removes the current line. The buttons that need lines are collected as they are made, and
 * updateTotals switches them on or off together with the totals text whenever the model reports
 * totalsChanged or a reset. Copy, CSV, PDF and print all take their rows from the model's
 * plainText() or tableRows() at the moment they run, so they always reflect the current list.
 */
#include "pages/CustomerListWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "pages/CustomerListModel.h"
#include "pages/ProductPrint.h"
#include "pages/widgets/GridExport.h"
#include "ui/FileDialog.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"

namespace vexo::pages {

namespace {

// Quantities are typed or stepped within what the list keeps.
class QuantityDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != CustomerListModel::Quantity)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* spin = new QSpinBox(parent);
        spin->setObjectName(QStringLiteral("CustomerListQuantityEditor"));
        spin->setAccessibleName(QStringLiteral("Количество"));
        // The lower bound of 1 keeps a quantity of zero from being entered through the editor;
        // removal is a separate action.
        spin->setRange(1, CustomerLine::kMaxQuantity);
        spin->setFrame(false);
        spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return spin;
    }
};

// Delete removes the current line unless a cell is being edited.
class ListGrid : public QTableView {
public:
    ListGrid(QWidget* parent, std::function<void()> removeLine)
        : QTableView(parent), removeLine_(std::move(removeLine)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Inside an open editor Delete still edits the text; outside it, it removes a line only
        // when there is a current cell.
        if (e->key() == Qt::Key_Delete && state() != EditingState && currentIndex().isValid()) {
            removeLine_();
            return;
        }
        QTableView::keyPressEvent(e);
    }

private:
    std::function<void()> removeLine_;
};

QString piecesText(int lines, int pieces) {
    // For 3 lines and 7 pieces this gives "Позиций: 3, всего штук: 7".
    return QStringLiteral("Позиций: %1, всего штук: %2").arg(lines).arg(pieces);
}

}  // namespace

CustomerListWindow::CustomerListWindow(CustomerListModel& model, QWidget* owner)
    : QDialog(owner), model_(model) {
    setObjectName(QStringLiteral("CustomerListForm"));
    setWindowTitle(QStringLiteral("Список клиента"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMinimumSize(640, 320);
    resize(900, 520);

    auto* layout = new QVBoxLayout(this);
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("CustomerListTotals"));
    totals_->setTextFormat(Qt::PlainText);
    totals_->setWordWrap(true);
    layout->addWidget(totals_);

    // The callback routes Delete through the same removal as the button, so the selection moves
    // the same way.
    grid_ = new ListGrid(this, [this] { removeCurrentLine(); });
    grid_->setObjectName(QStringLiteral("CustomerListGrid"));
    grid_->setAccessibleName(QStringLiteral("Список клиента"));
    grid_->setModel(&model_);
    grid_->setItemDelegate(new QuantityDelegate(grid_));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing in a Quantity or Note cell start an edit directly.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->hide();
    QHeaderView* header = grid_->horizontalHeader();
    header->setStretchLastSection(true);
    // Five widths for the first five columns; the sixth, Note, is the last section and stretches
    // to fill the rest.
    const int widths[] = {40, 130, 260, 150, 100};
    for (int c = 0; c < int(std::size(widths)); ++c)
        grid_->setColumnWidth(c, widths[c]);
    layout->addWidget(grid_, 1);

    auto* hint = new QLabel(
        QStringLiteral("Товар добавляется клавишей Insert, из контекстного меню или кнопкой "
                       "«В список» на карточке и странице товара. Количество и примечание "
                       "меняются двойным щелчком или клавишей F2, строка удаляется клавишей "
                       "Delete."),
        this);
    hint->setObjectName(QStringLiteral("CustomerListHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    // Creates a button, wires its click to the handler, places it in the button row, and records
    // it when it is useless for an empty list.
    auto button = [this, buttons](const char* name, const QString& caption, auto handler,
                                  bool needsLines) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Without this, a dialog's auto-default button would take Enter, and Enter in the grid
        // could press the first button, which removes a line.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, ui::guarded([handler](bool) { handler(); }));
        buttons->addWidget(b);
        if (needsLines)
            needLines_ << b;
        return b;
    };
    button(
        "CustomerListRemove", QStringLiteral("Удалить строку"), [this] { removeCurrentLine(); },
        true);
    button(
        "CustomerListClear", QStringLiteral("Очистить список…"), [this] { clearList(); }, true);
    // Splits the row: editing buttons on the left, output and Close on the right.
    buttons->addStretch(1);
    button(
        "CustomerListCopy", QStringLiteral("Копировать"), [this] { copyList(); }, true);
    button(
        "CustomerListCsv", QStringLiteral("Сохранить в CSV…"), [this] { saveCsv(); }, true);
    button(
        "CustomerListPdf", QStringLiteral("Сохранить в PDF…"), [this] { saveAsPdf(); }, true);
    button(
        "CustomerListPrint", QStringLiteral("Печать…"), [this] { printPreview(); }, true);
    button(
        "CustomerListClose", QStringLiteral("Закрыть"), [this] { close(); }, false);
    layout->addLayout(buttons);

    // The keys of the product page and of the grids, here for the list.
    auto key = [this](const QKeySequence& keys, auto handler) {
        auto* a = new QAction(this);
        a->setShortcut(keys);
        // The shortcuts work wherever the focus is inside this window.
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, ui::guarded([handler](bool) { handler(); }));
        addAction(a);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { printPreview(); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { saveAsPdf(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { saveCsv(); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { copyList(); });

    connect(&model_, &CustomerListModel::totalsChanged, this, &CustomerListWindow::updateTotals);
    connect(&model_, &QAbstractItemModel::modelReset, this, &CustomerListWindow::updateTotals);
    // Sets the initial text and button states, since no signal has arrived yet.
    updateTotals();
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void CustomerListWindow::showLine(int row) {
    if (row < 0 || row >= model_.rowCount())
        return;
    // The Quantity cell is made current so F2 or typing edits the quantity straight away.
    const QModelIndex at = model_.index(row, CustomerListModel::Quantity);
    grid_->setCurrentIndex(at);
    grid_->scrollTo(at);
}

void CustomerListWindow::updateTotals() {
    const int lines = model_.rowCount();
    totals_->setText(lines == 0 ? QStringLiteral("Список пуст.")
                                : piecesText(lines, model_.totalQuantity()));
    for (QPushButton* b : needLines_)
        b->setEnabled(lines > 0);
}

void CustomerListWindow::removeCurrentLine() {
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    model_.removeLine(row);
    if (model_.rowCount() > 0)
        showLine(qMin(row, model_.rowCount() - 1));
}

void CustomerListWindow::clearList() {
    // An empty list asks nothing.
    if (model_.rowCount() == 0)
        return;
    const auto answer = ui::MessageBox::show(
        this, QMessageBox::Question, windowTitle(),
        QStringLiteral("Очистить список клиента? Из него будут удалены все позиции (%1).")
            .arg(model_.rowCount()),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        model_.clearLines();
}

void CustomerListWindow::copyList() {
    QApplication::clipboard()->setText(model_.plainText());
}

QString CustomerListWindow::suggestedName(const QString& suffix) const {
    // Today's date in the name, e.g. "Список клиента 05.03.2024" plus the suffix, passed through
    // fileNameOf.
    return fileNameOf(QStringLiteral("Список клиента ") +
                          QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")),
                      suffix);
}

void CustomerListWindow::saveCsv() {
    ui::saveAs(this, QStringLiteral("Сохранить список"), suggestedName(QStringLiteral(".csv")),
               QStringLiteral("Таблица CSV (*.csv)"),
               [this](const QString& path, QString* failure) {
                   // Rows are read when the user confirms a path, not when the dialog opens.
                   return writeCsv(path, model_.tableRows(), failure);
               });
}

PrintedList CustomerListWindow::printed() const {
    PrintedList p;
    p.title = QStringLiteral("Список клиента от ") +
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    p.rows = model_.tableRows();
    // The same totals text the window shows, so the printout matches the screen.
    p.total = piecesText(model_.rowCount(), model_.totalQuantity());
    return p;
}

void CustomerListWindow::saveAsPdf() {
    ui::saveAs(this, QStringLiteral("Сохранить в PDF"), suggestedName(QStringLiteral(".pdf")),
               QStringLiteral("Документ PDF (*.pdf)"),
               [this](const QString& path, QString* failure) {
                   return writeListPdf(printed(), path, failure);
               });
}

void CustomerListWindow::printPreview() {
    // The PDF name is offered in case the preview saves the list.
    previewList(this, printed(), suggestedName(QStringLiteral(".pdf")));
}

}  // namespace vexo::pages
