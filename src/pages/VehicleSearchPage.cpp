#include "pages/VehicleSearchPage.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>

#include "app/MainForm.h"
#include "catalogue/Sql.h"
#include "ui/Guarded.h"

namespace vexo::pages {

std::vector<ColumnDef> configurationColumns() {
    return {
        {QStringLiteral("name2"), QStringLiteral("Марка"), 110, 100, Qt::AlignLeft},
        {QStringLiteral("name1"), QStringLiteral("Модель"), 90, 90, Qt::AlignLeft},
        {QStringLiteral("name"), QStringLiteral("Объем дв., л."), 171, 60, Qt::AlignLeft},
        {QStringLiteral("engine_modif"), QStringLiteral("Модификация"), 110, 100, Qt::AlignLeft},
        {QStringLiteral("engine_model"), QStringLiteral("Двигатель"), 117, 70, Qt::AlignLeft},
        {QStringLiteral("engine_power_hp"), QStringLiteral("Мощность, л.с."), 101, 0,
         Qt::AlignHCenter},
        {QStringLiteral("engine_power_kw"), QStringLiteral("Мощность, кВт"), 101, 0,
         Qt::AlignHCenter},
        {QStringLiteral("prod_date_text"), QStringLiteral("Год"), 137, 115, Qt::AlignLeft},
    };
}

namespace {

QLabel* caption(const QString& text, QWidget* parent, QRect geometry) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("color: #999999; font: bold 16px \"Arial\";"));
    return l;
}

QComboBox* combo(const char* name, QWidget* parent, int y) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(180, y, 320, 25);
    c->setEditable(false);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    c->setFont(f);
    c->setMaxVisibleItems(20);
    return c;
}

int tagOf(const QComboBox* box) {
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

}  // namespace

