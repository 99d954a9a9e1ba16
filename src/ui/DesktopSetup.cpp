/*
 * Sets up Qt for the program's design: Qt's own texts in Russian, the fonts its layouts were
 * measured with, and a fixed light palette. The three functions do not depend on each other.
 * installDesignFonts() uses QFontDatabase, so it needs the application object to exist. For each
 * design face that is missing, it either registers Wine's font files or maps the family to a
 * substitute.
 */
#include "ui/DesktopSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPalette>
#include <QTranslator>

namespace vexo::ui {

bool installQtTranslations(QCoreApplication& app) {
    // The translator is a child of the application, so the application deletes it. A translator
    // that fails to load is deleted here and is never installed.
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

// Arial and Courier New have no file entries, so when they are missing they always go to their
// substitute.
const Face kFaces[] = {
    {"Arial", {nullptr, nullptr}, "Liberation Sans"},
    {"Courier New", {nullptr, nullptr}, "Liberation Mono"},
    {"Tahoma", {"tahoma.ttf", "tahomabd.ttf"}, "Liberation Sans"},
    {"MS Sans Serif", {"ms_sans_serif.ttf", nullptr}, "Liberation Sans"},
};

}  // namespace

void installDesignFonts() {
    // The list of installed families is read once, before any font is added. Each face is checked
    // against this snapshot only.
    const QStringList installed = QFontDatabase::families();
    for (const Face& face : kFaces) {
        const QString family = QString::fromLatin1(face.family);
        // The match ignores case, so an installed "tahoma" counts as Tahoma.
        if (installed.contains(family, Qt::CaseInsensitive))
            continue;
        bool registered = false;
        // Each non-null file is tried on its own. For example, Tahoma with only tahoma.ttf present
        // still registers, with the regular face alone.
        for (const char* file : face.files) {
            if (!file)
                continue;
            const QString path =
                QDir(QString::fromLatin1(kWineFonts)).filePath(QLatin1String(file));
            // addApplicationFont() returns -1 when the file cannot be loaded.
            if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
                registered = true;
        }
        // Substitution applies only when no file of the family loaded. For example, "MS Sans
        // Serif" without ms_sans_serif.ttf resolves to Liberation Sans.
        if (!registered)
            QFont::insertSubstitution(family, QString::fromLatin1(face.substitute));
    }
}

QPalette designPalette() {
    // Qt's classic light scheme (Fusion's on a desktop that leaves the colours to Qt): light
    // greys, white fields, black text, blue selection. Spelled out, because a style's "standard"
    // palette is the desktop theme's where the desktop has one.
    static const QPalette palette = [] {
        const QColor window(239, 239, 239);
        // darker(150) divides the colour's value by 1.5, which takes 239 to about 159.
        const QColor dark = window.darker(150);
        const QColor mid = window.darker(130);
        const QColor shadow = dark.darker(135);
        const QColor disabledText(190, 190, 190);
        // This constructor fills every colour group. The Disabled lines below then change only the
        // roles they name, and the Active and Inactive groups stay identical.
        QPalette p(Qt::black, window, window.lighter(150), dark, mid, Qt::black, Qt::white);
        p.setColor(QPalette::Midlight, mid.lighter(110));
        p.setColor(QPalette::Button, window);
        p.setColor(QPalette::Shadow, shadow);
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Highlight, QColor(48, 140, 198));
        p.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
        p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
        p.setColor(QPalette::ToolTipText, Qt::black);
        p.setColor(QPalette::Link, QColor(0, 0, 255));
        p.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
        QColor placeholder(Qt::black);
        placeholder.setAlpha(128);
        p.setColor(QPalette::PlaceholderText, placeholder);
        p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
        p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
        p.setColor(QPalette::Disabled, QPalette::Base, window);
        p.setColor(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
        p.setColor(QPalette::Disabled, QPalette::Shadow, shadow.lighter(150));
        p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
        return p;
    }();
    return palette;
}

}  // namespace vexo::ui
