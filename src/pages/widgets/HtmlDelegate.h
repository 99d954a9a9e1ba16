#pragma once

#include <QStyledItemDelegate>

class QTextDocument;

namespace vexo::pages {

// Paints a cell's HTML (when HtmlRole is set), its picture and frame, and finds the anchor under
// a point.
class HtmlDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    HtmlDelegate(int padding, QString linkColour, QObject* parent = nullptr);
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

}  // namespace vexo::pages
