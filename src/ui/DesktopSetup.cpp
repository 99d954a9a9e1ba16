#include "ui/DesktopSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <memory>

namespace vexo::ui {

bool installQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

namespace {

// Where Debian's fonts-wine keeps its faces.
const char* const kWineFonts = "/usr/share/wine/fonts";

struct Face {
    const char* family;
    const char* files[2];    // Wine's files of the family, if it has them
    const char* substitute;  // the metric-compatible face otherwise
};

const Face kFaces[] = {
    {"Arial", {nullptr, nullptr}, "Liberation Sans"},
    {"Courier New", {nullptr, nullptr}, "Liberation Mono"},
    {"Tahoma", {"tahoma.ttf", "tahomabd.ttf"}, "Liberation Sans"},
    {"MS Sans Serif", {"ms_sans_serif.ttf", nullptr}, "Liberation Sans"},
};

}  // namespace

void installDesignFonts() {
    const QStringList installed = QFontDatabase::families();
    for (const Face& face : kFaces) {
        const QString family = QString::fromLatin1(face.family);
        if (installed.contains(family, Qt::CaseInsensitive))
            continue;
        bool registered = false;
        for (const char* file : face.files) {
            if (!file)
                continue;
            const QString path =
                QDir(QString::fromLatin1(kWineFonts)).filePath(QLatin1String(file));
            if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
                registered = true;
        }
        if (!registered)
            QFont::insertSubstitution(family, QString::fromLatin1(face.substitute));
    }
}

QPalette designPalette() {
    // Fusion's own palette: light greys, white fields, black text, blue selection; the one the
    // program shows on a desktop that leaves the colours to it.
    static const QPalette palette = [] {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion ? fusion->standardPalette() : QPalette(Qt::white);
    }();
    return palette;
}

}  // namespace vexo::ui
