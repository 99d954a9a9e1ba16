#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTemporaryDir>

#include "ServerFixture.h"
#include "TestSupport.h"
#include "app/VexoApplication.h"
#include "ui/DesktopSetup.h"

// The in-process tests run the real main window under the program's application object, with
// the user's folders in a temporary home and no proxy variables from the machine.
int main(int argc, char** argv) {
    QTemporaryDir home;
    vexo::test::isolateFromTheMachine(home);
    QCoreApplication::setApplicationName(QStringLiteral("VexoCatalog"));
    vexo::app::VexoApplication app(argc, argv);
    vexo::ui::installQtTranslations(app);
    if (qEnvironmentVariableIsEmpty("VEXO_ITEST_LOG"))
        QLoggingCategory::setFilterRules(QStringLiteral("vexo.log=false"));
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    vexo::itest::stopSharedServers();
    return rc;
}
