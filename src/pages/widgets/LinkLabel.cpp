/*
 * A rich-text label showing an escaped prefix followed by one link in a given colour; the link's
 * activation is re-emitted as linkClicked.
 */
#include "pages/widgets/LinkLabel.h"

#include <QFocusEvent>

#include "pages/widgets/Accessible.h"

namespace vexo::pages {

LinkLabel::LinkLabel(const QString& name, const QString& prefix, const QString& link,
                     QWidget* parent, const QString& colour)
    : QLabel(parent), prefix_(prefix), colour_(colour) {
    installAccessibleInterfaces();
    setObjectName(name);
    setTextFormat(Qt::RichText);
    setLinkText(link);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The href is ignored; every activation emits the same signal.
    connect(this, &QLabel::linkActivated, this, [this] { emit linkClicked(); });
}

void LinkLabel::setLinkText(const QString& link) {
    linkText_ = link;
    // Both texts are HTML-escaped, so markup characters in them show as plain text. The href is a
    // fixed placeholder.
    setText(prefix_.toHtmlEscaped() + QStringLiteral("<a href=\"link\" style=\"color:%1\">%2</a>")
                                          .arg(colour_, link.toHtmlEscaped()));
}

void LinkLabel::focusInEvent(QFocusEvent* e) {
    QLabel::focusInEvent(e);
    // Tab lands on the link itself: one stop, and the link is what a screen reader announces.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
        QLabel::focusNextPrevChild(e->reason() == Qt::TabFocusReason);
}

}  // namespace vexo::pages
