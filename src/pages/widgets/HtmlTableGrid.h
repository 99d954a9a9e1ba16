#pragma once

#include <QTableWidget>

namespace vexo::pages {

class HtmlDelegate;

// A grid of HTML cells with merged heading rows and optional pictures (the product-line list and
// the update results list).
class HtmlTableGrid : public QTableWidget {
    Q_OBJECT
public:
    HtmlTableGrid(const QString& name, int columns, int rowHeight, const QString& linkColour,
                  QWidget* parent);
    void setHtml(int row, int column, const QString& html);
    void setPlain(int row, int column, const QString& text);
    // What each column holds, as a screen reader announces it.
    void setHeaderCaptions(const QStringList& captions);
    // What a row stands for (a product, a product line): its link gives it.
    void setRowId(int row, int id);
    // Merges the row's cells into one.
    void mergeRow(int row);
    QList<QStringList> shownRows() const;

signals:
    // A row's link was followed (clicked, or Enter on the row): the row's id.
    void linkActivated(int id);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    // Enter on a row follows its link, as a click on the link does.
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QTableWidgetItem* itemAt(int row, int column);
    // The link under a point of the viewport, or "".
    QString anchorAt(QPoint pos) const;
    HtmlDelegate* delegate_;
};

}  // namespace vexo::pages
