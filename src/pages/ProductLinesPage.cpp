#include "pages/ProductLinesPage.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QUrl>

#include "app/MainForm.h"
#include "ui/Guarded.h"

namespace vexo::pages {

namespace {

const char* kLinesList =
    "select pg.*, i.image from prod_groups pg left join images i on i.id = pg.image_id "
    "where pg.name_long != '' order by name";
const char* kLine =
    "select pg.*, i.image from prod_groups pg left join images i on i.id = pg.image_id where pg.id "
    "= :id";

QLabel* caption(const QString& text, QWidget* parent, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    l->setStyleSheet(QStringLiteral("color: #999999; font: bold 16px \"Arial\";"));
    l->adjustSize();
    return l;
}

}  // namespace

CatalogueHtmlView::CatalogueHtmlView(const QString& name, const QString& baseDir, QWidget* parent)
    : QTextBrowser(parent), baseDir_(QDir(baseDir).canonicalPath()) {
    setObjectName(name);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({baseDir_});
}

QVariant CatalogueHtmlView::loadResource(int type, const QUrl& name) {
    // Relative references resolve against the program folder; nothing is fetched from the
    // network.
    if (!name.scheme().isEmpty() && name.scheme() != QLatin1String("file"))
        return {};
    const QString path = name.isLocalFile() ? name.toLocalFile() : name.path();
    const QString full = QFileInfo(QDir(baseDir_), path).absoluteFilePath();
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(full));
}

ProductLinesPage::ProductLinesPage(app::TMainForm& main, QWidget* page)
    : QObject(page), LineQuery(main.Conn), main_(main) {
    ProdAboutPageControl = new QStackedWidget(page);
    ProdAboutPageControl->setObjectName(QStringLiteral("ProdAboutPageControl"));
    ProdAboutPageControl->setGeometry(0, 0, 1010, 630);
    ProdAboutList = new QWidget;
    ProdAboutList->setObjectName(QStringLiteral("ProdAboutList"));
    ProdAboutDetails = new QWidget;
    ProdAboutDetails->setObjectName(QStringLiteral("ProdAboutDetails"));
    ProdAboutPageControl->addWidget(ProdAboutList);
    ProdAboutPageControl->addWidget(ProdAboutDetails);
    connect(ProdAboutPageControl, &QStackedWidget::currentChanged, this, ui::guarded([this] {
                if (ProdAboutPageControl->currentWidget() == ProdAboutList)
                    ProdAboutListShow();
                else
                    ProdAboutDetailsShow();
            }));

    JvHTLabel1 = new QLabel(QStringLiteral("Наша продукция"), ProdAboutList);
    JvHTLabel1->setObjectName(QStringLiteral("JvHTLabel1"));
    JvHTLabel1->setGeometry(43, 21, 600, 34);
    JvHTLabel1->setStyleSheet(QStringLiteral("font: 23px \"Arial\"; color: #323232;"));
    JvHTLabel2 = new QLabel(ProdAboutList);
    JvHTLabel2->setObjectName(QStringLiteral("JvHTLabel2"));
    JvHTLabel2->setGeometry(43, 64, 820, 103);
    JvHTLabel2->setTextFormat(Qt::RichText);
    JvHTLabel2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    JvHTLabel2->setStyleSheet(QStringLiteral("font: 13px \"Arial\"; color: #323232;"));
    JvHTLabel2->setText(QStringLiteral(
        "Продукция VEXO производится на наиболее технологически передовых предприятиях Европы,<br>"
        "которые в состоянии обеспечивать постоянный контроль качества по всей технологической<br>"
        "цепочке: от закупок сырья до выпуска готовой продукции.<br>"
        "Вся продукция VEXO сертифицирована, все ступени производства, а также субпоставщики <br>"
        "заводов-производителей являются обладателями сертификатов системы управления качеством "
        "<br>"
        "в соответствии со стандартом ISO 9001. "));

    ProdListGrid = new HtmlTableGrid(QStringLiteral("ProdListGrid"), 2, 149,
                                     QStringLiteral("#333399"), ProdAboutList);
    ProdListGrid->setGeometry(40, 180, 940, 421);
    ProdListGrid->setWordWrap(true);
    ProdListGrid->setFocusPolicy(Qt::StrongFocus);
    ProdListGrid->setStyleSheet(QStringLiteral(
        "QTableWidget { border: none; background: white; font: 13px \"Arial\"; outline: 0; }"
        "QTableWidget::item:focus { border: none; }"));
    connect(ProdListGrid, &HtmlTableGrid::anchorClicked, this,
            ui::guarded(this, &ProductLinesPage::ProdListGridAnchorClick));

    auto* title = new QWidget(ProdAboutDetails);
    title->setObjectName(QStringLiteral("ProdAboutTitlePanel"));
    title->setGeometry(10, 10, 970, 40);
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet(QStringLiteral("#ProdAboutTitlePanel { background: #F0E8C5; }"));
    DBText4 = new DBText(QStringLiteral("DBText4"), title);
    DBText4->setGeometry(10, 0, 700, 40);
    DBText4->setStyleSheet(QStringLiteral("font: bold 16px \"Arial\"; color: #323232;"));
    DBText4->bind(&LineQuery, QStringLiteral("name"));
    JvLinkLabel3 = new LinkLabel(QStringLiteral("JvLinkLabel3"), QStringLiteral("← "),
                                 QStringLiteral("к списку продукции"), title);
    JvLinkLabel3->setGeometry(720, 0, 240, 40);
    JvLinkLabel3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(JvLinkLabel3, &LinkLabel::linkClicked, this,
            ui::guarded(this, &ProductLinesPage::JvLinkLabel3LinkClick));

    caption(QStringLiteral("Наименование"), ProdAboutDetails, 10, 60);
    ProdAboutDetail1 = new QLabel(ProdAboutDetails);
    ProdAboutDetail1->setObjectName(QStringLiteral("ProdAboutDetail1"));
    ProdAboutDetail1->setGeometry(10, 90, 310, 110);
    ProdAboutDetail1->setTextFormat(Qt::RichText);
    ProdAboutDetail1->setWordWrap(true);
    ProdAboutDetail1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ProdAboutDetail1->setStyleSheet(QStringLiteral("font: 13px \"Arial\";"));
    caption(QStringLiteral("Назначение"), ProdAboutDetails, 340, 60);
    ProdAboutDetail2 = new QLabel(ProdAboutDetails);
    ProdAboutDetail2->setObjectName(QStringLiteral("ProdAboutDetail2"));
    ProdAboutDetail2->setGeometry(340, 85, 310, 110);
    ProdAboutDetail2->setTextFormat(Qt::RichText);
    ProdAboutDetail2->hide();
    caption(QStringLiteral("Описание"), ProdAboutDetails, 10, 210);
    ProdHTML = new CatalogueHtmlView(QStringLiteral("ProdHTML"), main.ProgramDir, ProdAboutDetails);
    ProdHTML->setGeometry(10, 240, 970, 357);
    ProdHTML->setFrameShape(QFrame::NoFrame);
    QFont hf(QStringLiteral("Arial"));
    hf.setPointSize(10);
    ProdHTML->document()->setDefaultFont(hf);
    ProdHTML->setStyleSheet(QStringLiteral("QTextBrowser { background: white; }"));

    ProdAboutImage = new DBImage(QStringLiteral("ProdAboutImage"), ProdAboutDetails);
    ProdAboutImage->setGeometry(670, 60, 310, 140);
    ProdAboutImage->setBackground(Qt::white);
    ProdAboutImage->bind(&LineQuery, QStringLiteral("image"));
    connect(ProdAboutImage, &DBImage::clicked, this,
            ui::guarded(this, &ProductLinesPage::ProdAboutImageClick));
}

