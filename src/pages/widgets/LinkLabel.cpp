#include "pages/widgets/LinkLabel.h"

namespace vexo::pages {

LinkLabel::LinkLabel(const QString& name, const QString& prefix, const QString& link,
                     QWidget* parent, const QString& colour)
    : QLabel(parent) {
    setObjectName(name);
    setTextFormat(Qt::RichText);
    setText(prefix.toHtmlEscaped() + QStringLiteral("<a href=\"link\" style=\"color:%1\">%2</a>")
                                         .arg(colour, link.toHtmlEscaped()));
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(this, &QLabel::linkActivated, this, [this] { emit linkClicked(); });
}

}  // namespace vexo::pages
