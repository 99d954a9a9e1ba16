/*
 * Supplies the catalogue's data-bound and HTML-rendering views: models over a query or a tagged
 * string list, a grid whose last column fills the remaining width, picture and text widgets that
 * follow a query's current record, and table and tree grids drawn by a shared HTML delegate.
 * QueryTableModel, DBImage and DBText rebuild or reload whenever their query emits changed, and
 * DBGrid refits its last column after each model reset. HtmlDelegate lays each cell out in a
 * QTextDocument; its anchorAt must repeat paint's geometry exactly so that mouse releases in the
 * grids map onto the link that was drawn. Both HTML grids can also flatten their content to
 * tab-separated text.
 */
#include "pages/Widgets.h"
#include "ui/Guarded.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QHeaderView>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <climits>

namespace vexo::pages {

QString toQtHtml(const QString& html) {
    // Matches only a font tag whose sole attribute is size, with the number quoted or not and in
    // any letter case, so `<FONT size=10>` becomes `<font style="font-size:10pt">`; tags carrying
    // other attributes are left as they are.
    static const QRegularExpression re(QStringLiteral("<font\\s+size\\s*=\\s*\"?(\\d+)\"?\\s*>"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    out.replace(re, QStringLiteral("<font style=\"font-size:\\1pt\">"));
    return out;
}

// An empty array gives a null image without creating a reader.
QImage decodePicture(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // Applies any orientation stored in the image, so the picture appears upright rather than as
    // its raw pixels.
    reader.setAutoTransform(true);
    // read() gives a null image when the bytes do not decode, which the callers treat as "no
    // picture".
    return reader.read();
}

// ---------------------------------------------------------------------------------------------

TagListModel::TagListModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

// The tags vector is indexed by row alongside the texts, so it must be at least as long as texts;
// kTagRole reads tags_[row] unchecked.
void TagListModel::reset(QStringList texts, std::vector<int> tags) {
    beginResetModel();
    texts_ = std::move(texts);
    tags_ = std::move(tags);
    // Texts are split only when there are two or more headers; an empty parts_ is what tells
    // data() to show each text whole.
    parts_.clear();
    if (headers_.size() > 1) {
        parts_.reserve(texts_.size());
        // With two headers, "A;B;C" shows "A" and "B" and never "C", while "A" alone leaves column
        // 1 empty.
        for (const QString& t : std::as_const(texts_))
            parts_.push_back(t.split(QLatin1Char(';')));
    }
    endResetModel();
}

int TagListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

int TagListModel::columnCount(const QModelIndex& parent) const {
    // Always reports at least one column, so a model built with no headers still shows its texts.
    return parent.isValid() ? 0 : qMax(1, static_cast<int>(headers_.size()));
}

QVariant TagListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= texts_.size())
        return {};
    switch (role) {
        case Qt::DisplayRole:
            if (parts_.empty())
                return texts_[index.row()];
            return index.column() < parts_[index.row()].size() ? parts_[index.row()][index.column()]
                                                               : QString();
        case kTagRole:
            return tags_[index.row()];
        case kTextRole:
            return texts_[index.row()];
        default:
            return {};
    }
}

QVariant TagListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < headers_.size())
        return headers_[section];
    return {};
}

// ---------------------------------------------------------------------------------------------

QueryTableModel::QueryTableModel(db::Query& query, std::vector<ColumnDef> columns, QObject* parent)
    : QAbstractTableModel(parent), query_(query), columns_(std::move(columns)) {
    // The query-to-grid column map is rebuilt on every change, between reset calls so views never
    // read a stale map; until the first change it stays empty and every cell shows blank.
    connect(&query_, &db::Query::changed, this, [this] {
        beginResetModel();
        fieldIndex_.clear();
        for (const ColumnDef& c : columns_)
            fieldIndex_.push_back(query_.columnIndex(c.field));
        endResetModel();
    });
}

int QueryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : query_.recordCount();
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString QueryTableModel::ResultGrid1GetDisplText(int column, const QString& text) {
    // Only the exact text "0" is replaced; "0.0" or " 0" pass through unchanged.
    if ((column == 5 || column == 6) && text == QLatin1String("0"))
        return QStringLiteral("-");
    return text;
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const ColumnDef& c = columns_[index.column()];
    if (role == Qt::DisplayRole) {
        // A grid column with no entry in the map, or a negative field index, shows as an empty
        // cell instead of reading the query.
        const int col = index.column() < static_cast<int>(fieldIndex_.size())
                            ? fieldIndex_[index.column()]
                            : -1;
        if (col < 0)
            return QString();
        return ResultGrid1GetDisplText(
            index.column(), db::Query::toDisplayString(query_.valueAt(index.row(), col)));
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c.align | Qt::AlignVCenter);
    return {};
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return columns_[section].header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// ---------------------------------------------------------------------------------------------

namespace {

// Multi-line cells with only horizontal lines, as the catalogue grids draw them.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Focus state is removed so no focus rectangle is drawn, and the text is inset 4 pixels on
        // each side.
        QStyleOptionViewItem opt = option;
        opt.state &= ~QStyle::State_HasFocus;
        opt.rect.adjust(4, 0, -4, 0);
        QStyledItemDelegate::paint(p, opt, index);
        p->save();
        p->setPen(QColor(0xDA, 0xDA, 0xDA));
        // The separator uses the untrimmed option rect so it runs under the full cell width,
        // including the insets.
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        // The 8 pixels are the two 4-pixel insets from paint, and fitRows repeats the same 8 and
        // the 2-pixel top and bottom padding, so the three must change together.
        const int width = qMax(10, option.rect.width() - 8);
        const QFontMetrics fm(option.font);
        const QRect r = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
        return {width, r.height() + 2 * 2};
    }
};

// Header captions wrap onto a second line when the column is narrow, as the catalogue's grids
// always showed them.
class WrappingHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    // Draws the whole section itself, with no style-drawn frame or sort arrow, so wrapped
    // captions, the white fill and the bottom rule are all the header shows.
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
        p->save();
        p->fillRect(rect, Qt::white);
        p->setPen(QColor(0xDA, 0xDA, 0xDA));
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        p->setPen(QColor(0x99, 0x99, 0x99));
        p->setFont(font());
        const QString text =
            model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        p->drawText(rect.adjusted(4, 2, -2, -2),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
        p->restore();
    }
};

}  // namespace

