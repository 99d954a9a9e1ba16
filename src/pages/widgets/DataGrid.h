#pragma once

#include <QHash>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <functional>
#include <vector>

#include "pages/widgets/GridModel.h"

namespace vexo::pages {

class PartialResult;

// A grid of result rows: header row, multi-line data rows fitted to their contents, the last
// column filling the rest of the width, whole-row selection, copy of the whole content. A click on
// a header sorts by that column (numbers as numbers, periods by their start), a second click
// reverses; a new result shows in the statement's own order.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    // Shows `model`'s rows (the grid takes no ownership: parent it to the grid or the page).
    DataGrid(const QString& name, GridModel* model, int headerHeight, int rowHeight,
             QWidget* parent);

    GridModel* gridModel() const { return model_; }
    // A new result, which `fill` puts into the model: shown in the statement's own order, from
    // its top.
    void showResult(const std::function<void()>& fill);
    // The result shown last is the first part of one: until the rest is appended, whatever
    // needs the whole result (a sort, a key, a click, the copy and export) runs `complete`
    // first, which must append it.
    void setPartial(std::function<void()> complete);
    // The rest of the result whose first part is shown, which `append` adds to the model; the
    // rows shown and the place in them stay.
    void showRest(const std::function<void()>& append);
    bool isPartial() const;
    // The result row a row of the grid shows (they differ once the grid is sorted).
    int sourceRow(int viewRow) const;
    void setSortable(bool on);
    // Heights of the data rows fitted to their texts (padding 2), never below the design height.
    // Rows are measured as they come into view, so that a long result shows at once.
    void fitRows();
    // What the grid shows: header and rows of cells, in the order shown.
    QList<QStringList> shownRows() const;
    void setSelectionColour(const QString& colour);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The last column takes the width the others leave.
    void fitLastColumn();
    void layOutNow();
    void columnResized(int column, int oldWidth, int newWidth);
    void fitVisibleRows();
    // True when the row was made taller than the designed height.
    bool fitRow(int row);
    void rowsResized();
    // The width a cell's text is laid out in.
    int textWidth(int column) const;

    QString text(int viewRow, int column) const;

    GridModel* model_;
    PartialResult* partial_;
    QSortFilterProxyModel* sorted_;
    int rowHeight_;
    std::vector<char> fitted_;     // rows measured since the last fitRows()
    QHash<QString, int> widths_;   // text widths in the current font
    mutable int textMargin_ = -1;  // the style's text margin, asked again at each fitRows()
};

}  // namespace vexo::pages
