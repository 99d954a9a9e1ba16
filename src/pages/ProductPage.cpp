#include "pages/ProductPage.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTextDocument>

#include "app/MainForm.h"
#include "catalogue/Sql.h"
#include "core/MainWindowEvents.h"
#include "ui/Guarded.h"

namespace vexo::pages {

std::vector<ColumnDef> applicabilityColumns(bool productPage) {
    if (productPage) {
        return {
            {QStringLiteral("name_1"), QStringLiteral("Марка"), 108, 0, Qt::AlignLeft},
            {QStringLiteral("name"), QStringLiteral("Модель"), 104, 0, Qt::AlignLeft},
            {QStringLiteral("name_2"), QStringLiteral("Объем дв., л"), 111, 0, Qt::AlignLeft},
            {QStringLiteral("engine_modif"), QStringLiteral("Модификация"), 100, 0, Qt::AlignLeft},
            {QStringLiteral("engine_model"), QStringLiteral("Двигатель"), 114, 0, Qt::AlignLeft},
            {QStringLiteral("engine_power_hp"), QStringLiteral("Мощность, л.с."), 79, 0,
             Qt::AlignHCenter},
            {QStringLiteral("engine_power_kw"), QStringLiteral("Мощность, кВт"), 86, 0,
             Qt::AlignHCenter},
            {QStringLiteral("prod_date_text"), QStringLiteral("Год"), 109, 0, Qt::AlignLeft},
            {QStringLiteral("description"), QStringLiteral("Название"), 190, 0, Qt::AlignLeft},
        };
    }
    return {
        {QStringLiteral("name_1"), QStringLiteral("Марка"), 113, 0, Qt::AlignLeft},
        {QStringLiteral("name"), QStringLiteral("Модель"), 104, 0, Qt::AlignLeft},
        {QStringLiteral("name_2"), QStringLiteral("Объем дв., л."), 108, 0, Qt::AlignLeft},
        {QStringLiteral("engine_modif"), QStringLiteral("Модификация"), 110, 0, Qt::AlignLeft},
        {QStringLiteral("engine_model"), QStringLiteral("Двигатель"), 105, 0, Qt::AlignLeft},
        {QStringLiteral("engine_power_hp"), QStringLiteral("Мощность, л.с."), 89, 0,
         Qt::AlignHCenter},
        {QStringLiteral("engine_power_kw"), QStringLiteral("Мощность, кВ."), 86, 0,
         Qt::AlignHCenter},
        {QStringLiteral("prod_date_text"), QStringLiteral("Дата"), 100, 0, Qt::AlignLeft},
        {QStringLiteral("description"), QStringLiteral("Название"), 151, 0, Qt::AlignLeft},
    };
}

ProductPage::ProductPage(app::TMainForm& main, QWidget* page)
    : QObject(page), ProductQuery(main.Conn), ApplicabilityQuery(main.Conn), main_(main) {
    auto* title = new QWidget(page);
    title->setObjectName(QStringLiteral("ProductTitlePanel"));
    title->setGeometry(10, 10, 990, 42);
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet(QStringLiteral("#ProductTitlePanel { background: #F0E8C5; }"));
    DBText3 = new DBText(QStringLiteral("DBText3"), title);
    DBText3->setGeometry(10, 0, 700, 42);
    DBText3->setStyleSheet(QStringLiteral("font: bold 16px \"Arial\"; color: #323232;"));
    DBText3->bind(&ProductQuery, QStringLiteral("name_1"));
    JvLinkLabel2 = new LinkLabel(QStringLiteral("JvLinkLabel2"), QStringLiteral("← "),
                                 QStringLiteral("на страницу поиска"), title);
    JvLinkLabel2->setGeometry(700, 0, 280, 42);
    JvLinkLabel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    JvLinkLabel4 = new LinkLabel(QStringLiteral("JvLinkLabel4"), QStringLiteral("← "),
                                 QStringLiteral("на страницу обновлений продукции"), title);
    JvLinkLabel4->setGeometry(640, 0, 340, 42);
    JvLinkLabel4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    JvLinkLabel4->hide();
    connect(JvLinkLabel2, &LinkLabel::linkClicked, this,
            ui::guarded(this, &ProductPage::JvLinkLabel2LinkClick));
    connect(JvLinkLabel4, &LinkLabel::linkClicked, this,
            ui::guarded(this, &ProductPage::JvLinkLabel4LinkClick));

    ProdImageBig = new DBImage(QStringLiteral("ProdImageBig"), page);
    ProdImageBig->setGeometry(10, 70, 230, 140);
    ProdImageBig->bind(&ProductQuery, QStringLiteral("image1"));
    connect(ProdImageBig, &DBImage::clicked, this, ui::guarded(this, &ProductPage::ProdImageShow));
    DBImage** thumbs[] = {&ProdImage1, &ProdImage2, &ProdImage3, &ProdImage4};
    for (int i = 0; i < 4; ++i) {
        auto* t = new DBImage(QStringLiteral("ProdImage%1").arg(i + 1), page);
        t->setGeometry(10 + 60 * i, 220, 50, 50);
        t->bind(&ProductQuery, QStringLiteral("image%1").arg(i + 1));
        connect(t, &DBImage::clicked, this, ui::guarded([this, t] { ProdImageSwap(t); }));
        *thumbs[i] = t;
    }

    ProdDetailsGrid = new QTableWidget(2, 2, page);
    ProdDetailsGrid->setObjectName(QStringLiteral("ProdDetailsGrid"));
    ProdDetailsGrid->setGeometry(260, 70, 530, 184);
    ProdDetailsGrid->horizontalHeader()->hide();
    ProdDetailsGrid->verticalHeader()->hide();
    ProdDetailsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ProdDetailsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ProdDetailsGrid->setFocusPolicy(Qt::NoFocus);
    ProdDetailsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ProdDetailsGrid->setWordWrap(true);
    ProdDetailsGrid->setShowGrid(false);
    ProdDetailsGrid->setStyleSheet(QStringLiteral(
        "QTableWidget { border: none; background: white; font: 13px \"Arial\"; color: black; }"
        "QTableWidget::item { border-bottom: 1px solid #DADADA; padding: 4px; }"));

    StaticText1 = new QLabel(QStringLiteral("Применимость"), page);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(10, 300, 990, 22);
    StaticText1->setStyleSheet(QStringLiteral("font: bold 16px \"Arial\"; color: #999999;"));

    ResultGrid4 = new DBGrid(QStringLiteral("ResultGrid4"), ApplicabilityQuery,
                             applicabilityColumns(true), 40, 37, page);
    ResultGrid4->setGeometry(11, 330, 990, 270);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    ResultGrid4->setDataFont(f);
    ResultGrid4->setSelectionColour(QStringLiteral("white"));
}

void ProductPage::closeQueries() {
    ProductQuery.close();
    ApplicabilityQuery.close();
}

void ProductPage::fitDetailsRows() {
    for (int r = 0; r < 2; ++r) {
        int h = 0;
        for (int c = 0; c < 2; ++c) {
            const QTableWidgetItem* item = ProdDetailsGrid->item(r, c);
            if (!item)
                continue;
            QFont font = item->font();
            const QFontMetrics fm(font);
            const int w = ProdDetailsGrid->columnWidth(c) - 8;
            h = qMax(
                h,
                fm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, item->text()).height());
        }
        ProdDetailsGrid->setRowHeight(r, qMax(27, h + 2 * 4 + 2 * 2));
    }
}

