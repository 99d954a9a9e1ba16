#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QTextDocument;
class QWidget;

namespace vexo::pages {

// What a printed product page holds: the page's heading, the large picture it shows, the details
// and the applicability rows (header first) in the order shown.
struct PrintedProduct {
    QString title;
    QString code;
    QByteArray picture;
    QString size;
    QString contents;
    QList<QStringList> applicability;
};

std::unique_ptr<QTextDocument> productDocument(const PrintedProduct& product);

// Writes the product as an A4 PDF, atomically; false when the file cannot be written.
bool writeProductPdf(const PrintedProduct& product, const QString& path,
                     QString* failure = nullptr);
// "<code>.pdf", with the characters a file name cannot hold replaced.
QString pdfFileName(const QString& code);

// The print preview, from which the user prints (modal).
void previewProduct(QWidget* parent, const PrintedProduct& product);

// What a printed customer's list holds: its heading, the table (header first) and the totals.
struct PrintedList {
    QString title;
    QList<QStringList> rows;
    QString total;
};

std::unique_ptr<QTextDocument> listDocument(const PrintedList& list);
bool writeListPdf(const PrintedList& list, const QString& path, QString* failure = nullptr);
// `fileName`: what printing to a PDF file proposes.
void previewList(QWidget* parent, const PrintedList& list, const QString& fileName);

}  // namespace vexo::pages
