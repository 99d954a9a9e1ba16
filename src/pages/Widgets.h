#pragma once

#include <QAbstractTableModel>
#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <vector>

#include "db/Query.h"

namespace vexo::pages {

// Catalogue HTML uses the grid components' dialect: <font size=N> means N points. Qt reads
// the attribute as an HTML size step, so it is rewritten as a point size before rendering.
QString toQtHtml(const QString& html);

// Picture bytes from a blob; a null image when they do not decode (never an error).
QImage decodePicture(const QByteArray& bytes);

struct ColumnDef {
    QString field;
    QString header;
    int width = 100;
    int minWidth = 0;
    Qt::Alignment align = Qt::AlignLeft;
};

// A list whose items carry an integer tag (a product id), for long result lists: a model is
// filled in one step instead of one widget item per row.
class TagListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TagListModel(QStringList headers, QObject* parent = nullptr);
    static constexpr int kTagRole = Qt::UserRole;
    static constexpr int kTextRole = Qt::UserRole + 1;  // the item's whole text
    // Items whose text holds the column texts separated by ";" when there are several columns.
    void reset(QStringList texts, std::vector<int> tags);
    void clear() { reset({}, {}); }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    const QStringList& texts() const { return texts_; }
    int tag(int row) const { return tags_.at(row); }

private:
    QStringList headers_;
    QStringList texts_;
    std::vector<QStringList> parts_;
    std::vector<int> tags_;
};

// Read-only table model over a query's (filtered) records.
class QueryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QueryTableModel(db::Query& query, std::vector<ColumnDef> columns, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    const std::vector<ColumnDef>& columns() const { return columns_; }
    // The text a cell shows: a power column (5 and 6) showing exactly "0" shows "-".
    static QString ResultGrid1GetDisplText(int column, const QString& text);

private:
    db::Query& query_;
    std::vector<ColumnDef> columns_;
    std::vector<int> fieldIndex_;  // query column of each grid column, found once per result
};

// A data-bound grid: header row, multi-line data rows fitted to their contents, the last
// column filling the rest of the width, whole-row selection, copy of the whole content.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    DBGrid(const QString& name, db::Query& query, std::vector<ColumnDef> columns, int headerHeight,
           int rowHeight, QWidget* parent);

    QueryTableModel* queryModel() const { return model_; }
    // Heights of the data rows fitted to their texts (padding 2), never below the design height.
    void fitRows();
    // The grid's whole content as text: header and rows, cells separated by tabs.
    QString copyAllText() const;
    void setDataFont(const QFont& f);
    void setSelectionColour(const QString& colour);

    // Shared handlers: the last column takes the width the others leave.
    void GridResize();
    void GridColumnSize(int column, int oldWidth, int newWidth);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QueryTableModel* model_;
    int rowHeight_;
};

// A read-only picture view bound to a blob field of a query's current record.
class DBImage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { FitStretch, ShrinkOnly };
    DBImage(const QString& name, QWidget* parent);

    void bind(db::Query* query, const QString& field);
    const QString& field() const { return field_; }
    void setField(const QString& field);
    void setDataSourceEnabled(bool on);
    void setMode(Mode m) {
        mode_ = m;
        update();
    }
    void setBackground(const QColor& c) {
        background_ = c;
        update();
    }
    // Reads the field again (the query was reopened or moved).
    void reload();
    const QImage& image() const { return image_; }
    // True when the field's value has length 0 (no row or an empty blob).
    bool fieldEmpty() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPointer<db::Query> query_;
    QString field_;
    bool enabled_ = true;
    QImage image_;
    QColor background_{0xEF, 0xEF, 0xEF};
    Mode mode_ = Mode::FitStretch;
};

// A label bound to a text field of a query's current record.
class DBText : public QLabel {
    Q_OBJECT
public:
    DBText(const QString& name, QWidget* parent);
    void bind(db::Query* query, const QString& field);
    void setDataSourceEnabled(bool on);
    bool dataSourceEnabled() const { return enabled_; }
    void reload();
    // The field's current value as text ("" with no field).
    QString fieldText() const;

private:
    QPointer<db::Query> query_;
    QString field_;
    bool enabled_ = true;
};

// "← " followed by a link; clicking the link calls linkClicked.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& name, const QString& prefix, const QString& link, QWidget* parent,
              const QString& colour = QStringLiteral("#003399"));
signals:
    void linkClicked();
};

// Renders a cell's HTML (Qt::DisplayRole when kHtmlRole is set) and finds anchors under a point.
class HtmlDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHtmlRole = Qt::UserRole + 1;
    static constexpr int kWrapRole = Qt::UserRole + 3;   // wrap HTML to the cell's width
    static constexpr int kFrameRole = Qt::UserRole + 4;  // frame the cell in #999999
    explicit HtmlDelegate(int padding, QString linkColour, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QString anchorAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                     QPoint pos) const;

private:
    void prepare(QTextDocument& doc, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const;
    int padding_;
    QString linkColour_;
};

// A grid of HTML cells with group rows that collapse: group rows span columns 1 and 2, their
// node sits in column 0; product rows hang under them.
class HtmlTreeGrid : public QTreeWidget {
    Q_OBJECT
public:
    HtmlTreeGrid(const QString& name, int columns, QWidget* parent);
    // A merged row (group heading or notice).
    QTreeWidgetItem* addMergedRow(const QString& html);
    QTreeWidgetItem* addRow(QTreeWidgetItem* parent, const QStringList& cells,
                            const QList<bool>& html);
    QString copyAllText() const;

signals:
    void anchorClicked(const QString& anchor);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void drawRow(QPainter* p, const QStyleOptionViewItem& options,
                 const QModelIndex& index) const override;

private:
    HtmlDelegate* delegate_;
};

}  // namespace vexo::pages

namespace vexo::pages {

// A grid of HTML cells with merged heading rows and optional pictures (the product-line list
// and the update results list).
class HtmlTableGrid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kPictureRole = Qt::UserRole + 2;
    HtmlTableGrid(const QString& name, int columns, int rowHeight, const QString& linkColour,
                  QWidget* parent);
    void setHtml(int row, int column, const QString& html);
    void setPlain(int row, int column, const QString& text);
    // Merges the row's cells into one.
    void mergeRow(int row);
    QString copyAllText() const;

signals:
    void anchorClicked(const QString& anchor);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    HtmlDelegate* delegate_;
};

}  // namespace vexo::pages
