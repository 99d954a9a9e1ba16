// The environment's proxy exclusions (no_proxy, NO_PROXY) belong to a proxy taken from the
// environment: a proxy the user set in the settings file, or the desktop's, carries the requests
// whatever those variables say. Real squid on 127.0.0.1 between the client and a raw origin
// server, which sees from the headers squid adds whether a request came through it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <initializer_list>
#include <utility>
#include <vector>

#include "CatalogueFixture.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "UpdateEnvironmentFixture.h"
#include "UpdateSite.h"
#include "core/DebugLog.h"
#include "db/CatalogueDatabase.h"
#include "settings/ProxySettings.h"
#include "settings/ui/ProxyDialogs.h"
#include "ui/MessageBox.h"
#include "update/CurlTransport.h"
#include "update/UpdateService.h"
#include "update/ui/UpdateWindow.h"

using namespace vexo;
using settings::ProxySource;

namespace {

// Sets environment variables (an empty value unsets one) for the life of the object and puts
// back what was there before.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values) {
        for (const auto& [name, value] : values) {
            saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const Saved& s : saved_) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    struct Saved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

QByteArray okResponse(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// squid names itself in a Via header of every request it passes on.
bool cameThroughSquid(const QByteArray& head) {
    return head.toLower().contains("\r\nvia: ");
}

struct ExclusionCase {
    const char* name;
    ProxySource source;
    QByteArray noProxy;  // both spellings; empty: neither is set
    bool throughProxy;
};

void PrintTo(const ExclusionCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyExclusionTest : public ::testing::TestWithParam<ExclusionCase> {};

TEST_P(ProxyExclusionTest, OnlyAnEnvironmentProxyHeedsTheEnvironmentsExclusions) {
    const ExclusionCase& c = GetParam();
    itest::Squid& squid = itest::sharedSquid(itest::ProxyAuth::None);
    ASSERT_TRUE(squid.ok()) << squid.cacheLog().toStdString();
    itest::RawHttpServer origin(
        QMap<QByteArray, itest::RawReply>{{"/x", itest::RawReply::once(okResponse("hello"))}});
    const ScopedEnvironment env{{"no_proxy", c.noProxy}, {"NO_PROXY", c.noProxy}};
    update::CurlHttpClient client(10000);
    client.setProxy({true, QStringLiteral("127.0.0.1"), squid.port(), {}, {}, c.source});
    EXPECT_EQ(client.get(origin.url(QStringLiteral("/x")), 4096).body, "hello");
    const QList<QByteArray> seen = origin.received();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(cameThroughSquid(seen[0]), c.throughProxy) << seen[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ProxyExclusionTest,
    ::testing::Values(
        ExclusionCase{"ManualWithEverythingExcluded", ProxySource::Manual, "*", true},
        ExclusionCase{"ManualWithTheHostExcluded", ProxySource::Manual, "localhost,127.0.0.1",
                      true},
        ExclusionCase{"DesktopWithEverythingExcluded", ProxySource::Desktop, "*", true},
        ExclusionCase{"EnvironmentWithTheHostExcluded", ProxySource::Environment,
                      "localhost,127.0.0.1", false},
        ExclusionCase{"EnvironmentWithEverythingExcluded", ProxySource::Environment, "*", false},
        ExclusionCase{"EnvironmentWithNothingExcluded", ProxySource::Environment, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole way from the settings file: an update run whose proxy the user set by hand reaches
// the update server through it although NO_PROXY excludes every host.
TEST(ProxyExclusionRun, TheSettingsFilesProxyCarriesTheRunWhateverNoProxySays) {
    itest::Squid& squid = itest::sharedSquid(itest::ProxyAuth::None);
    ASSERT_TRUE(squid.ok()) << squid.cacheLog().toStdString();
    // The application check answers; the catalogue check is missing, which ends the run in the
    // network question.
    itest::RawHttpServer origin(QMap<QByteArray, itest::RawReply>{
        {"vexoapp_check.php", itest::RawReply::once(okResponse(itest::currentAnswer(
                                  QStringLiteral("vexoapp_check.php"), "00 1700000000 0 1.0.0.44",
                                  itest::buildSigningKey())))}});
    test::TempDir dir;
    test::makeFixtureCatalogue(dir.file(QStringLiteral("vexo.db")));
    test::writeFile(dir.file(QStringLiteral("VexoCatalog.ini")),
                    "[Proxy]\nUseProxy=1\nProxyAuto=0\nServer=127.0.0.1\nPort=" +
                        QByteArray::number(squid.port()) + "\nUsername=\nPassword=\n");
    db::CatalogueDatabase database(dir.file(QStringLiteral("vexo.db")), false, {});
    database.open();
    DebugLog log;
    update::UpdateEnvironment env =
        test::updateEnvironment(database, log, dir.path(), origin.url(QStringLiteral("/ctlg/")));
    settings::setDialogDriverForTesting([](QDialog&) { return int(QDialog::Rejected); });
    ui::MessageBox::setHook([](const ui::MessageBox::Request&) { return QMessageBox::Ok; });
    {
        const ScopedEnvironment noProxy{{"no_proxy", "*"}, {"NO_PROXY", "*"}};
        update::UpdateService service;
        update::UpdateWindow form(nullptr, env, service);
        form.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 60000));
    }
    settings::setDialogDriverForTesting({});
    ui::MessageBox::clearHook();
    const QList<QByteArray> seen = origin.received();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen[0].startsWith("GET /ctlg/vexoapp_check.php?")) << seen[0].toStdString();
    for (const QByteArray& head : seen)
        EXPECT_TRUE(cameThroughSquid(head)) << head.toStdString();
    QStringList lines;
    for (const auto& e : log.entries())
        lines << e.description;
    EXPECT_TRUE(lines.contains(QStringLiteral("Source=manual")));
    database.connection().disconnect();
}

}  // namespace