void ProductLinesPage::showList() {
    ProdAboutPageControl->setCurrentWidget(ProdAboutList);
}

void ProductLinesPage::fillList() {
    LineQuery.setSql(QString::fromUtf8(kLinesList));
    LineQuery.open();
    LineQuery.first();
    ProdListGrid->clearSpans();
    ProdListGrid->setRowCount(0);
    ProdListGrid->setRowCount(1);
    ProdListGrid->setColumnWidth(0, 220);
    ProdListGrid->setColumnWidth(1, ProdListGrid->width() - 220 - 100);
    int row = 0;
    for (; !LineQuery.eof(); LineQuery.next()) {
        auto* picture = new QTableWidgetItem;
        picture->setData(HtmlDelegate::kFrameRole, true);
        const QByteArray bytes = LineQuery.asBytes(QStringLiteral("image"));
        if (!bytes.isEmpty()) {
            // A picture that does not decode is left out without a message.
            const QImage img = decodePicture(bytes);
            if (!img.isNull())
                picture->setData(HtmlTableGrid::kPictureRole, img);
        }
        ProdListGrid->setItem(row, 0, picture);
        ProdListGrid->setHtml(
            row, 1,
            QStringLiteral("<a href=\"") + LineQuery.asString(QStringLiteral("id")) +
                QStringLiteral("\"><font size=\"14\">") +
                LineQuery.asString(QStringLiteral("name")) + QStringLiteral("</font></a><br><br>") +
                LineQuery.asString(QStringLiteral("description")));
        ProdListGrid->item(row, 1)->setData(HtmlDelegate::kWrapRole, true);
        ProdListGrid->setRowCount(ProdListGrid->rowCount() + 1);
        ++row;
    }
    ProdListGrid->setRowCount(ProdListGrid->rowCount() - 1);
    LineQuery.close();
}

void ProductLinesPage::ProdListGridAnchorClick(const QString& anchor) {
    ProdAboutPageControl->setCurrentWidget(ProdAboutDetails);
    LineQuery.setSql(QString::fromUtf8(kLine));
    LineQuery.bindInt(0, anchor.toInt());
    LineQuery.open();
    LineQuery.first();
    const bool row = !LineQuery.eof();
    ProdHTML->setHtml(row ? LineQuery.asString(QStringLiteral("description_long")) : QString());
    ProdAboutDetail1->setText(row ? LineQuery.asString(QStringLiteral("description")) : QString());
    ProdAboutDetail2->setText(row ? LineQuery.asString(QStringLiteral("purpose")) : QString());
    ProdAboutImage->setVisible(!ProdAboutImage->fieldEmpty());
    ProdHTML->setFocus();
}

void ProductLinesPage::JvLinkLabel3LinkClick() {
    ProdAboutPageControl->setCurrentWidget(ProdAboutList);
}

void ProductLinesPage::ProdAboutListShow() {
    ProdListGrid->setFocus();
}

void ProductLinesPage::ProdAboutDetailsShow() {
    ProdHTML->setFocus();
}

void ProductLinesPage::ProdAboutImageClick() {
    emit imageWindowRequested(&LineQuery, QStringLiteral("image"),
                              QStringLiteral("Изображение: ") + DBText4->fieldText());
}

}  // namespace vexo::pages