VehicleSearchPage::VehicleSearchPage(app::TMainForm& main, QWidget* sheet)
    : QObject(sheet), ConfQuery(main.Conn), ProdQuery(main.Conn), main_(main) {
    auto* box = new QGroupBox(sheet);
    box->setObjectName(QStringLiteral("SearchGroupBox1"));
    box->setGeometry(6, 10, 522, 150);
    caption(QStringLiteral("Марка"), box, QRect(10, 24, 160, 25));
    caption(QStringLiteral("Модель"), box, QRect(10, 64, 160, 25));
    caption(QStringLiteral("Объем двигателя"), box, QRect(10, 104, 160, 25));
    JvComboBox1 = combo("JvComboBox1", box, 24);
    JvComboBox2 = combo("JvComboBox2", box, 64);
    JvComboBox3 = combo("JvComboBox3", box, 104);
    for (QComboBox* c : {JvComboBox1, JvComboBox2, JvComboBox3})
        c->installEventFilter(this);
    connect(JvComboBox1, &QComboBox::activated, this,
            ui::guarded(this, &VehicleSearchPage::JvComboBox1Select));
    connect(JvComboBox2, &QComboBox::activated, this,
            ui::guarded(this, &VehicleSearchPage::JvComboBox2Select));
    connect(JvComboBox3, &QComboBox::activated, this,
            ui::guarded(this, &VehicleSearchPage::JvComboBox3Select));

    auto* info = new QWidget(sheet);
    info->setObjectName(QStringLiteral("SearchInfoPanel1"));
    info->setGeometry(6, 170, 990, 40);
    info->setAttribute(Qt::WA_StyledBackground);
    info->setStyleSheet(QStringLiteral("#SearchInfoPanel1 { background: #F0E8C5; }"));
    SearchInfoLabel = new QLabel(info);
    SearchInfoLabel->setObjectName(QStringLiteral("SearchInfoLabel"));
    SearchInfoLabel->setGeometry(10, 0, 740, 40);
    SearchInfoLabel->setTextFormat(Qt::PlainText);
    SearchInfoLabel->setStyleSheet(QStringLiteral("font: bold 16px \"Arial\"; color: #323232;"));
    SearchBackLink = new LinkLabel(QStringLiteral("SearchBackLink"), QStringLiteral("← "),
                                   QStringLiteral("к выбору конфигурации"), info);
    SearchBackLink->setGeometry(760, 0, 220, 40);
    SearchBackLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SearchBackLink->hide();
    connect(SearchBackLink, &LinkLabel::linkClicked, this,
            ui::guarded(this, &VehicleSearchPage::SearchBackLinkLinkClick));

    SearchResultPageControl = new QStackedWidget(sheet);
    SearchResultPageControl->setObjectName(QStringLiteral("SearchResultPageControl"));
    SearchResultPageControl->setGeometry(6, 220, 990, 350);
    SearchResultSheet1 = new QWidget;
    SearchResultSheet1->setObjectName(QStringLiteral("SearchResultSheet1"));
    SearchResultSheet2 = new QWidget;
    SearchResultSheet2->setObjectName(QStringLiteral("SearchResultSheet2"));
    SearchResultSheet3 = new QWidget;
    SearchResultSheet3->setObjectName(QStringLiteral("SearchResultSheet3"));
    for (QWidget* w : {SearchResultSheet1, SearchResultSheet2, SearchResultSheet3})
        SearchResultPageControl->addWidget(w);

    JvLabel1 = new QLabel(SearchResultSheet1);
    JvLabel1->setObjectName(QStringLiteral("JvLabel1"));
    JvLabel1->setGeometry(10, 10, 970, 200);
    JvLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    JvLabel1->setStyleSheet(QStringLiteral("font: 16px \"Arial\"; color: #323232;"));
    JvLabel1->setText(QStringLiteral(
        "Выберите данные для вашего автомобиля.\n\nДостаточно указать только производителя.\n\n"
        "В таблице результатов выберите нужную конфигурацию автомобиля, \n"
        "кликните на нее и перейдите к списку подходящих для этой конфигурации автозапчастей."));

    ResultGrid1 = new DBGrid(QStringLiteral("ResultGrid1"), ConfQuery, configurationColumns(), 40,
                             27, SearchResultSheet2);
    ResultGrid1->setGeometry(0, 0, 990, 350);
    ResultGrid1->setSelectionColour(QStringLiteral("#D9DDED"));
    ResultGrid1->setCursor(Qt::PointingHandCursor);
    ResultGrid1->installEventFilter(this);
    connect(ResultGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        ui::guarded([this, row = i.row() + 1] { ResultGrid1DblClickCell(row); })();
    });

    ResultGrid2 = new DBGrid(QStringLiteral("ResultGrid2"), ConfQuery, configurationColumns(), 40,
                             27, SearchResultSheet3);
    ResultGrid2->setGeometry(0, 0, 990, 76);
    ResultGrid2->setSelectionColour(QStringLiteral("#F0E8C5"));
    ResultGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ProdResultGrid = new HtmlTreeGrid(QStringLiteral("ProdResultGrid"), 3, SearchResultSheet3);
    ProdResultGrid->setGeometry(0, 80, 990, 270);
    QFont pf(QStringLiteral("Arial"));
    pf.setPixelSize(15);
    ProdResultGrid->setFont(pf);
    connect(ProdResultGrid, &HtmlTreeGrid::anchorClicked, this,
            ui::guarded(this, &VehicleSearchPage::ProdResultGridAnchorClick));
}

bool VehicleSearchPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease)
        ui::guarded([this, watched, event] { keyReleased(watched, event); })();
    return QObject::eventFilter(watched, event);
}

void VehicleSearchPage::keyReleased(QObject* watched, QEvent* event) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == ResultGrid1) {
        ResultGrid1KeyUp(key);
    } else if (enter && watched == JvComboBox1) {
        JvComboBox1Select();
    } else if (enter && watched == JvComboBox2) {
        JvComboBox2Select();
    } else if (enter && watched == JvComboBox3) {
        ShowConfigurations();
    }
}

void VehicleSearchPage::fillList(QComboBox* box, int parentId) {
    db::Query& q = main_.SearhSelQuery1;
    q.close();
    if (q.sql() != QLatin1String(sql::kConfsByParent))
        q.setSql(QString::fromUtf8(sql::kConfsByParent));
    q.bindInt(0, parentId);
    q.open();
    box->addItem(QStringLiteral("Выбор"), 0);
    for (q.first(); !q.eof(); q.next())
        box->addItem(q.asString(QStringLiteral("name")), q.asInt(QStringLiteral("id")));
    box->setCurrentIndex(0);
    q.close();
}

