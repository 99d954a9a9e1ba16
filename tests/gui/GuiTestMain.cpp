#include <gtest/gtest.h>

#include <QApplication>

#include "ui/DesktopSetup.h"

// Widgets need a QApplication; the offscreen platform is forced so the tests run anywhere. Qt's
// texts and the fonts are the program's own.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vexo::ui::installQtTranslations(app);
    vexo::ui::installDesignFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
