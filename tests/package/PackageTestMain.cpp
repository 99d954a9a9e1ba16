#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTemporaryDir>

#include "ServerFixture.h"
#include "app/VexoApplication.h"
#include "ui/DesktopSetup.h"

// The in-process tests run the real main window under the program's application object, with
// the user's folders in a temporary home and no proxy variables from the machine.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(v);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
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
