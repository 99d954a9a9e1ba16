#pragma once

#include <QTextBrowser>

namespace vexo::pages {

// Shows catalogue HTML (which arrives over plain HTTP) without scripts or network: a reference
// loads only when it names a regular file below the base folder, of a sane size; any other
// yields the refused answer, never Qt's own loading.
class CatalogueHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr qint64 kMaxResourceBytes = 16 * 1024 * 1024;

    CatalogueHtmlView(const QString& name, const QString& baseDir, QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

    // The file a reference may load, or "" when it may not.
    static QString allowedFile(const QString& baseDir, const QUrl& reference);

private:
    QString baseDir_;
};

}  // namespace vexo::pages
