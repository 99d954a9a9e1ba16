#include "pages/widgets/CatalogueHtmlView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "ui/RichText.h"

namespace vexo::pages {

CatalogueHtmlView::CatalogueHtmlView(const QString& name, const QString& baseDir, QWidget* parent)
    : QTextBrowser(parent), baseDir_(QDir(baseDir).canonicalPath()) {
    setObjectName(name);
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QString CatalogueHtmlView::allowedFile(const QString& baseDir, const QUrl& reference) {
    if (baseDir.isEmpty())
        return QString();
    if (!reference.scheme().isEmpty() && reference.scheme() != QLatin1String("file"))
        return QString();
    if (!reference.host().isEmpty())
        return QString();
    const QString path = reference.isLocalFile() ? reference.toLocalFile() : reference.path();
    if (path.isEmpty())
        return QString();
    // Resolved with links followed, so that neither "../" nor a link leads out of the folder.
    const QFileInfo info(QDir(baseDir), path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(baseDir + QLatin1Char('/')))
        return QString();
    const QFileInfo target(canonical);
    if (!target.isFile() || target.size() > kMaxResourceBytes)
        return QString();
    return canonical;
}

QVariant CatalogueHtmlView::loadResource(int type, const QUrl& name) {
    const QString file = allowedFile(baseDir_, name);
    if (file.isEmpty())
        return ui::refusedResource(type);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return ui::refusedResource(type);
    // Read no more than the limit even if the file grew since it was checked.
    return f.read(kMaxResourceBytes);
}

}  // namespace vexo::pages
