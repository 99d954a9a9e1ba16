/*
 * Builds printable product pages and customer lists as rich-text documents laid out on an A4
 * portrait page with 15 mm margins, then writes them to a PDF through a QSaveFile or shows them in
 * a modal print preview. productDocument and listDocument assemble HTML from the Printed structs,
 * escaping all text, on top of the page size, font and style sheet that printedDocument sets. The
 * PDF writer and the preview's printer both get the same layout through setUpPage, so the page the
 * document was laid out for is the page it lands on. The product picture is handed to the document
 * as an image resource under a fixed URL, and the img tag names that URL.
 */
#include "pages/ProductPrint.h"

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include "pages/Looks.h"
#include "ui/FileDialog.h"
#include "ui/RichText.h"

namespace vexo::pages {

namespace {

// The picture is registered under this name with addResource, so the HTML refers to it without any
// file on disk.
const QUrl kPictureUrl(QStringLiteral("vexo-print:picture"));
// The picture's largest printed width, in the document's pixels.
constexpr int kPictureWidth = 260;

// Only the text is escaped, not the tag, so callers pass fixed tag names: cell("td", "a<b") gives
// "<td>a&lt;b</td>".
QString cell(const QString& tag, const QString& text) {
    return QStringLiteral("<%1>%2</%1>").arg(tag, text.toHtmlEscaped());
}

QString detailsRow(const QString& caption, const QString& value) {
    // Escaping comes first so that the inserted <br> stays markup: a value "12\n34" prints on two
    // lines.
    QString v = value.toHtmlEscaped();
    v.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<tr><td class=\"caption\">%1</td><td>%2</td></tr>")
        .arg(caption.toHtmlEscaped(), v);
}

// The first row becomes the header of th cells and every later row a body row of td cells; an
// empty list gives an empty string and so no table at all.
QString gridTable(const QList<QStringList>& rows) {
    if (rows.isEmpty())
        return {};
    QString html = QStringLiteral(
        "<table class=\"grid\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">");
    html += QStringLiteral("<thead><tr>");
    for (const QString& h : rows.first())
        html += cell(QStringLiteral("th"), h);
    html += QStringLiteral("</tr></thead>");
    for (qsizetype r = 1; r < rows.size(); ++r) {
        html += QStringLiteral("<tr>");
        for (const QString& c : rows[r])
            html += cell(QStringLiteral("td"), c);
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// One layout for the document, the PDF writer and the printer alike: A4 portrait, 15 mm on each
// side.
const QPageLayout kPage(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                        QPageLayout::Millimeter);

void setUpPage(QPagedPaintDevice& device) {
    device.setPageLayout(kPage);
}

bool writeDocumentPdf(QTextDocument& doc, const QString& title, const QString& path,
                      QString* failure) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        {
            // The writer is scoped so that it is destroyed before the file's error is checked and
            // the file committed; QSaveFile replaces the target only on commit, so a failed write
            // leaves an existing file as it was.
            QPdfWriter writer(&file);
            writer.setTitle(title);
            writer.setCreator(QStringLiteral("Vexo"));
            setUpPage(writer);
            doc.print(&writer);
        }
        if (file.error() == QFileDevice::NoError && file.commit())
            return true;
    }
    // Reached when the file cannot be opened, a write failed or the commit failed.
    if (failure)
        *failure = ui::saveFailureText(path, file);
    return false;
}

void previewDocument(QWidget* parent, QTextDocument& doc, const QString& title,
                     const QString& fileName) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    setUpPage(printer);
    // Printing to a PDF file proposes the folder and name a save as PDF would; a real printer
    // stays the default.
    const QPrinter::OutputFormat format = printer.outputFormat();
    printer.setOutputFileName(QDir(ui::saveFolder()).filePath(fileName));
    // A file name ending in .pdf switches the printer to PDF output; putting the saved format back
    // keeps the name only as the proposal.
    printer.setOutputFormat(format);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("Печать: ") + title);
    // The preview asks for the pages whenever it needs them, and the same document is printed
    // again each time; capturing it by reference holds because exec blocks until the dialog
    // closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&doc](QPrinter* p) { doc.print(p); });
    dialog.resize(900, 700);
    dialog.exec();
}

