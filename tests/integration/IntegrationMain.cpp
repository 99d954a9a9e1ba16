#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstdlib>

#include "ServerFixture.h"
#include "TestSupport.h"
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
    QTemporaryDir home;
    vexo::test::isolateFromTheMachine(home);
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
