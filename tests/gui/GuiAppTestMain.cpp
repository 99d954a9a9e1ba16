#include <gtest/gtest.h>

#include "app/VexoApplication.h"
#include "ui/DesktopSetup.h"

// Main-window tests run under the program's own application object, so an error escaping a
// handler ends in the standard error box exactly as in the program; Qt's texts and the fonts are
// the program's own too.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setApplicationName(QStringLiteral("VexoCatalog"));
    vexo::app::VexoApplication app(argc, argv);
    vexo::ui::installQtTranslations(app);
    vexo::ui::installDesignFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
