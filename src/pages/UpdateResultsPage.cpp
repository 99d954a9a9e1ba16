#include "pages/UpdateResultsPage.h"

#include <QApplication>
#include <QHeaderView>

#include "app/MainForm.h"
#include "core/MainWindowEvents.h"
#include "db/SqlError.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"

namespace vexo::pages {

namespace {

const char* kStatusDate =
    "select strftime('%d.%m.%Y', ver_ts, 'unixepoch', 'localtime') as upd_date \t\t\tfrom updates "
    "where type_id = :type_id1 or type_id = :type_id2 \t\t\torder by entry_date desc limit 1";
const char* kMarkLatestChecked =
    "update updates set checked = 1 where id = (select id from updates where type_id = :type_id "
    "order by entry_date desc limit 1)";
const char* kLatestCatalogueDate =
    "select strftime('%d.%m.%Y', ver_ts, 'unixepoch', 'localtime') as upd_date from updates "
    "where type_id = :type_id order by entry_date desc limit 1";
const char* kNewProducts =
    "select distinct p.id as id, p.name as name, pcg.description as description, pg.id as grp_id, "
    "pg.name as grp_name \t\t\tfrom products p, prod_conf_group pcg, prod_groups pg \t\t\tleft "
    "join "
    "_m_products mp on mp.id = p.id \t\t\twhere pcg.product_id = p.id and pg.id = "
    "pcg.prod_group_id "
    "and mp.id is null \t\t\torder by pg.id, p.name";
const char* kLatestCatalogue =
    "select * from updates where type_id = :type_id order by entry_date desc limit 1";
const char* kMarkChecked = "update updates set checked = 1 where id = :id";

const QString kProxyLink = QStringLiteral(
    "<a href=\"proxy_settings\"><font color=\"#FFFFFF\"><u>Настройка proxy</u></font></a>");

}  // namespace

UpdateResultsPage::UpdateResultsPage(app::TMainForm& main, QWidget* page)
    : QObject(page), UpdateResultQuery(main.Conn), main_(main) {
    Label5 = new QLabel(QStringLiteral("Обновления каталога VEXO"), page);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(10, 20, 990, 24);
    Label5->setStyleSheet(QStringLiteral("font: bold 17px \"Arial\"; color: #999999;"));
    Label11 = new QLabel(page);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setGeometry(10, 60, 359, 36);
    Label11->setText(QStringLiteral(
        "С момента последнего обновления базы данных \nновых товарных позиций не обнаружено"));
    Label11->setStyleSheet(QStringLiteral("font: 16px \"Arial\";"));
    Label11->adjustSize();
    Label11->hide();
    UpdateResultGrid = new HtmlTableGrid(QStringLiteral("UpdateResultGrid"), 2, 27,
                                         QStringLiteral("#003399"), page);
    UpdateResultGrid->setGeometry(10, 54, 990, 540);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    UpdateResultGrid->setFont(f);
    connect(UpdateResultGrid, &HtmlTableGrid::anchorClicked, this,
            ui::guarded(this, &UpdateResultsPage::UpdateResultGridAnchorClick));
    connect(main.UpdateInfoLabel, &QLabel::linkActivated, this,
            ui::guarded(this, &UpdateResultsPage::UpdateInfoLabelHyperLinkClick));
}

void UpdateResultsPage::RefreshStatusLine() {
    db::Query& q = main_.SearhSelQuery1;
    q.setSql(QString::fromUtf8(kStatusDate));
    q.bindInt(0, 1);
    q.bindInt(1, 3);
    q.open();
    if (q.eof()) {
        main_.UpdateInfoLabel->setText(kProxyLink);
    } else {
        main_.UpdateInfoLabel->setText(
            QStringLiteral(
                "Версия базы данных от <a href=\"db_log\"><font color=\"#FFFFFF\"><i><u>") +
            q.asString(QStringLiteral("upd_date")) + QStringLiteral("</u></i></font></a>  |  ") +
            kProxyLink);
    }
    q.close();
    main_.UpdateInfoLabel->adjustSize();
}

bool UpdateResultsPage::markChecked(const QString& sql, int value) {
    try {
        UpdateResultQuery.setSql(sql);
        UpdateResultQuery.bindInt(0, value);
        UpdateResultQuery.exec();
        main_.Conn.commit();
        return true;
    } catch (const db::SqlError& e) {
        ui::MessageBox::show(&main_, QMessageBox::NoIcon, QApplication::applicationDisplayName(),
                             QStringLiteral("SQL Error: ") + e.message());
        main_.Conn.rollback();
        return false;
    }
}

void UpdateResultsPage::ShowUpdateResults() {
    main_.closeUpdateWindow();
    main_.MainPageControl->setCurrentWidget(main_.PageUpdateResult);
    if (!markChecked(QString::fromUtf8(kMarkLatestChecked), 1))
        return;

    UpdateResultQuery.setSql(QString::fromUtf8(kLatestCatalogueDate));
    UpdateResultQuery.bindInt(0, 1);
    UpdateResultQuery.open();
    Label5->setText(QStringLiteral("Новинки VEXO от ") +
                    (UpdateResultQuery.eof()
                         ? QString()
                         : UpdateResultQuery.asString(QStringLiteral("upd_date"))));

    UpdateResultQuery.setSql(QString::fromUtf8(kNewProducts));
    UpdateResultQuery.open();
    UpdateResultGrid->clearSpans();
    UpdateResultGrid->setRowCount(0);
    UpdateResultGrid->setRowCount(1);
    UpdateResultGrid->setColumnWidth(0, 100);
    UpdateResultGrid->setColumnWidth(1, UpdateResultGrid->width() - 100);
    int r = 0;
    qint64 previous = 0;
    const QBrush grey(QColor(0xF5, 0xF5, 0xF5));
    for (UpdateResultQuery.first(); !UpdateResultQuery.eof(); UpdateResultQuery.next()) {
        const qint64 group = UpdateResultQuery.asInt64(QStringLiteral("grp_id"));
        if (group != previous) {
            UpdateResultGrid->mergeRow(r);
            UpdateResultGrid->setHtml(r, 0,
                                      QStringLiteral("<font size=12>") +
                                          UpdateResultQuery.asString(QStringLiteral("grp_name")) +
                                          QStringLiteral("</font>"));
            UpdateResultGrid->setRowCount(UpdateResultGrid->rowCount() + 1);
            ++r;
        }
        UpdateResultGrid->setHtml(
            r, 0,
            QStringLiteral("<a href=\"") + UpdateResultQuery.asString(QStringLiteral("id")) +
                QStringLiteral("\">") + UpdateResultQuery.asString(QStringLiteral("name")) +
                QStringLiteral("</a>"));
        UpdateResultGrid->setPlain(r, 1, UpdateResultQuery.asString(QStringLiteral("description")));
        UpdateResultGrid->item(r, 1)->setBackground(grey);
        UpdateResultGrid->setRowCount(UpdateResultGrid->rowCount() + 1);
        ++r;
        previous = group;
    }
    UpdateResultGrid->setRowCount(UpdateResultGrid->rowCount() - 1);
    UpdateResultQuery.close();
    Label11->setVisible(r == 0);
    UpdateResultGrid->setVisible(r > 0);
}

void UpdateResultsPage::Timer1Timer() {
    main_.Timer1->stop();
    UpdateResultQuery.setSql(QString::fromUtf8(kLatestCatalogue));
    UpdateResultQuery.bindInt(0, 1);
    UpdateResultQuery.open();
    if (UpdateResultQuery.eof() || UpdateResultQuery.asInt(QStringLiteral("checked")) == 1)
        return;
    const int id = UpdateResultQuery.asInt(QStringLiteral("id"));
    const auto answer = ui::MessageBox::show(
        &main_, QMessageBox::Question, QStringLiteral("База данных обновлена"),
        QStringLiteral("Показать список новых продуктов?"), QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        QCoreApplication::postEvent(&main_, new QEvent(WM_SHOW_UPDATE_RESULTS));
    } else if (answer == QMessageBox::No) {
        markChecked(QString::fromUtf8(kMarkChecked), id);
    }
}

void UpdateResultsPage::UpdateResultGridAnchorClick(const QString& anchor) {
    main_.ShowProduct(anchor.toInt(), true);
}

void UpdateResultsPage::UpdateInfoLabelHyperLinkClick(const QString& target) {
    if (target == QLatin1String("db_log"))
        QCoreApplication::postEvent(&main_, new QEvent(WM_SHOW_UPDATE_RESULTS));
    if (target == QLatin1String("proxy_settings"))
        emit proxySettingsRequested();
}

}  // namespace vexo::pages