DBGrid::DBGrid(const QString& name, db::Query& query, std::vector<ColumnDef> columns,
               int headerHeight, int rowHeight, QWidget* parent)
    : QTableView(parent), rowHeight_(rowHeight) {
    setObjectName(name);
    // The model is parented to the grid, which therefore owns it.
    model_ = new QueryTableModel(query, std::move(columns), this);
    setModel(model_);
    setItemDelegate(new GridDelegate(this));
    setWordWrap(true);
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    setHorizontalHeader(new WrappingHeader(Qt::Horizontal, this));
    auto* h = horizontalHeader();
    h->setFixedHeight(headerHeight);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setHighlightSections(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setMinimumSectionSize(20);
    QFont hf(QStringLiteral("Arial"));
    hf.setPixelSize(13);
    hf.setBold(true);
    h->setFont(hf);
    setStyleSheet(QStringLiteral("QTableView { border: 1px solid #DADADA; background: white; }"));
    const auto& cols = model_->columns();
    for (int i = 0; i < static_cast<int>(cols.size()); ++i)
        setColumnWidth(i, cols[i].width);
    connect(h, &QHeaderView::sectionResized, this, &DBGrid::GridColumnSize);
    // After each reset the last column is refitted, since the new result may have brought a
    // vertical scroll bar that narrows the viewport.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { GridResize(); });
}

void DBGrid::setDataFont(const QFont& f) {
    setFont(f);
}

void DBGrid::setSelectionColour(const QString& colour) {
    // Each call appends another rule rather than replacing the previous one; for the same selector
    // the later rule takes effect.
    setStyleSheet(styleSheet() + QStringLiteral(" QTableView { selection-background-color: %1;"
                                                " selection-color: black; }")
                                     .arg(colour));
}

void DBGrid::fitRows() {
    // The last column is fitted first, so the wrap widths measured below are the final ones.
    GridResize();
    // Most cells hold one short line: their width is measured once per distinct text, and only
    // texts wider than their column are laid out wrapped. Rows that need no more than the
    // design height keep the default, so long results stay quick to show.
    const QFontMetrics fm(font());
    const int n = model_->rowCount();
    const int columns = model_->columnCount();
    QHash<QString, int> widths;
    // Setting the default again makes rows that were never touched fall back to the design height.
    verticalHeader()->setDefaultSectionSize(rowHeight_);
    for (int r = 0; r < n; ++r) {
        int h = 0;
        for (int c = 0; c < columns; ++c) {
            const QString text = model_->index(r, c).data().toString();
            if (text.isEmpty())
                continue;
            auto it = widths.find(text);
            if (it == widths.end())
                it = widths.insert(
                    text, text.contains(QLatin1Char('\n')) ? INT_MAX : fm.horizontalAdvance(text));
            const int available = qMax(10, columnWidth(c) - 8);
            if (*it <= available)
                continue;
            // Example: with column width 100 the usable width is 92; a text 150 pixels wide wraps,
            // and if its wrapped box is 30 high the row needs 34.
            h = qMax(
                h,
                fm.boundingRect(QRect(0, 0, available, 100000), Qt::TextWordWrap, text).height() +
                    2 * 2);
        }
        // A row is touched only when it must grow or when an earlier fit left it away from the
        // design height, so a row of 34 whose texts now fit returns to the design height.
        if (h > rowHeight_ || rowHeight(r) != rowHeight_)
            setRowHeight(r, qMax(rowHeight_, h));
    }
}

void DBGrid::GridResize() {
    const int n = model_->columnCount();
    if (n == 0)
        return;
    int sum = 0;
    for (int c = 0; c < n - 1; ++c)
        sum += columnWidth(c);
    // The viewport already leaves out a visible vertical scroll bar.
    const int last = viewport()->width() - sum;
    // Blocking header signals keeps this resize from re-entering GridColumnSize, which would call
    // GridResize again.
    const QSignalBlocker block(horizontalHeader());
    setColumnWidth(n - 1, qMax(model_->columns().back().minWidth, qMax(20, last)));
}

void DBGrid::GridColumnSize(int column, int /*oldWidth*/, int newWidth) {
    const auto& cols = model_->columns();
    // A drag below the column's minWidth is pushed back to it, again with signals blocked so this
    // call is not re-entered.
    if (column < static_cast<int>(cols.size()) && newWidth < cols[column].minWidth) {
        const QSignalBlocker block(horizontalHeader());
        setColumnWidth(column, cols[column].minWidth);
    }
    // Resizing any other column hands the change to the last one; the last column itself keeps
    // whatever width the user dragged it to.
    if (column != static_cast<int>(cols.size()) - 1)
        GridResize();
}

void DBGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    GridResize();
}

