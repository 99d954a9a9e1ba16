#pragma once

#include <QLabel>
#include <QObject>

#include "db/Query.h"
#include "pages/Widgets.h"

namespace vexo::app {
class TMainForm;
}

namespace vexo::pages {

// What the latest catalogue update added, the status line with the data's date, and the
// start-up offer of the new products.
class UpdateResultsPage : public QObject {
    Q_OBJECT
public:
    UpdateResultsPage(app::TMainForm& main, QWidget* page);

    void RefreshStatusLine();
    void ShowUpdateResults();
    void Timer1Timer();

    QLabel* Label5;
    QLabel* Label11;
    HtmlTableGrid* UpdateResultGrid;
    db::Query UpdateResultQuery;

public slots:
    void UpdateResultGridAnchorClick(const QString& anchor);
    void UpdateInfoLabelHyperLinkClick(const QString& target);

signals:
    void proxySettingsRequested();

private:
    // Runs a statement that marks an update as seen, then commits; a database error is shown
    // as "SQL Error: " and rolled back. False on such an error.
    bool markChecked(const QString& sql, int value);
    app::TMainForm& main_;
};

}  // namespace vexo::pages
