#pragma once

#include <QLabel>

namespace vexo::catalogue {
class Catalogue;
}

namespace vexo::pages {

// The status line at the foot of the main window: the date of the installed data, which opens
// the update results, and the link to the proxy settings.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent);
    void refresh(catalogue::Catalogue& catalogue);
    // The line as designed; it is shown with its blanks kept (rich text would fold them).
    const QString& statusText() const { return statusText_; }

signals:
    void updateResultsRequested();  // the date link "db_log"
    void proxySettingsRequested();  // the link "proxy_settings"

private:
    void setStatusText(const QString& html);
    QString statusText_;
};

}  // namespace vexo::pages
