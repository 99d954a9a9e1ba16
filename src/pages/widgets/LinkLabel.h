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
    // The link's own words, without the text before it: what a screen reader says.
    const QString& linkText() const { return linkText_; }
    // New words for the link; the text before it stays.
    void setLinkText(const QString& link);
    // Follows the link, as a click or Enter on it does.
    void follow() { emit linkClicked(); }

signals:
    void linkClicked();

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    QString prefix_;
    QString colour_;
    QString linkText_;
};

}  // namespace vexo::pages
