#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstdlib>

#include "ServerFixture.h"
#include "app/VexoApplication.h"

namespace {

// Stops the servers shared by the whole program, whatever the tests did.
class ServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { vexo::itest::stopSharedServers(); }
};

}  // namespace

// The update client's tests run under the program's own application object, with the user's
// folders (download folder, protection key) in a temporary home and no proxy variables leaking
// in from the machine.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(v);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qunsetenv("VEXO_CONFIG_DIR");
    vexo::app::VexoApplication app(argc, argv);
    vexo::app::VexoApplication::setApplicationDisplayName(QStringLiteral("Каталог VEXO"));
    // The diagnostic log's echo is noise here; VEXO_ITEST_LOG=1 brings it back.
    if (qEnvironmentVariableIsEmpty("VEXO_ITEST_LOG"))
        QLoggingCategory::setFilterRules(QStringLiteral("vexo.log=false"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
    const int rc = RUN_ALL_TESTS();
    vexo::itest::stopSharedServers();
    return rc;
}
