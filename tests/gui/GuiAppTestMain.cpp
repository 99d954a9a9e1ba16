#include <gtest/gtest.h>

#include "app/VexoApplication.h"

// Main-window tests run under the program's own application object, so an error escaping a
// handler ends in the standard error box exactly as in the program.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vexo::app::VexoApplication app(argc, argv);
    vexo::app::VexoApplication::setApplicationDisplayName(QStringLiteral("Каталог VEXO"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
