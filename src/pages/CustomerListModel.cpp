/*
 * Puts a CustomerList, held by reference and not owned, in front of views as a six-column table.
 * Every mutation goes through this model, so each one is wrapped in the matching begin/end or
 * dataChanged notification and followed by totalsChanged when lines or pieces change. header() and
 * cellText() are shared by the view roles and by tableRows(), so the grid and the exports show the
 * same text. The Number column is derived from the row position, not stored, so any row removal
 * has to renumber the rows after it.
 */
#include "pages/CustomerListModel.h"

#include "pages/widgets/ItemRoles.h"

namespace vexo::pages {

namespace {

QString header(int column) {
    switch (column) {
        case CustomerListModel::Number:
            return QStringLiteral("№");
        case CustomerListModel::Code:
            return QStringLiteral("Артикул Vexo");
        case CustomerListModel::Description:
            return QStringLiteral("Наименование");
        case CustomerListModel::Group:
            return QStringLiteral("Группа");
        case CustomerListModel::Quantity:
            return QStringLiteral("Количество");
        case CustomerListModel::Note:
            return QStringLiteral("Примечание");
        default:
            return {};
    }
}

// Number is 1-based from the row index; Quantity is formatted from the stored integer.
QString cellText(const CustomerLine& l, int row, int column) {
    switch (column) {
        case CustomerListModel::Number:
            return QString::number(row + 1);
        case CustomerListModel::Code:
            return l.code;
        case CustomerListModel::Description:
            return l.description;
        case CustomerListModel::Group:
            return l.group;
        case CustomerListModel::Quantity:
            return QString::number(l.quantity);
        case CustomerListModel::Note:
            return l.note;
        default:
            return {};
    }
}

}  // namespace

CustomerListModel::CustomerListModel(CustomerList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int CustomerListModel::add(const CustomerLine& line) {
    // Looked up before adding, since after the add the code would always be found.
    const qsizetype existing = list_.rowOf(line.code);
    if (existing >= 0) {
        // No row is inserted for a code already listed, so only that row's Quantity cell is
        // reported changed.
        list_.add(line);
        emit dataChanged(index(int(existing), Quantity), index(int(existing), Quantity));
        emit totalsChanged();
        return int(existing);
    }
    const int row = rowCount();
    // Begin must come before the list changes and end after, or attached views read a row count
    // that does not match.
    beginInsertRows({}, row, row);
    list_.add(line);
    endInsertRows();
    emit totalsChanged();
    return row;
}

// Out-of-range rows, including any row of an empty list, are ignored without a signal.
void CustomerListModel::removeLine(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    list_.remove(row);
    endRemoveRows();
    // The numbers of the lines after it moved up.
    if (row < rowCount())
        emit dataChanged(index(row, Number), index(rowCount() - 1, Number));
    emit totalsChanged();
}

void CustomerListModel::clearLines() {
    beginResetModel();
    list_.clear();
    endResetModel();
    // Sent besides modelReset so listeners of either signal see the cleared totals.
    emit totalsChanged();
}

int CustomerListModel::totalQuantity() const {
    // Sum over all lines; an empty list gives 0.
    int total = 0;
    for (const CustomerLine& l : list_.lines())
        total += l.quantity;
    return total;
}

// The header row comes first, so the result has rowCount() + 1 entries, each ColumnCount cells
// long.
QList<QStringList> CustomerListModel::tableRows() const {
    QList<QStringList> rows;
    QStringList head;
    for (int c = 0; c < ColumnCount; ++c)
        head << header(c);
    rows << head;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c)
            cells << cellText(list_.lines()[r], r, c);
        rows << cells;
    }
    return rows;
}

QString CustomerListModel::plainText() const {
    QStringList lines;
    for (const CustomerLine& l : list_.lines()) {
        // One line each, whatever the note held.
        const QString note =
            QString(l.note).replace(QLatin1Char('\t'), QLatin1Char(' ')).simplified();
        // Code, description and quantity always come first, e.g. "A1\tFilter\t2 шт."; the note is
        // appended only when non-empty, so a line has three or four fields.
        QStringList fields{l.code, l.description.simplified(),
                           QString::number(l.quantity) + QStringLiteral(" шт.")};
        if (!note.isEmpty())
            fields << note;
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

int CustomerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(list_.size());
}

int CustomerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const {
    // Guards against indexes left over from before a removal.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CustomerLine& l = list_.lines()[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return cellText(l, index.row(), index.column());
        case Qt::EditRole:
            if (index.column() == Quantity)
                return l.quantity;
            return cellText(l, index.row(), index.column());
        case Qt::TextAlignmentRole:
            if (index.column() == Number || index.column() == Quantity)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case IdRole:
            return l.productId;
        default:
            return {};
    }
}

bool CustomerListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only EditRole on an existing row is accepted; flags() already limits editing to Quantity and
    // Note.
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rowCount())
        return false;
    if (index.column() == Quantity) {
        bool ok = false;
        // Accepts surrounding spaces (" 3 " gives 3); text that is not a whole number rejects the
        // edit and leaves the line as it was.
        const int q = value.toString().trimmed().toInt(&ok);
        if (!ok)
            return false;
        list_.setQuantity(index.row(), q);
        emit dataChanged(index, index);
        emit totalsChanged();
        return true;
    }
    if (index.column() == Note) {
        list_.setNote(index.row(), value.toString());
        // A note change leaves lines and pieces unchanged, so no totalsChanged.
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return header(section);
    return {};
}

Qt::ItemFlags CustomerListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && (index.column() == Quantity || index.column() == Note))
        f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace vexo::pages
