/*
 * Shows, in white rich text, either the proxy-settings link alone when no data date is known, or
 * the data date as a link followed by that link. setStatusText keeps the HTML as given in
 * statusText_, from which the link targets, their words and the spoken text are read by regular
 * expression, while the label shows it inside a paragraph that keeps blanks. linkRect lays the
 * shown text out again in a QTextDocument to place a link's words on screen. Focus handling puts
 * Tab on the links themselves and tells assistive technology which link has the focus.
 */
#include "pages/StatusLine.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "catalogue/Catalogue.h"
#include "pages/widgets/Accessible.h"
#include "pages/widgets/CatalogueHtml.h"

namespace vexo::pages {

namespace {

const QString kProxyLink = QStringLiteral(
    "<a href=\"proxy_settings\"><font color=\"#FFFFFF\"><u>Настройка proxy</u></font></a>");

// Captures the href and the inner HTML of each link in exactly the form this file writes; the lazy
// (.*?) stops at the first </a>, so two links on the line match separately.
const QRegularExpression kLink(QStringLiteral("<a href=\"([^\"]*)\">(.*?)</a>"));

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("UpdateInfoLabel"));
    setTextFormat(Qt::RichText);
    // Tab reaches each link, Enter follows it.
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Link, Qt::white);
    setPalette(p);
    // Any other target is ignored; followLink passes through here as well.
    connect(this, &QLabel::linkActivated, this, [this](const QString& target) {
        if (target == QLatin1String("db_log"))
            emit updateResultsRequested();
        if (target == QLatin1String("proxy_settings"))
            emit proxySettingsRequested();
    });
}

void StatusLine::refresh(catalogue::Catalogue& catalogue) {
    const std::optional<QString> date = catalogue.latestDataDate();
    if (!date) {
        setStatusText(kProxyLink);
    } else {
        setStatusText(
            QStringLiteral(
                "Версия базы данных от <a href=\"db_log\"><font color=\"#FFFFFF\"><i><u>") +
            *date + QStringLiteral("</u></i></font></a>  |  ") + kProxyLink);
    }
}

void StatusLine::setStatusText(const QString& html) {
    statusText_ = html;
    setText(QStringLiteral("<p style=\"white-space: pre\">") + html + QStringLiteral("</p>"));
    // The label's size follows the new text, which is longer with the date than without it.
    adjustSize();
}

QStringList StatusLine::linkTargets() const {
    QStringList targets;
    for (const QRegularExpressionMatch& m : kLink.globalMatch(statusText_))
        targets << m.captured(1);
    return targets;
}

// The words of the first link with that target, as plain text; empty when there is none.
QString StatusLine::linkText(const QString& target) const {
    for (const QRegularExpressionMatch& m : kLink.globalMatch(statusText_)) {
        if (m.captured(1) == target)
            return htmlToPlainText(m.captured(2));
    }
    return QString();
}

QString StatusLine::plainText() const {
    return htmlToPlainText(statusText_).simplified();
}

QRect StatusLine::linkRect(const QString& target) const {
    // Laid out as the label lays out its one line.
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setDocumentMargin(0);
    doc.setHtml(text());
    const QString plain = doc.toPlainText();
    const QString words = linkText(target);
    const qsizetype start = plain.indexOf(words);
    if (words.isEmpty() || start < 0)
        return {};
    const QTextBlock block = doc.findBlock(int(start));
    const QTextLine line = block.layout()->lineForTextPosition(int(start - block.position()));
    if (!line.isValid())
        return {};
    const int left = int(line.cursorToX(int(start - block.position())));
    const int right = int(line.cursorToX(int(start + words.size() - block.position())));
    const QRect content = contentsRect();
    // Centred vertically in the contents: a contents height of 24 and a document height of 16 put
    // the text 4 pixels below the contents' top.
    const int top = content.top() + (content.height() - int(doc.size().height())) / 2;
    return QRect(content.left() + left, top + int(line.y()), right - left, int(line.height()));
}

// Empty when the label lacks the focus or when no link's words equal the current selection.
QString StatusLine::focusedLink() const {
    if (!hasFocus())
        return QString();
    const QStringList targets = linkTargets();
    // Tab marks the link it reached as the label's selection.
    const QString selected = selectedText();
    for (const QString& target : targets) {
        if (!selected.isEmpty() && linkText(target) == selected)
            return target;
    }
    return QString();
}

void StatusLine::followLink(const QString& target) {
    // Goes through the constructor's handler, so followLink("db_log") emits
    // updateResultsRequested.
    emit linkActivated(target);
}

void StatusLine::focusInEvent(QFocusEvent* e) {
    QLabel::focusInEvent(e);
    // Tab lands on the first link (Shift+Tab on the last), not on the line between them.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
        QLabel::focusNextPrevChild(e->reason() == Qt::TabFocusReason);
    // After the window has told of the line itself taking the focus.
    QMetaObject::invokeMethod(this, &StatusLine::announceFocusedLink, Qt::QueuedConnection);
}

bool StatusLine::focusNextPrevChild(bool next) {
    const bool moved = QLabel::focusNextPrevChild(next);
    // When the move took the focus out of the label, nothing is announced.
    if (hasFocus())
        announceFocusedLink();
    return moved;
}

void StatusLine::announceFocusedLink() {
    // Nothing is sent when no accessibility client is active, when the focus is gone, or when the
    // line's accessible interface reports no focused child.
    if (!QAccessible::isActive() || !hasFocus())
        return;
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(this);
    QAccessibleInterface* link = line ? line->focusChild() : nullptr;
    if (!link)
        return;
    QAccessibleEvent event(link, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

}  // namespace vexo::pages
