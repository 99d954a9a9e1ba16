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

    // The links one by one, for screen readers: their targets in the order shown, each one's
    // words and place, the one Tab reached, and following one.
    QStringList linkTargets() const;
    QString linkText(const QString& target) const;
    QRect linkRect(const QString& target) const;
    QString focusedLink() const;
    void followLink(const QString& target);
    // The line as read aloud.
    QString plainText() const;

signals:
    void updateResultsRequested();  // the date link "db_log"
    void proxySettingsRequested();  // the link "proxy_settings"

protected:
    void focusInEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Tells screen readers which link has the focus now.
    void announceFocusedLink();
    void setStatusText(const QString& html);
    QString statusText_;
};

}  // namespace vexo::pages