void VehicleSearchPage::fillMakes() {
    JvComboBox1->clear();
    JvComboBox2->clear();
    JvComboBox3->clear();
    JvComboBox1->setEnabled(true);
    JvComboBox2->setEnabled(false);
    JvComboBox3->setEnabled(false);
    SearchBackLink->hide();
    db::Query& q = main_.SearhSelQuery1;
    q.setSql(QString::fromUtf8(sql::kConfsByParent));
    fillList(JvComboBox1, 0);
    SearchInfoLabel->clear();
}

void VehicleSearchPage::clearProducts() {
    ProdResultGrid->clear();
}

void VehicleSearchPage::closeQueries() {
    ProdQuery.close();
}

void VehicleSearchPage::showInstructions() {
    SearchResultPageControl->setCurrentWidget(SearchResultSheet1);
}

void VehicleSearchPage::JvComboBox1Select() {
    JvComboBox2->clear();
    JvComboBox3->clear();
    JvComboBox2->setEnabled(false);
    JvComboBox3->setEnabled(false);
    main_.SelectedConfId = -1;
    main_.SelectedVolumeName.clear();
    if (JvComboBox1->currentIndex() <= 0) {
        SearchResultPageControl->setCurrentWidget(SearchResultSheet1);
        SearchInfoLabel->clear();
        return;
    }
    JvComboBox2->setEnabled(true);
    fillList(JvComboBox2, tagOf(JvComboBox1));
    ShowConfigurations();
}

void VehicleSearchPage::JvComboBox2Select() {
    JvComboBox3->clear();
    JvComboBox3->setEnabled(false);
    main_.SelectedConfId = -1;
    main_.SelectedVolumeName.clear();
    if (JvComboBox2->currentIndex() > 0) {
        db::Query& q = main_.SearhSelQuery1;
        q.close();
        if (q.sql() != QLatin1String(sql::kConfsByParent))
            q.setSql(QString::fromUtf8(sql::kConfsByParent));
        q.bindInt(0, tagOf(JvComboBox2));
        q.open();
        q.first();
        if (q.recordCount() == 1) {
            main_.SelectedConfId = q.asInt(QStringLiteral("id"));
            main_.SelectedVolumeName = q.asString(QStringLiteral("name"));
        } else if (q.recordCount() > 1) {
            JvComboBox3->setEnabled(true);
            JvComboBox3->addItem(QStringLiteral("Выбор"), 0);
            for (; !q.eof(); q.next())
                JvComboBox3->addItem(q.asString(QStringLiteral("name")),
                                     q.asInt(QStringLiteral("id")));
            JvComboBox3->setCurrentIndex(0);
        }
        q.close();
    }
    ShowConfigurations();
}

void VehicleSearchPage::JvComboBox3Select() {
    main_.SelectedConfId = tagOf(JvComboBox3);
    main_.SelectedVolumeName = JvComboBox3->currentText();
    ShowConfigurations();
}

void VehicleSearchPage::ShowConfigurations() {
    SearchResultPageControl->setCurrentWidget(SearchResultSheet2);
    SearchBackLink->hide();
    ConfQuery.setFiltered(false);
    const QString base = QString::fromUtf8(sql::kConfigurationsBase);
    const bool make = JvComboBox1->currentIndex() > 0;
    const bool model = JvComboBox2->currentIndex() > 0;
    const bool volume = JvComboBox3->currentIndex() > 0;
    if (make) {
        SearchInfoLabel->setText(JvComboBox1->currentText());
        if (JvComboBox2->currentIndex() < 1 && JvComboBox3->currentIndex() < 1) {
            ConfQuery.setSql(
                base + QStringLiteral(
                           "c.parent_id in (select id from confs where parent_id = :parent_id)"));
            ConfQuery.bindInt(0, tagOf(JvComboBox1));
            ConfQuery.open();
        }
    }
    if (model) {
        SearchInfoLabel->setText(SearchInfoLabel->text() + QStringLiteral(" - ") +
                                 JvComboBox2->currentText());
        if (!volume) {
            ConfQuery.setSql(base + QStringLiteral("c.parent_id = :parent_id"));
            ConfQuery.bindInt(0, tagOf(JvComboBox2));
            ConfQuery.open();
        }
    }
    if (main_.SelectedConfId > 0) {
        if (volume)
            SearchInfoLabel->setText(SearchInfoLabel->text() + QStringLiteral(" - ") +
                                     main_.SelectedVolumeName);
        ConfQuery.close();
        ConfQuery.setSql(base + QStringLiteral("c.id = :id"));
        ConfQuery.bindInt(0, main_.SelectedConfId);
        ConfQuery.open();
    }
    ResultGrid1->fitRows();
    ResultGrid1->setFocus();
}

