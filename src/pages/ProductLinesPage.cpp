/*
 * Shows the brand's product lines as a list sheet and a details sheet in one stacked widget.
 * fillList either asks the reader for the lines and builds the list when its answer arrives, or
 * reads the catalogue at once; showEvent reads them at once if the answer is still awaited.
 * buildList fills the text rows straight away and hands the pictures to a background job;
 * takePictures copies the decoded images into the picture column. Generation counters and a shared
 * stop flag make answers and decodings of older builds be ignored. A link in a row opens that
 * line's details sheet, and goBack or the back link returns to the list.
 */
#include "pages/ProductLinesPage.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueReader.h"
#include "core/Background.h"
#include "pages/Looks.h"
#include "pages/widgets/CatalogueHtml.h"
#include "pages/widgets/CatalogueHtmlView.h"
#include "pages/widgets/CopyMenu.h"
#include "pages/widgets/GridFocus.h"
#include "pages/widgets/HtmlTableGrid.h"
#include "pages/widgets/ItemRoles.h"
#include "pages/widgets/LinkLabel.h"
#include "pages/widgets/PictureView.h"
#include "ui/Guarded.h"
#include "ui/RichText.h"

namespace vexo::pages {

namespace {

// A small grey bold heading placed at (x, y); adjustSize sizes the label to its text, since no
// width or height is given.
QLabel* caption(const QString& text, QWidget* parent, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    l->setStyleSheet(QStringLiteral("color: #999999; font: bold 16px \"Arial\";"));
    l->adjustSize();
    return l;
}

}  // namespace

ProductLinesPage::ProductLinesPage(catalogue::Catalogue& catalogue,
                                   catalogue::CatalogueReader* reader, CopyMenu& copyMenu,
                                   const QString& htmlBaseDir, QWidget* parent)
    : QWidget(parent), catalogue_(catalogue), reader_(reader) {
    setObjectName(QStringLiteral("PageAboutProd"));
    // Without a reader, fillList reads the catalogue directly and no answer is awaited.
    if (reader_) {
        connect(reader_, &catalogue::CatalogueReader::productLinesRead, this,
                ui::guarded([this](quint64 request, const QList<catalogue::ProductLine>& lines) {
                    // Ids are compared, so an answer that showEvent already made needless, or one
                    // overtaken by a newer fillList, is dropped. Example: request 5 is pending,
                    // showEvent reads the lines itself and sets linesRequest_ to 0; when answer 5
                    // arrives, 5 != 0 and it is ignored.
                    if (request != linesRequest_)
                        return;  // asked again since
                    linesRequest_ = 0;
                    buildList(lines);
                }));
    }
    // Both sheets live in one stack. The list sheet is added first, so it is what shows at the
    // start.
    sheets_ = new QStackedWidget(this);
    sheets_->setObjectName(QStringLiteral("ProdAboutPageControl"));
    sheets_->setGeometry(0, 0, 1010, 630);
    listSheet_ = new QWidget;
    listSheet_->setObjectName(QStringLiteral("ProdAboutList"));
    detailsSheet_ = new QWidget;
    detailsSheet_->setObjectName(QStringLiteral("ProdAboutDetails"));
    sheets_->addWidget(listSheet_);
    sheets_->addWidget(detailsSheet_);

    auto* heading = new QLabel(QStringLiteral("Наша продукция"), listSheet_);
    heading->setObjectName(QStringLiteral("JvHTLabel1"));
    heading->setGeometry(43, 21, 600, 34);
    heading->setStyleSheet(QStringLiteral("font: 23px \"Arial\"; color: #323232;"));
    auto* intro = new QLabel(listSheet_);
    intro->setObjectName(QStringLiteral("JvHTLabel2"));
    intro->setGeometry(43, 64, 820, 103);
    intro->setTextFormat(Qt::RichText);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    intro->setStyleSheet(QStringLiteral("font: 13px \"Arial\"; color: #323232;"));
    intro->setText(QStringLiteral(
        "Продукция VEXO производится на наиболее технологически передовых предприятиях Европы,<br>"
        "которые в состоянии обеспечивать постоянный контроль качества по всей технологической<br>"
        "цепочке: от закупок сырья до выпуска готовой продукции.<br>"
        "Вся продукция VEXO сертифицирована, все ступени производства, а также субпоставщики <br>"
        "заводов-производителей являются обладателями сертификатов системы управления качеством "
        "<br>"
        "в соответствии со стандартом ISO 9001. "));

    // Two columns, the picture column and the line's HTML text.
    list_ = new HtmlTableGrid(QStringLiteral("ProdListGrid"), 2, 149, QStringLiteral("#333399"),
                              listSheet_);
    list_->setGeometry(40, 180, 940, 421);
    list_->setAccessibleName(QStringLiteral("Линии продукции VEXO"));
    list_->setHeaderCaptions({QStringLiteral("Изображение"), QStringLiteral("Линия продукции")});
    list_->setWordWrap(true);
    list_->setFocusPolicy(Qt::StrongFocus);
    // No focus rectangle on a cell; the list's frame, unseen on the white page, shows the focus.
    list_->setStyleSheet(
        QStringLiteral(
            "QTableWidget { border: 1px solid white; background: white; font: 13px \"Arial\";"
            " outline: 0; }"
            "QTableWidget:focus { border-color: %1; }"
            "QTableWidget::item:focus { border: none; }")
            .arg(QLatin1String(kFocusFrameColour)));
    // The grid passes an id, not a row, which is looked up in the catalogue.
    connect(list_, &HtmlTableGrid::linkActivated, this,
            ui::guarded([this](int lineId) { showLine(lineId); }));

    QWidget* title =
        titlePanel(QStringLiteral("ProdAboutTitlePanel"), detailsSheet_, QRect(10, 10, 970, 40));
    lineName_ = new QLabel(title);
    lineName_->setObjectName(QStringLiteral("DBText4"));
    lineName_->setGeometry(10, 0, 700, 40);
    lineName_->setTextFormat(Qt::PlainText);
    lineName_->setStyleSheet(QStringLiteral("font: bold 16px \"Arial\"; color: #323232;"));
    lineName_->setProperty("fieldLabel", true);
    copyMenu.attach(lineName_);
    auto* back = new LinkLabel(QStringLiteral("JvLinkLabel3"), QStringLiteral("← "),
                               QStringLiteral("к списку продукции"), title);
    back->setGeometry(720, 0, 240, 40);
    back->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(back, &LinkLabel::linkClicked, this, &ProductLinesPage::showList);

    // The caption helper parents the labels to the sheet, so their pointers need not be kept.
    caption(QStringLiteral("Наименование"), detailsSheet_, 10, 60);
    // The line's texts are the catalogue's HTML.
    description_ = new ui::RichTextLabel(detailsSheet_);
    description_->setObjectName(QStringLiteral("ProdAboutDetail1"));
    description_->setGeometry(10, 90, 310, 110);
    description_->setStyleSheet(QStringLiteral("font: 13px \"Arial\";"));
    caption(QStringLiteral("Назначение"), detailsSheet_, 340, 60);
    purpose_ = new ui::RichTextLabel(detailsSheet_);
    purpose_->setObjectName(QStringLiteral("ProdAboutDetail2"));
    purpose_->setGeometry(340, 85, 310, 110);
    // Its text is still set by showLine, but the label stays hidden.
    purpose_->hide();
    caption(QStringLiteral("Описание"), detailsSheet_, 10, 210);
    html_ = new CatalogueHtmlView(QStringLiteral("ProdHTML"), htmlBaseDir, detailsSheet_);
    html_->setGeometry(10, 240, 970, 357);
    html_->setAccessibleName(QStringLiteral("Описание"));
    html_->setFrameShape(QFrame::NoFrame);
    QFont hf(QStringLiteral("Arial"));
    hf.setPointSize(10);
    html_->document()->setDefaultFont(hf);
    html_->document()->setDefaultStyleSheet(
        QStringLiteral("pre, code, tt, kbd, samp { font-family: \"Courier New\"; }"));
    html_->setStyleSheet(QStringLiteral("QTextBrowser { background: white; }"));
    copyMenu.attach(html_);

    picture_ = new PictureView(QStringLiteral("ProdAboutImage"), detailsSheet_);
    picture_->setGeometry(670, 60, 310, 140);
    picture_->setBackground(Qt::white);
    picture_->setFocusPolicy(Qt::StrongFocus);
    // The caption is read from the name label when the picture is clicked, so it is that of the
    // line shown at the time.
    connect(picture_, &PictureView::clicked, this, ui::guarded([this] {
                emit imageRequested(picture_->bytes(),
                                    QStringLiteral("Изображение: ") + lineName_->text());
            }));

    setTabOrder(back, picture_);
    setTabOrder(picture_, html_);
    // Each sheet gives its main control the focus when it shows.
    connect(sheets_, &QStackedWidget::currentChanged, this, [this] { focusMainControl(); });
}

// Returns false on the list sheet, so the caller can handle the key some other way.
bool ProductLinesPage::goBack() {
    if (sheets_->currentWidget() != detailsSheet_)
        return false;
    showList();
    return true;
}

void ProductLinesPage::showList() {
    sheets_->setCurrentWidget(listSheet_);
}

void ProductLinesPage::focusMainControl() {
    if (sheets_->currentWidget() == listSheet_)
        list_->setFocus(Qt::OtherFocusReason);
    else
        html_->setFocus(Qt::OtherFocusReason);
}

// The flag is shared with the worker, so the worker can still read it after the page is gone.
ProductLinesPage::~ProductLinesPage() {
    // A decoding under way stops at the next picture and reports to nobody.
    if (dropPictures_)
        dropPictures_->store(true);
}

// With a reader, only the request id is kept; buildList runs when the matching answer arrives or
// when showEvent reads the lines first.
void ProductLinesPage::fillList() {
    if (reader_) {
        linesRequest_ = reader_->readProductLines();
        return;
    }
    buildList(catalogue_.productLines());
}

void ProductLinesPage::buildList(const QList<catalogue::ProductLine>& lines) {
    // Clears old spans and items before the new row count, so no cell of an earlier list survives.
    list_->clearSpans();
    list_->setRowCount(0);
    list_->setRowCount(static_cast<int>(lines.size()));
    list_->setColumnWidth(0, 220);
    // The text column takes what is left after the picture column and a 100 px margin: on the 940
    // px grid that is 620 px.
    list_->setColumnWidth(1, list_->width() - 220 - 100);
    int row = 0;
    // Only the encoded bytes are copied for the worker, so it never touches the list's data or the
    // widgets.
    QList<QByteArray> encoded;
    encoded.reserve(lines.size());
    for (const catalogue::ProductLine& line : lines) {
        auto* picture = new QTableWidgetItem;
        picture->setData(FrameRole, true);
        picture->setData(Qt::AccessibleTextRole, QStringLiteral("Фото: ") + line.name);
        encoded.append(line.image);
        list_->setItem(row, 0, picture);
        list_->setHtml(row, 1,
                       QStringLiteral("<a href=\"line\"><font size=\"14\">") + line.name +
                           QStringLiteral("</font></a><br><br>") + line.description);
        // The row id is what the grid later reports when the row's link is activated.
        list_->setRowId(row, line.id);
        list_->item(row, 1)->setData(WrapRole, true);
        ++row;
    }
    list_->scrollToTop();
    // Decoding the pictures takes longer than everything else the window does before its first
    // frame: it runs beside it.
    const int generation = ++generation_;
    // Stops the decoding of the previous build at its next picture, and a new flag is created for
    // this build.
    if (dropPictures_)
        dropPictures_->store(true);
    dropPictures_ = std::make_shared<std::atomic<bool>>(false);
    pictures_ = runInBackground(
        this,
        [encoded, drop = dropPictures_] {
            QList<QImage> images;
            images.reserve(encoded.size());
            for (const QByteArray& bytes : encoded) {
                // After a stop, the list holds fewer images than rows; takePictures bounds its
                // loop by both counts.
                if (drop->load())
                    break;
                images.append(decodePicture(bytes));
            }
            return images;
        },
        [this, generation](const QList<QImage>&) { takePictures(generation); });
}

void ProductLinesPage::takePictures(int generation) {
    // Skips stale builds, builds whose pictures are already in, and the case of no decoding ever
    // started (an invalid future). Example: showEvent takes generation 3 early, and the completion
    // for 3 later finds picturesTaken_ == 3 and returns.
    if (generation != generation_ || generation == picturesTaken_ || !pictures_.valid())
        return;
    // Marked before reading the result, so this generation is not put in twice.
    picturesTaken_ = generation;
    // get() blocks until the decoding has finished; from showEvent, that means the page waits for
    // the pictures.
    const QList<QImage>& images = pictures_.get();
    for (int row = 0; row < images.size() && row < list_->rowCount(); ++row) {
        // A picture that does not decode is left out without a message.
        if (!images[row].isNull())
            list_->item(row, 0)->setData(PictureRole, images[row]);
    }
}

void ProductLinesPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Shown before the reader has answered: read here, rather than wait behind what it reads.
    if (linesRequest_ != 0) {
        linesRequest_ = 0;
        // The rows are built now from the catalogue; the later answer no longer matches
        // linesRequest_ and is dropped.
        buildList(catalogue_.productLines());
    }
    // Puts the pictures in before the first frame, waiting for them if they are still being
    // decoded.
    takePictures(generation_);
}

void ProductLinesPage::showLine(int id) {
    // An id the catalogue does not know leaves every field empty and the picture hidden.
    sheets_->setCurrentWidget(detailsSheet_);
    const std::optional<catalogue::ProductLine> line = catalogue_.productLine(id);
    lineName_->setText(line ? line->name : QString());
    html_->setHtml(line ? line->descriptionLong : QString());
    description_->setText(line ? line->description : QString());
    purpose_->setText(line ? line->purpose : QString());
    picture_->setPicture(line ? line->image : QByteArray());
    // Hidden when the line has no picture, so no empty frame shows.
    picture_->setVisible(!picture_->isEmpty());
    picture_->setAccessibleName(QStringLiteral("Фото: ") + lineName_->text());
    html_->setFocus();
}

}  // namespace vexo::pages
