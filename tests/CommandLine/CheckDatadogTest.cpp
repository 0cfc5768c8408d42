// "--check" of Datadog monitors: the real quenlark executable reads an EU
// connector's key pair from the keyring and runs a monitors search and a
// metric threshold against Datadog's EU API host on a loopback fixture
// server; neither key shows, and only GETs arrive.

#include "Connectors/AppIdentity.h"
#include "Connectors/Secrets.h"
#include "HostedServiceFixture.h"
#include "TestSupport/TestSupport.h"
#include "platform/Secrets/SecretServiceStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeDatadogFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckDatadog, RunsAMonitorsSearchAndAMetricThresholdOnTheEUSite)
{
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string apiKey = "ddapikey0123456789";
    const std::string appKey = "ddappkey0123456789abcdef";
    WebTest::HostedServiceFixture datadog(QStringList{QStringLiteral("api.datadoghq.eu"), QStringLiteral("api.datadoghq.com")});
    const auto signedIn = [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Host") != "api.datadoghq.eu" || req.get_header_value("DD-API-KEY") != apiKey
            || req.get_header_value("DD-APPLICATION-KEY") != appKey) {
            res.status = 403;
            res.set_content(R"({"errors":["Forbidden"]})", "application/json");
            return false;
        }
        return true;
    };
    datadog.routes().Get("/api/v1/monitor/search", [&](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        if (req.get_param_value("query") == "status:alert")
            res.set_content(R"({"monitors":[{"id":1,"name":"CPU","status":"Alert"},{"id":2,"name":"Disk","status":"Alert"}],)"
                            R"("metadata":{"page_count":1}})",
                            "application/json");
        else
            res.set_content(R"({"monitors":[{"id":2,"name":"Disk","status":"Warn"}]})", "application/json");
    });
    datadog.routes().Get("/api/v1/query", [&](const httplib::Request &req, httplib::Response &res) {
        if (signedIn(req, res))
            res.set_content(R"({"status":"ok","series":[{"metric":"system.cpu.user","scope":"host:web-1",)"
                            R"("pointlist":[[1,91.5],[2,null]]},{"scope":"host:web-2","pointlist":[[1,3]]}]})",
                            "application/json");
    });
    datadog.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("dd-") + QFileInfo(home).fileName();
    writeDatadogFile(home + QStringLiteral("/connectors.json"),
                     QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"datadog\",\"settings\":{\"site\":\"eu\"}}]")
                         .arg(name)
                         .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("datadog/") + name;
    secrets->setSecret(QString::fromStdString(R"({"api":")" + apiKey + R"(","app":")" + appKey + R"("})"), account);

    writeDatadogFile(home + QStringLiteral("/watches/alerting.sql"),
                     "-- name: Alerting\n-- kind: datadog.monitors\nstate:alert,warn\n");
    writeDatadogFile(home + QStringLiteral("/watches/cpu.sql"),
                     "-- name: CPU\n-- kind: datadog.metric\navg(last_5m):avg:system.cpu.user{env:prod} by {host} > 80\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), datadog.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), datadog.routing().connectTo.join(u' '));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(out.toStdString(), QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                                         + QStringLiteral("\u2713 Alerting (alerting.sql): ran OK, 2 matching monitors\n")
                                         + QStringLiteral("\u2713 CPU (cpu.sql): ran OK, 1 matching series\n"))
                                     .toStdString());
    EXPECT_FALSE(out.contains(QString::fromStdString(apiKey)));
    EXPECT_EQ(datadog.requestsTo(QStringLiteral("api.datadoghq.com")).size(), 0u);
    for (const auto &request : datadog.server().requests())
        EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(datadog.server().requests().size(), 3u);
}

} // namespace