void ProductPage::ShowProduct(int id, bool fromUpdates) {
    ProductQuery.close();
    if (ProductQuery.sql().isEmpty())
        ProductQuery.setSql(QString::fromUtf8(sql::kProduct));
    ProductQuery.bindInt(0, id);
    ProductQuery.open();
    ProductQuery.first();

    ProdDetailsGrid->clearContents();
    ProdDetailsGrid->setColumnWidth(0, 150);
    ProdDetailsGrid->setColumnWidth(1, 350);
    auto fixed = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(16);
        f.setBold(true);
        item->setFont(f);
        item->setForeground(QColor(0x99, 0x99, 0x99));
        item->setBackground(QColor(0xF5, 0xF5, 0xF5));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        return item;
    };
    auto value = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(13);
        item->setFont(f);
        item->setBackground(QColor(0xF5, 0xF5, 0xF5));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        return item;
    };
    const bool found = !ProductQuery.eof();
    ProdDetailsGrid->setItem(0, 0, fixed(QStringLiteral(" Габариты")));
    ProdDetailsGrid->setItem(
        0, 1, value(found ? ProductQuery.asString(QStringLiteral("size")) : QString()));
    ProdDetailsGrid->setItem(1, 0, fixed(QStringLiteral(" Комплектация")));
    ProdDetailsGrid->setItem(
        1, 1, value(found ? ProductQuery.asString(QStringLiteral("contents")) : QString()));
    fitDetailsRows();

    StaticText1->setText(QStringLiteral("Применимость детали ") +
                         (found ? ProductQuery.asString(QStringLiteral("name")) : QString()));

    ApplicabilityQuery.close();
    if (ApplicabilityQuery.sql().isEmpty())
        ApplicabilityQuery.setSql(QString::fromUtf8(sql::kApplicability));
    ApplicabilityQuery.bindInt(0, id);
    ApplicabilityQuery.open();
    ResultGrid4->fitRows();

    ProdImageBig->setField(QStringLiteral("image1"));
    ProdImageBig->setVisible(!ProdImageBig->fieldEmpty());
    for (DBImage* t : {ProdImage1, ProdImage2, ProdImage3, ProdImage4}) {
        t->reload();
        t->setVisible(!t->fieldEmpty());
    }
    JvLinkLabel2->setVisible(!fromUpdates);
    JvLinkLabel4->setVisible(fromUpdates);
    main_.MainPageControl->setCurrentWidget(main_.PageProduct);
}

void ProductPage::ProdImageSwap(DBImage* thumbnail) {
    ProdImageBig->setField(thumbnail->field());
    ProdImageBig->setVisible(!ProdImageBig->fieldEmpty());
}

void ProductPage::ProdImageShow() {
    emit imageWindowRequested(&ProductQuery, ProdImageBig->field(),
                              QStringLiteral("Изображение: ") + DBText3->fieldText());
}

void ProductPage::JvLinkLabel2LinkClick() {
    main_.MainPageControl->setCurrentWidget(main_.PageSearch);
}

void ProductPage::JvLinkLabel4LinkClick() {
    QCoreApplication::postEvent(&main_, new QEvent(WM_SHOW_UPDATE_RESULTS));
}

QString ProductPage::detailsText() const {
    QStringList lines;
    for (int r = 0; r < ProdDetailsGrid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ProdDetailsGrid->columnCount(); ++c) {
            const QTableWidgetItem* item = ProdDetailsGrid->item(r, c);
            cells << (item ? item->text() : QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vexo::pages