// A document laid out on the printable area of the page.
std::unique_ptr<QTextDocument> printedDocument() {
    auto doc = std::make_unique<ui::SafeTextDocument>();
    // Laid out on the page's printable area at 96 dots per inch and scaled to the printer; left
    // without a page size the printer would add its own 2 cm to the page margins.
    doc->setPageSize(kPage.paintRect(QPageLayout::Inch).size() * 96);
    // The page margins already come from the layout; a document margin would add to them.
    doc->setDocumentMargin(0);
    // Point sizes: the page is printed, not shown.
    QFont font = arial(12);
    // Whatever size arial(12) gives is replaced by 9 pt.
    font.setPointSize(9);
    doc->setDefaultFont(font);
    doc->setDefaultStyleSheet(QStringLiteral(
        "h1 { font-size: 14pt; color: #323232; } h2 { font-size: 11pt; color: #666666; }"
        "td.caption { color: #777777; font-weight: bold; } th { background: #EEEEEE; }"
        "table.grid { font-size: 8pt; } table.grid th { font-size: 7pt; }"));
    return doc;
}

}  // namespace

// Title heading, then a table with the picture cell beside the code, size and contents rows, then
// the applicability heading and grid; picture data that QImage cannot decode only drops the
// picture cell.
std::unique_ptr<QTextDocument> productDocument(const PrintedProduct& product) {
    auto doc = printedDocument();
    QString html = cell(QStringLiteral("h1"), product.title);
    const QImage picture = QImage::fromData(product.picture);
    html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"4\"><tr>");
    if (!picture.isNull()) {
        doc->addResource(QTextDocument::ImageResource, kPictureUrl, picture);
        // A picture 800 pixels wide prints 260 wide; one 200 wide keeps its 200.
        const int width = qMin(kPictureWidth, picture.width());
        html += QStringLiteral("<td><img src=\"%1\" width=\"%2\"></td>")
                    .arg(kPictureUrl.toString())
                    .arg(width);
    }
    html += QStringLiteral("<td><table cellspacing=\"0\" cellpadding=\"4\">");
    html += detailsRow(QStringLiteral("Код"), product.code);
    html += detailsRow(QStringLiteral("Габариты"), product.size);
    html += detailsRow(QStringLiteral("Комплектация"), product.contents);
    html += QStringLiteral("</table></td></tr></table>");
    html += cell(QStringLiteral("h2"), QStringLiteral("Применимость детали ") + product.code);
    html += gridTable(product.applicability);
    doc->setHtml(html);
    return doc;
}

// The document is a temporary that lives until the write returns.
bool writeProductPdf(const PrintedProduct& product, const QString& path, QString* failure) {
    return writeDocumentPdf(*productDocument(product), product.title, path, failure);
}

QString pdfFileName(const QString& code) {
    // An empty code falls back to "Vexo"; "AB/12:3" becomes "AB_12_3.pdf".
    QString name = code.isEmpty() ? QStringLiteral("Vexo") : code;
    // A code may hold characters a file name cannot.
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    return name + QStringLiteral(".pdf");
}

void previewProduct(QWidget* parent, const PrintedProduct& product) {
    previewDocument(parent, *productDocument(product), product.title, pdfFileName(product.code));
}

std::unique_ptr<QTextDocument> listDocument(const PrintedList& list) {
    auto doc = printedDocument();
    QString html = cell(QStringLiteral("h1"), list.title);
    html += gridTable(list.rows);
    // The total goes in an escaped paragraph after the table.
    html += cell(QStringLiteral("p"), list.total);
    doc->setHtml(html);
    return doc;
}

bool writeListPdf(const PrintedList& list, const QString& path, QString* failure) {
    return writeDocumentPdf(*listDocument(list), list.title, path, failure);
}

void previewList(QWidget* parent, const PrintedList& list, const QString& fileName) {
    previewDocument(parent, *listDocument(list), list.title, fileName);
}

}  // namespace vexo::pages
