#include "pages/widgets/LinkLabel.h"

#include <QFocusEvent>

#include "pages/widgets/Accessible.h"

namespace vexo::pages {

LinkLabel::LinkLabel(const QString& name, const QString& prefix, const QString& link,
                     QWidget* parent, const QString& colour)
    : QLabel(parent), linkText_(link) {
    installAccessibleInterfaces();
    setObjectName(name);
    setTextFormat(Qt::RichText);
    setText(prefix.toHtmlEscaped() + QStringLiteral("<a href=\"link\" style=\"color:%1\">%2</a>")
                                         .arg(colour, link.toHtmlEscaped()));
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(this, &QLabel::linkActivated, this, [this] { emit linkClicked(); });
}

void LinkLabel::focusInEvent(QFocusEvent* e) {
    QLabel::focusInEvent(e);
    // Tab lands on the link itself: one stop, and the link is what a screen reader announces.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
        QLabel::focusNextPrevChild(e->reason() == Qt::TabFocusReason);
}

}  // namespace vexo::pages
