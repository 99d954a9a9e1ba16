#pragma once

#include <QLabel>

namespace vexo::pages {

// A text followed by a link ("← " and "к списку продукции"); clicking the link emits
// linkClicked().
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& name, const QString& prefix, const QString& link, QWidget* parent,
              const QString& colour = QStringLiteral("#003399"));
signals:
    void linkClicked();
};

}  // namespace vexo::pages