QString DBGrid::copyAllText() const {
    QStringList lines;
    QStringList header;
    for (int c = 0; c < model_->columnCount(); ++c)
        header << model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    lines << header.join(QLatin1Char('\t'));
    for (int r = 0; r < model_->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model_->columnCount(); ++c)
            cells << model_->index(r, c).data().toString().replace(QLatin1Char('\n'),
                                                                   QLatin1Char(' '));
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------------

DBImage::DBImage(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
}

void DBImage::bind(db::Query* query, const QString& field) {
    // Every connection from the old query to this widget is dropped, so rebinding never leaves two
    // reloads hooked to the same signal.
    if (query_)
        disconnect(query_, nullptr, this, nullptr);
    query_ = query;
    field_ = field;
    if (query_)
        connect(query_, &db::Query::changed, this, ui::guarded(this, &DBImage::reload));
    reload();
}

void DBImage::setField(const QString& field) {
    field_ = field;
    reload();
}

void DBImage::setDataSourceEnabled(bool on) {
    enabled_ = on;
    reload();
}

bool DBImage::fieldEmpty() const {
    // No query, a closed query, no current record, or a field name the query lacks all count as
    // empty.
    if (!query_ || !query_->isOpen() || query_->eof() || query_->columnIndex(field_) < 0)
        return true;
    return query_->asBytes(field_).isEmpty();
}

void DBImage::reload() {
    // The image is cleared first, so a disabled source or an empty field shows only the
    // background.
    image_ = QImage();
    if (enabled_ && !fieldEmpty())
        image_ = decodePicture(query_->asBytes(field_));
    update();
}

void DBImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (image_.isNull())
        return;
    QSize target = image_.size();
    // FitStretch scales to the widget both up and down; ShrinkOnly scales only when the image is
    // larger. Example: 200x100 in a 100x100 widget becomes 100x50 at y 25; with FitStretch in
    // 400x400 it becomes 400x200 at y 100.
    if (mode_ == Mode::FitStretch || target.width() > width() || target.height() > height())
        target.scale(size(), Qt::KeepAspectRatio);
    const QRect r(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, image_);
}

void DBImage::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left-button release inside the widget counts, so pressing and then dragging off the
    // picture does not click it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------------------------------------

DBText::DBText(const QString& name, QWidget* parent) : QLabel(parent) {
    setObjectName(name);
    // Plain-text format keeps field contents from being read as markup.
    setTextFormat(Qt::PlainText);
}

void DBText::bind(db::Query* query, const QString& field) {
    if (query_)
        disconnect(query_, nullptr, this, nullptr);
    query_ = query;
    field_ = field;
    if (query_)
        connect(query_, &db::Query::changed, this, ui::guarded(this, &DBText::reload));
    reload();
}

void DBText::setDataSourceEnabled(bool on) {
    enabled_ = on;
    reload();
}

// Disabled sources and the same missing-query, closed, past-end and unknown-field cases as DBImage
// all give an empty string, which clears the label.
QString DBText::fieldText() const {
    if (!enabled_ || !query_ || !query_->isOpen() || query_->eof() ||
        query_->columnIndex(field_) < 0)
        return QString();
    return query_->asString(field_);
}

void DBText::reload() {
    setText(fieldText());
}

// ---------------------------------------------------------------------------------------------

LinkLabel::LinkLabel(const QString& name, const QString& prefix, const QString& link,
                     QWidget* parent, const QString& colour)
    : QLabel(parent) {
    setObjectName(name);
    setTextFormat(Qt::RichText);
    // Prefix and link text are HTML-escaped; the href is a fixed word, so linkActivated's argument
    // is ignored and only linkClicked is emitted.
    setText(prefix.toHtmlEscaped() + QStringLiteral("<a href=\"link\" style=\"color:%1\">%2</a>")
                                         .arg(colour, link.toHtmlEscaped()));
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(this, &QLabel::linkActivated, this, [this] { emit linkClicked(); });
}

// ---------------------------------------------------------------------------------------------

HtmlDelegate::HtmlDelegate(int padding, QString linkColour, QObject* parent)
    : QStyledItemDelegate(parent), padding_(padding), linkColour_(std::move(linkColour)) {}

void HtmlDelegate::prepare(QTextDocument& doc, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // Zero margin makes padding_ the only space between the text and the cell edge.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(option.font);
    doc.setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(linkColour_));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.data(kHtmlRole).toBool())
        doc.setHtml(toQtHtml(text));
    else
        doc.setPlainText(text);
    // Unlimited width means no wrapping here; paint and anchorAt set the real width afterwards,
    // while sizeHint keeps this single-line layout.
    doc.setTextWidth(-1);
}

void HtmlDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QBrush bg = index.data(Qt::BackgroundRole).value<QBrush>();
    // The selection fill replaces any background brush the item carries.
    if (opt.state & QStyle::State_Selected)
        p->fillRect(opt.rect, QColor(0xD9, 0xDD, 0xED));
    else if (bg.style() != Qt::NoBrush)
        p->fillRect(opt.rect, bg);
    const QVariant picture = index.data(HtmlTableGrid::kPictureRole);
    if (picture.isValid()) {
        // A picture cell: shrunk to fit with 20 pixels of padding, centred.
        const QImage img = picture.value<QImage>();
        // The picture gets a 20-pixel margin on each side; a cell narrower or shorter than 40
        // pixels gives an invalid area and the picture is skipped.
        const QRect area = opt.rect.adjusted(20, 20, -20, -20);
        if (!img.isNull() && area.isValid()) {
            QSize s = img.size();
            if (s.width() > area.width() || s.height() > area.height())
                s.scale(area.size(), Qt::KeepAspectRatio);
            const QRect r(area.left() + (area.width() - s.width()) / 2,
                          area.top() + (area.height() - s.height()) / 2, s.width(), s.height());
            p->save();
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(r, img);
            p->restore();
        }
    }
    if (index.data(kFrameRole).toBool()) {
        p->save();
        p->setPen(QPen(QColor(0x99, 0x99, 0x99), 1));
        // Shrinking by one pixel keeps the right and bottom edges of the frame inside the cell.
        const QRect r = opt.rect.adjusted(0, 0, -1, -1);
        p->drawPolyline(
            QPolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()}));
        p->restore();
    }
    // Background, picture and frame are still drawn for a cell with no text.
    if (index.data(Qt::DisplayRole).toString().isEmpty())
        return;
    QTextDocument doc;
    prepare(doc, opt, index);
    p->save();
    const QRect inner = opt.rect.adjusted(padding_, 0, -padding_, 0);
    doc.setTextWidth(index.data(kWrapRole).toBool() ? inner.width() : -1);
    // Text is centred vertically. Example: inner height 27 and document height 17 put it 5 pixels
    // down; a taller document starts at the top and the clip cuts its bottom.
    const int y =
        inner.top() + qMax(0, (inner.height() - static_cast<int>(doc.size().height())) / 2);
    p->translate(inner.left(), y);
    p->setClipRect(QRect(0, 0, inner.width(), inner.height()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(p, ctx);
    p->restore();
}

QSize HtmlDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTextDocument doc;
    prepare(doc, option, index);
    // Uses the unwrapped layout. Example: ideal width 120, height 17 and padding 3 give 126x23.
    return QSize(static_cast<int>(doc.idealWidth()) + 2 * padding_,
                 static_cast<int>(doc.size().height()) + 2 * padding_);
}

QString HtmlDelegate::anchorAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                               QPoint pos) const {
    // Plain-text cells never report an anchor.
    if (!index.data(kHtmlRole).toBool())
        return QString();
    QTextDocument doc;
    prepare(doc, option, index);
    // This inner rect, wrap width and vertical offset must match paint exactly; the point is then
    // moved into document coordinates so the link found is the one drawn there.
    const QRect inner = option.rect.adjusted(padding_, 0, -padding_, 0);
    doc.setTextWidth(index.data(kWrapRole).toBool() ? inner.width() : -1);
    const int y =
        inner.top() + qMax(0, (inner.height() - static_cast<int>(doc.size().height())) / 2);
    return doc.documentLayout()->anchorAt(QPointF(pos.x() - inner.left(), pos.y() - y));
}

// ---------------------------------------------------------------------------------------------

