#pragma once

#include <QTreeWidget>

namespace vexo::pages {

class HtmlDelegate;

// A grid of HTML cells with group rows that collapse: group rows span columns 1 and 2, their
// node sits in column 0; product rows hang under them.
class HtmlTreeGrid : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 27;

    HtmlTreeGrid(const QString& name, int columns, QWidget* parent);
    // A merged row (group heading or notice).
    QTreeWidgetItem* addMergedRow(const QString& html);
    // A row under `parent` (a heading, or none) that stands for `id` (a product): its link
    // gives it.
    QTreeWidgetItem* addRow(QTreeWidgetItem* parent, const QStringList& cells,
                            const QList<bool>& html, int id = 0);
    // What a copy or a saved file holds: the header given here, then one row per product with
    // its group's name in a column of its own (notices and headings are not data).
    // The header also names the columns for screen readers (the grid shows none).
    void setExportHeader(const QStringList& header);
    QList<QStringList> shownRows() const;

signals:
    // A row's link was followed (clicked, or Enter on the row): the row's id.
    void linkActivated(int id);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    // Enter on a row follows its link, as a click on the link does.
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void drawRow(QPainter* p, const QStyleOptionViewItem& options,
                 const QModelIndex& index) const override;

private:
    bool isMerged(const QModelIndex& index) const;
    void setRowHeight(QTreeWidgetItem* item) const;
    // The link under a point of the viewport, or "".
    QString anchorAt(QPoint pos) const;
    HtmlDelegate* delegate_;
    QStringList exportHeader_;
};

}  // namespace vexo::pages
