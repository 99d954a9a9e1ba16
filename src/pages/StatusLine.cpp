#include "pages/StatusLine.h"

#include "catalogue/Catalogue.h"

namespace vexo::pages {

namespace {

const QString kProxyLink = QStringLiteral(
    "<a href=\"proxy_settings\"><font color=\"#FFFFFF\"><u>Настройка proxy</u></font></a>");

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("UpdateInfoLabel"));
    setTextFormat(Qt::RichText);
    // Tab reaches each link, Enter follows it.
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Link, Qt::white);
    setPalette(p);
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
    adjustSize();
}

}  // namespace vexo::pages