HtmlTreeGrid::HtmlTreeGrid(const QString& name, int columns, QWidget* parent)
    : QTreeWidget(parent) {
    setObjectName(name);
    setColumnCount(columns);
    setHeaderHidden(true);
    // No root decoration and zero indentation leave column 0 free for the node that drawRow paints
    // itself.
    setRootIsDecorated(false);
    setIndentation(0);
    header()->setStretchLastSection(true);
    setUniformRowHeights(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    delegate_ = new HtmlDelegate(3, QStringLiteral("#003399"), this);
    setItemDelegate(delegate_);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QTreeWidget { border: 1px solid #DADADA; background: white; }"));
}

QTreeWidgetItem* HtmlTreeGrid::addMergedRow(const QString& html) {
    auto* item = new QTreeWidgetItem(this);
    // Column 0 holds the node; the text spans columns 1 and 2 (drawn by drawRow).
    item->setData(1, Qt::DisplayRole, html);
    item->setData(1, HtmlDelegate::kHtmlRole, true);
    item->setSizeHint(0, QSize(20, 27));
    return item;
}

QTreeWidgetItem* HtmlTreeGrid::addRow(QTreeWidgetItem* parent, const QStringList& cells,
                                      const QList<bool>& html) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    for (int c = 0; c < cells.size(); ++c) {
        // Cells are shifted by one to keep column 0 for the node; a top-level row given fewer than
        // two cells also has no column-2 data and is drawn merged.
        item->setData(c + 1, Qt::DisplayRole, cells[c]);
        // Cells beyond the end of the html list are treated as plain text.
        item->setData(c + 1, HtmlDelegate::kHtmlRole, c < html.size() && html[c]);
        item->setData(c + 1, Qt::BackgroundRole, QBrush(QColor(0xF5, 0xF5, 0xF5)));
    }
    item->setSizeHint(0, QSize(20, 27));
    return item;
}

void HtmlTreeGrid::drawRow(QPainter* p, const QStyleOptionViewItem& options,
                           const QModelIndex& index) const {
    const QModelIndex sibling2 = index.siblingAtColumn(2);
    // An empty string still counts as data here, so only a column that was never set makes a row
    // merged; child rows are never merged.
    const bool merged = !index.parent().isValid() && !sibling2.data(Qt::DisplayRole).isValid();
    if (!merged || columnCount() < 3) {
        QTreeWidget::drawRow(p, options, index);
        return;
    }
    // A merged row: white, node in column 0, the heading across columns 1 and 2.
    QStyleOptionViewItem opt = options;
    p->fillRect(opt.rect, Qt::white);
    const QRect nodeRect(columnViewportPosition(0), opt.rect.top(), columnWidth(0),
                         opt.rect.height());
    if (model()->hasChildren(index)) {
        // A flat node: a box with a plus when closed, a minus when open.
        p->save();
        // A 9x9 box centred in column 0; the horizontal bar is always drawn and the vertical bar
        // only while collapsed, giving plus or minus.
        const QRect box(nodeRect.center().x() - 4, nodeRect.center().y() - 4, 9, 9);
        p->setPen(QColor(0x99, 0x99, 0x99));
        p->drawRect(box);
        p->setPen(QColor(0x32, 0x32, 0x32));
        p->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
        if (!isExpanded(index))
            p->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        p->restore();
    }
    QStyleOptionViewItem cell = opt;
    cell.rect = QRect(columnViewportPosition(1), opt.rect.top(), columnWidth(1) + columnWidth(2),
                      opt.rect.height());
    // Selection state is added by hand because this path bypasses the base class row drawing that
    // would set it.
    if (selectionModel()->isSelected(index))
        cell.state |= QStyle::State_Selected;
    // The delegate paints column 1's data across the combined width of columns 1 and 2.
    delegate_->paint(p, cell, index.siblingAtColumn(1));
}

void HtmlTreeGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // The index is taken before the base handler runs, from the position of the release.
    const QModelIndex index = indexAt(pos);
    QTreeWidget::mouseReleaseEvent(e);
    if (!index.isValid() || e->button() != Qt::LeftButton)
        return;
    // A click on the node column is hit-tested against the text in column 1.
    const QModelIndex cellIndex = index.column() == 0 ? index.siblingAtColumn(1) : index;
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    const QRect rowRect = visualRect(index);
    int width = columnWidth(cellIndex.column());
    const bool merged = !index.parent().isValid() && !index.siblingAtColumn(2).data().isValid();
    // A merged row's hit-test rect spans columns 1 and 2, as drawRow paints it, so the wrap and
    // centring match.
    if (merged && columnCount() >= 3)
        width += columnWidth(2);
    opt.rect =
        QRect(columnViewportPosition(cellIndex.column()), rowRect.top(), width, rowRect.height());
    opt.font = font();
    const QString anchor = delegate_->anchorAt(opt, cellIndex, pos);
    // A link takes precedence over opening or closing the group.
    if (!anchor.isEmpty()) {
        emit anchorClicked(anchor);
        return;
    }
    // A click on a group heading opens or closes it.
    if (merged && model()->hasChildren(index.siblingAtColumn(0)))
        setExpanded(index.siblingAtColumn(0), !isExpanded(index.siblingAtColumn(0)));
}

