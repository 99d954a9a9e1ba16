// Renders the program's logo as the desktop icon in the hicolor theme's sizes, offscreen:
// vexo-icons ICON_NAME OUTPUT_DIR writes OUTPUT_DIR/NxN/apps/ICON_NAME.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "ui/Art.h"

int main(int argc, char** argv) {
    // Nothing is shown: no display is needed at build time.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vexo-icons ICON_NAME OUTPUT_DIR\n");
        return 2;
    }
    const QString name = args[1];
    const QDir out(args[2]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = out.filePath(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        const QPixmap icon = vexo::ui::art::logo(size);
        if (!out.mkpath(dir) || icon.size() != QSize(size, size) || !icon.save(file, "PNG")) {
            std::fprintf(stderr, "vexo-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
