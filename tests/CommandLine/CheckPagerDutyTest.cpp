// "--check" of PagerDuty monitors: the real quenlark executable probes the
// token's region (refused in the US, accepted in the EU) and runs an
// assigned-incidents and an on-call monitor against PagerDuty's host names,
// served from a loopback fixture server; the token never shows.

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

// Lets the executable find out by trial which of two regions accepts its token, then run two
// watches there. A lambda shared by the routes plays both regions: it refuses whatever is not
// addressed to the EU host with the right token. The server's request log is read afterwards to
// see how often the US host was tried. The helper writes the connector and watch files, which
// together with the key must be ready before the process starts.
void writePagerDutyFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Returns from the helper alone on failure; the test goes on and ends as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckPagerDuty, FindsTheEURegionAndRunsIncidentAndOnCallMonitors)
{
    // A missing private keyring skips the test, or fails it where the test servers are required.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "u+CLIPDTOKEN123";
    // Both hosts lead to the same server and the same routes, so the Host header is what tells the
    // regions apart.
    WebTest::HostedServiceFixture pagerduty(
        QStringList{QStringLiteral("api.pagerduty.com"), QStringLiteral("api.eu.pagerduty.com")});
    // Returns true when the handler may answer. The US host and a wrong token get the same 401, so
    // a refusal alone does not tell the client which of the two it met.
    const auto eu = [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Host") != "api.eu.pagerduty.com"
            || req.get_header_value("Authorization") != "Token token=" + token) {
            res.status = 401;
            res.set_content(R"({"error":{"message":"Unauthorized","code":2006}})", "application/json");
            return false;
        }
        return true;
    };
    // This id is the one the first incident below is assigned to.
    pagerduty.routes().Get("/users/me", [&](const httplib::Request &req, httplib::Response &res) {
        if (eu(req, res))
            res.set_content(R"({"user":{"id":"PUSER1","name":"Ada","teams":[]}})", "application/json");
    });
    pagerduty.routes().Get("/abilities", [&](const httplib::Request &req, httplib::Response &res) {
        if (eu(req, res))
            res.set_content(R"({"abilities":["urgencies","teams"]})", "application/json");
    });
    pagerduty.routes().Get("/incidents", [&](const httplib::Request &req, httplib::Response &res) {
        // The route ignores the query parameters and sends both incidents. The second has no
        // assignments, yet the expected count of 2 includes it. With more set to false, one page
        // is enough.
        if (eu(req, res))
            res.set_content(R"({"incidents":[{"id":"PINC1","incident_number":1,"title":"Checkout down",)"
                            R"("status":"triggered","assignments":[{"at":"2024-03-05T10:00:00Z","assignee":{"id":"PUSER1"}}]},)"
                            R"({"id":"PINC2","incident_number":2,"title":"Slow search","status":"acknowledged"}],)"
                            R"("more":false,"total":2})",
                            "application/json");
    });
    pagerduty.routes().Get("/oncalls", [&](const httplib::Request &req, httplib::Response &res) {
        // The shift runs from 2020 to 2099, so it covers the present moment whenever the test is
        // run.
        if (eu(req, res))
            res.set_content(R"({"oncalls":[{"escalation_policy":{"id":"PPOL1","summary":"Web"},"escalation_level":1,)"
                            R"("start":"2020-01-01T00:00:00Z","end":"2099-01-01T00:00:00Z"}],"more":false,"total":1})",
                            "application/json");
    });
    pagerduty.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // The temporary folder's unique name goes into the connector name and thereby into the keyring
    // account.
    const QString name = QStringLiteral("pd-") + QFileInfo(home).fileName();
    writePagerDutyFile(home + QStringLiteral("/connectors.json"),
                       QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"pagerduty\",\"settings\":{}}]")
                           .arg(name)
                           .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    // The same provider and name as in connectors.json, which is how the executable's lookup meets
    // this entry.
    const QString account = QStringLiteral("pagerduty/") + name;
    secrets->setSecret(QString::fromStdString(token), account);

    writePagerDutyFile(home + QStringLiteral("/watches/mine.sql"),
                       "-- name: My incidents\n-- kind: pagerduty.assigned\nstatus:triggered,acknowledged\n");
    writePagerDutyFile(home + QStringLiteral("/watches/oncall.sql"),
                       "-- name: On call\n-- kind: pagerduty.oncall-now\nuser:me\n");

    QProcess process;
    // Starting from the system environment keeps the session variables through which the child
    // reaches the keyring.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), pagerduty.caFile());
    // One variable carries the routes of both hosts.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), pagerduty.routing().connectTo.join(u' '));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Taken out before the output is judged, so a failed expectation does not leave the token in
    // the keyring.
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // Both watches ran, so the code is 0; finding incidents does not count as an error.
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(out.toStdString(), QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                                         + QStringLiteral("\u2713 My incidents (mine.sql): ran OK, 2 matching incidents\n")
                                         + QStringLiteral("\u2713 On call (oncall.sql): ran OK, 1 matching shift\n"))
                                     .toStdString());
    EXPECT_FALSE(out.contains(QString::fromStdString(token)));
    // The US region was asked once, the EU region answered everything after.
    size_t us = 0;
    // Covers the probe as well as the watches: a request with another method to either region
    // fails here.
    for (const auto &request : pagerduty.server().requests()) {
        EXPECT_EQ(request.method, "GET");
        if (request.header("Host") == "api.pagerduty.com")
            ++us;
    }
    // Two watches ran but the US host was tried once, so the region found is shared between them.
    // Zero would mean that the probe began elsewhere.
    EXPECT_EQ(us, 1u);
}

} // namespace