QString HtmlTreeGrid::copyAllText() const {
    QStringList lines;
    auto plain = [](const QString& s) {
        QTextDocument d;
        d.setHtml(s);
        return d.toPlainText();
    };
    // Walks depth-first, skipping the node column, so child rows follow their group whether or not
    // it is expanded; HTML cells are converted to plain text through a QTextDocument.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        QStringList cells;
        for (int c = 1; c < columnCount(); ++c) {
            const QString t = item->data(c, Qt::DisplayRole).toString();
            cells << (item->data(c, HtmlDelegate::kHtmlRole).toBool() ? plain(t) : t);
        }
        lines << cells.join(QLatin1Char('\t'));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vexo::pages

namespace vexo::pages {

HtmlTableGrid::HtmlTableGrid(const QString& name, int columns, int rowHeight,
                             const QString& linkColour, QWidget* parent)
    : QTableWidget(0, columns, parent) {
    setObjectName(name);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(rowHeight);
    // Fixed rows ignore the delegate's size hints; every row keeps the height given here.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    delegate_ = new HtmlDelegate(3, linkColour, this);
    setItemDelegate(delegate_);
    setStyleSheet(QStringLiteral("QTableWidget { border: 1px solid #DADADA; background: white; }"));
}

void HtmlTableGrid::setHtml(int row, int column, const QString& html) {
    // Reuses an existing item so that only its text and HTML flag change.
    auto* item = this->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        setItem(row, column, item);
    }
    item->setData(Qt::DisplayRole, html);
    item->setData(HtmlDelegate::kHtmlRole, true);
}

void HtmlTableGrid::setPlain(int row, int column, const QString& text) {
    auto* item = this->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        setItem(row, column, item);
    }
    item->setData(Qt::DisplayRole, text);
    // Clearing the flag matters when a cell that held HTML is reused for plain text.
    item->setData(HtmlDelegate::kHtmlRole, false);
}

void HtmlTableGrid::mergeRow(int row) {
    // The span covers the whole row and the delegate paints the column-0 item across it; with a
    // single column there is nothing to merge.
    if (columnCount() > 1)
        setSpan(row, 0, 1, columnCount());
}

void HtmlTableGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    QTableWidget::mouseReleaseEvent(e);
    if (!index.isValid() || e->button() != Qt::LeftButton)
        return;
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    // visualRect of a spanned cell covers the whole span, matching the rect the delegate painted
    // into.
    opt.rect = visualRect(index);
    opt.font = font();
    const QString anchor = delegate_->anchorAt(opt, index, pos);
    if (!anchor.isEmpty())
        emit anchorClicked(anchor);
}

QString HtmlTableGrid::copyAllText() const {
    QStringList lines;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList cells;
        // Every column is listed, even in merged rows, and cells without an item give empty
        // fields, so all lines have the same number of tabs.
        for (int c = 0; c < columnCount(); ++c) {
            const QTableWidgetItem* it = item(r, c);
            QString t = it ? it->data(Qt::DisplayRole).toString() : QString();
            if (it && it->data(HtmlDelegate::kHtmlRole).toBool()) {
                QTextDocument d;
                d.setHtml(t);
                t = d.toPlainText();
            }
            cells << t;
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vexo::pages