void VehicleSearchPage::ResultGrid1DblClickCell(int row) {
    // Grid row R (the header being row 0) is record R - 1.
    if (row < 1 || row > ConfQuery.recordCount())
        return;
    ConfQuery.moveTo(row - 1);
    const int id = ConfQuery.asInt(QStringLiteral("id"));
    SearchResultPageControl->setCurrentWidget(SearchResultSheet3);
    ConfQuery.setFilter(QStringLiteral("id = ") + QString::number(id));
    ConfQuery.setFiltered(true);
    ResultGrid2->fitRows();
    ShowConfigurationProducts(id);
    ProdResultGrid->setFocus();
    SearchBackLink->show();
}

void VehicleSearchPage::ResultGrid1KeyUp(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const int row = ResultGrid1->currentIndex().row();
    if (row < 0 || !ConfQuery.isOpen())
        return;
    ConfQuery.moveTo(row);
    if (ConfQuery.eof() || ConfQuery.asInt(QStringLiteral("id")) <= 0)
        return;
    ResultGrid1DblClickCell(row + 1);
}

void VehicleSearchPage::SearchBackLinkLinkClick() {
    SearchResultPageControl->setCurrentWidget(SearchResultSheet2);
    SearchBackLink->hide();
    ConfQuery.setFiltered(false);
    ResultGrid1->fitRows();
}

void VehicleSearchPage::ShowConfigurationProducts(int confDetailId) {
    ProdQuery.close();
    if (ProdQuery.sql().isEmpty())
        ProdQuery.setSql(QString::fromUtf8(sql::kConfigurationProducts));
    ProdQuery.bindInt(0, confDetailId);
    ProdQuery.open();
    ProdQuery.first();
    ProdResultGrid->clear();
    ProdResultGrid->setColumnWidth(0, 20);
    ProdResultGrid->setColumnWidth(1, 100);
    qint64 prevGroup = 0;
    QTreeWidgetItem* group = nullptr;
    int written = 0;
    for (; !ProdQuery.eof(); ProdQuery.next()) {
        const qint64 grp = ProdQuery.asInt64(QStringLiteral("grp_id"));
        // Only a change of the group id starts a heading, so rows of a group with id 0 that
        // come first stand without one.
        if (grp != prevGroup) {
            group = ProdResultGrid->addMergedRow(QStringLiteral("<font size=12>") +
                                                 ProdQuery.asString(QStringLiteral("grp_name")) +
                                                 QStringLiteral("</font>"));
        }
        const QString link = QStringLiteral("<a href=\"") +
                             ProdQuery.asString(QStringLiteral("id")) + QStringLiteral("\">") +
                             ProdQuery.asString(QStringLiteral("prod_num")) +
                             QStringLiteral("</a>");
        ProdResultGrid->addRow(group, {link, ProdQuery.asString(QStringLiteral("description"))},
                               {true, false});
        prevGroup = grp;
        ++written;
    }
    if (written == 0)
        ProdResultGrid->addMergedRow(QStringLiteral("Подходящих запасных частей не найдено"));
    ProdResultGrid->collapseAll();
    ProdQuery.close();
}

void VehicleSearchPage::ProdResultGridAnchorClick(const QString& anchor) {
    main_.ShowProduct(anchor.toInt(), false);
}

}  // namespace vexo::pages
