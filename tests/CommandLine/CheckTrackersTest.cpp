// "--check" of the task trackers' monitors: the real quenlark executable
// reaches each service's host name, served from a loopback fixture server
// with a test authority, with the connector's token in the test session's
// keyring. A capped answer says so; a failure never shows the token.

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

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Checks four task trackers by running the real executable once per service, with several watches
// in one home, and comparing the whole report. Each test builds a fixture for the service's host,
// installs handlers that play its API, starts it and calls runTrackerCheck, which writes the home,
// stores the token in the keyring and launches the process. Handlers run on the server's threads,
// so the counters they share with a test are atomic and the one list is guarded by a mutex. The
// tests need the private keyring; without it they are skipped, or fail where servers are required.
void trackerWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // WriteOnly alone also empties a file that already exists.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs "quenlark --check" on a home with one connector of the provider and
// the given watch files, every request going to the fixture.
struct TrackerCheck {
    QString out, err;
    int exitCode = -1;
};

TrackerCheck runTrackerCheck(const WebTest::HostedServiceFixture &service, const QString &provider,
                             const QString &settings, const QString &token, const QMap<QString, QByteArray> &watches)
{
    QTemporaryDir dir;
    const QString home = dir.path();
    // The temporary folder's random name becomes part of the connector name, so the keyring
    // account differs from one run to the next.
    const QString name = provider + QStringLiteral("-") + QFileInfo(home).fileName();
    // The braces around the settings are in the template, so callers pass just the members inside
    // them. An empty string gives {}.
    trackerWrite(home + QStringLiteral("/connectors.json"),
                 QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"%2\",\"settings\":{%3}}]")
                     .arg(name, provider, settings)
                     .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    // Provider and name have to be the ones written to connectors.json, or the stored token would
    // belong to another connector.
    const QString account = provider + QStringLiteral("/") + name;
    secrets->setSecret(token, account);
    // The map's key is the file name and its value the file's whole text, header lines included.
    for (auto it = watches.cbegin(); it != watches.cend(); ++it)
        trackerWrite(home + QStringLiteral("/watches/") + it.key(), it.value());

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), service.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), service.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    TrackerCheck check;
    if (!process.waitForFinished(60000))
        return check;
    secrets->removeSecret(account);
    // The home's path is random, so it is replaced by HOME to let the tests compare fixed text.
    check.out = QString::fromUtf8(process.readAllStandardOutput()).replace(home, QStringLiteral("HOME"));
    check.err = QString::fromUtf8(process.readAllStandardError());
    check.exitCode = process.exitCode();
    return check;
}

// An unset variable reads as an empty string and so counts as missing.
bool trackerKeyringMissing()
{
    return qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1";
}

// Five watches on one server. Three start from the same list of tasks, one reads a project without
// an end, and one reads a project that is refused.
TEST(CheckTrackers, Asana)
{
    if (trackerKeyringMissing()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "2/1200000000000001/1207777777777777:cli0123456789";
    WebTest::HostedServiceFixture asana(QStringLiteral("app.asana.com"));
    // Sets the 401 itself, so a handler has nothing left to do when this returns false. The token
    // is expected after the word Bearer.
    const auto authorized = [token](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") == "Bearer " + token)
            return true;
        res.status = 401;
        return false;
    };
    asana.routes().Get("/api/1.0/users/me", [&](const httplib::Request &req, httplib::Response &res) {
        if (authorized(req, res))
            res.set_content(R"({"data":{"gid":"900","name":"Ada","workspaces":[{"gid":"77","name":"Acme"}]}})",
                            "application/json");
    });
    // Taken from the clock and one hour old, so the comment stays inside the watch's since:24h
    // whenever the test runs. A fixed date would drop out of that window.
    const std::string recent = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate).toStdString();
    // The path is a regular expression, and its group captures the task's number for the handler.
    asana.routes().Get(R"(/api/1.0/tasks/(\d+)/stories)", [&](const httplib::Request &req, httplib::Response &res) {
        // Tasks 2 and 3 have no stories, so the one comment on task 1 is the whole result of the
        // comments watch.
        if (req.matches[1] != "1") {
            res.set_content(R"({"data":[],"next_page":null})", "application/json");
            return;
        }
        // The comment is by user 901, while the token belongs to user 900.
        res.set_content(R"({"data":[{"gid":"s1","resource_subtype":"comment_added","text":"Looks good",)"
                        R"("created_by":{"gid":"901","name":"Bo"},"created_at":")" + recent + R"("}],"next_page":null})",
                        "application/json");
    });
    asana.routes().Get("/api/1.0/tasks", [&](const httplib::Request &req, httplib::Response &res) {
        // One answer serves several watches. "Mine" counts the three tasks, while "Due" with
        // within:1d counts one: the first is overdue, the second is due in 2999 and the third has
        // no date.
        if (authorized(req, res))
            res.set_content(R"({"data":[{"gid":"1","name":"Overdue","due_on":"2020-01-01"},{"gid":"2","name":"Later",)"
                            R"("due_on":"2999-01-01"},{"gid":"3","name":"Open"}],"next_page":null})",
                            "application/json");
    });
    // A project that never ends: the check stops at its cap and says so.
    std::atomic<int> pages{0};
    asana.routes().Get("/api/1.0/projects/5/tasks", [&](const httplib::Request &req, httplib::Response &res) {
        if (!authorized(req, res))
            return;
        ++pages;
        // Each page holds one task and names a new offset, p1, p2 and so on. No page or offset
        // repeats, so the cap on pages is what ends the reading.
        res.set_content(R"({"data":[{"gid":")" + std::to_string(pages) + R"("}],"next_page":{"offset":"p)"
                            + std::to_string(pages) + R"("}})",
                        "application/json");
    });
    asana.routes().Get("/api/1.0/projects/6/tasks", [&](const httplib::Request &, httplib::Response &res) {
        res.status = 403;
        // The token is put into the service's own words, to see that the report quotes them with
        // the token redacted.
        res.set_content(R"({"errors":[{"message":"No access for )" + token + R"("}]})", "application/json");
    });
    asana.start();

    const TrackerCheck check = runTrackerCheck(
        asana, QStringLiteral("asana"), QStringLiteral("\"api\":\"https://app.asana.com/api/1.0\""),
        QString::fromStdString(token),
        {{QStringLiteral("comments.sql"), "-- name: Comments\n-- kind: asana.comments\nassignee:me since:24h\n"},
         {QStringLiteral("due.sql"), "-- name: Due\n-- kind: asana.due\nassignee:me within:1d\n"},
         {QStringLiteral("mine.sql"), "-- name: Mine\n-- kind: asana.assigned\nassignee:me\n"},
         {QStringLiteral("project.sql"), "-- name: Busy project\n-- kind: asana.project\nproject:5\n"},
         {QStringLiteral("secret.sql"), "-- name: Secret project\n-- kind: asana.project\nproject:6\n"}});
    EXPECT_EQ(check.err, QString());
    EXPECT_EQ(check.exitCode, 1) << check.out.toStdString();
    // Watches are listed by file name, from comments.sql to secret.sql. The capped project still
    // ran OK and has a warning; the refused one is what makes the exit code 1.
    EXPECT_EQ(check.out.toStdString(), QStringLiteral("Watches: HOME/watches\n"
                                        "\u2713 Comments (comments.sql): ran OK, 1 matching comment\n"
                                        "\u2713 Due (due.sql): ran OK, 1 matching due task\n"
                                        "\u2713 Mine (mine.sql): ran OK, 3 matching tasks\n"
                                        "\u2713 Busy project (project.sql): ran OK, 10 matching new tasks\n"
                                        "  warning: More than the 10 rows fetched match, so nothing is compared. "
                                        "Narrow the query.\n"
                                        "\u2717 Secret project (secret.sql): could not run (permission): project 6: "
                                        "not allowed. You may have lost access to it. Asana says: No access for "
                                        "<redacted>.\n").toStdString());
    EXPECT_FALSE(check.out.contains(QString::fromStdString(token)));
    // Ten pages of one task each make the ten rows in the report.
    EXPECT_EQ(pages.load(), 10);
}

// Two watches read the same team tasks and pick different ones, one reads a list that is too long,
// and one reads a list the token may not see.
TEST(CheckTrackers, ClickUp)
{
    if (trackerKeyringMissing()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "pk_4242_CLI0123456789";
    WebTest::HostedServiceFixture clickup(QStringLiteral("api.clickup.com"));
    clickup.routes().Get("/api/v2/user", [&](const httplib::Request &req, httplib::Response &res) {
        // ClickUp takes a personal token as it is, with no Bearer in front, so the whole header is
        // compared with the token.
        if (req.get_header_value("Authorization") != token) {
            res.status = 401;
            return;
        }
        res.set_content(R"({"user":{"id":183,"username":"ann"}})", "application/json");
    });
    clickup.routes().Get("/api/v2/team", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"teams":[{"id":"9012","name":"Acme"}]})", "application/json");
    });
    clickup.routes().Get("/api/v2/team/9012/task", [&](const httplib::Request &, httplib::Response &res) {
        // The handler ignores the query and returns both tasks, so the check itself has to pick.
        // "Doing" keeps the first, whose status "in progress" is written in_progress in the watch.
        // "Due" keeps it too: its due_date, in milliseconds, lies in 2001, and the second task has
        // none.
        res.set_content(R"({"tasks":[{"id":"a","name":"One","status":{"status":"in progress"},"due_date":"1000000000000"},)"
                        R"({"id":"b","name":"Two","status":{"status":"review"}}],"last_page":true})",
                        "application/json");
    });
    // Five full pages of a list: the check stops there and says so.
    std::atomic<int> pages{0};
    clickup.routes().Get("/api/v2/list/9014/task", [&](const httplib::Request &req, httplib::Response &res) {
        ++pages;
        std::string body = R"({"tasks":[)";
        // The requested page number goes into the ids, so page 0 has t0-0 to t0-99 and page 1
        // starts at t1-0. Pages with the same ids could be taken for a repeat and end the reading
        // early.
        for (int i = 0; i < 100; ++i)
            body += (i ? "," : "") + std::string(R"({"id":"t)") + req.get_param_value("page") + "-" + std::to_string(i)
                    + R"(","name":"x"})";
        res.set_content(body + "]}", "application/json");
    });
    // The status is 401, yet the same token works for the other watches. The code in the body
    // makes this a permission failure of one list and not a refused token.
    clickup.routes().Get("/api/v2/list/9015/task", [&](const httplib::Request &, httplib::Response &res) {
        res.status = 401;
        res.set_content(R"({"err":"Team not authorized for )" + token + R"(","ECODE":"OAUTH_027"})", "application/json");
    });
    clickup.start();

    const TrackerCheck check = runTrackerCheck(
        clickup, QStringLiteral("clickup"), QStringLiteral("\"api\":\"https://api.clickup.com/api/v2\""),
        QString::fromStdString(token),
        {{QStringLiteral("doing.sql"), "-- name: Doing\n-- kind: clickup.assigned\nassignee:me status:in_progress\n"},
         {QStringLiteral("due.sql"), "-- name: Due\n-- kind: clickup.due\nassignee:me within:0d\n"},
         {QStringLiteral("list.sql"), "-- name: Busy list\n-- kind: clickup.list\nlist:9014\n"},
         {QStringLiteral("other.sql"), "-- name: Other list\n-- kind: clickup.list\nlist:9015\n"}});
    EXPECT_EQ(check.err, QString());
    EXPECT_EQ(check.exitCode, 1) << check.out.toStdString();
    // The refused list is explained in the program's own words, and the service's message with the
    // token in it is not quoted.
    EXPECT_EQ(check.out.toStdString(),
              QStringLiteral("Watches: HOME/watches\n"
                             "\u2713 Doing (doing.sql): ran OK, 1 matching task\n"
                             "\u2713 Due (due.sql): ran OK, 1 matching due task\n"
                             "\u2713 Busy list (list.sql): ran OK, 500 matching new tasks\n"
                             "  warning: More than the 500 rows fetched match, so nothing is compared. Narrow the query.\n"
                             "\u2717 Other list (other.sql): could not run (permission): list 9015: not authorized for "
                             "this token. You may have left the Workspace, or its admins may not let your role use a "
                             "personal API token.\n")
                  .toStdString());
    EXPECT_FALSE(check.out.contains(QString::fromStdString(token)));
    // Five pages of 100 tasks make the 500 rows in the report.
    EXPECT_EQ(pages.load(), 5);
}

// Besides the results, this test checks how a filter written by hand is encoded on its way to the
// service.
TEST(CheckTrackers, Todoist)
{
    if (trackerKeyringMissing()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "0123456789abcdef0123456789abcdefCLI00000";
    WebTest::HostedServiceFixture todoist(QStringLiteral("api.todoist.com"));
    // Two watches use the filter route and the server may answer them on different threads, so the
    // list needs a lock.
    std::mutex seenLock;
    std::vector<std::string> filtersSeen;
    todoist.routes().Get("/api/v1/tasks/filter", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + token) {
            res.status = 401;
            return;
        }
        const std::lock_guard guard(seenLock);
        // target is the request line's address before decoding. The decoded parameters would hide
        // whether the encoding was right.
        filtersSeen.push_back(req.target);
        // The same overdue task answers both filter watches, so each of them reports one match.
        res.set_content(R"({"results":[{"id":"1","content":"Pay rent","project_id":"P1","due":{"date":"2020-01-01"}}],)"
                        R"("next_cursor":null})",
                        "application/json");
    });
    todoist.routes().Get("/api/v1/projects", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"results":[{"id":"P1","name":"Home"}]})", "application/json");
    });
    todoist.routes().Get("/api/v1/tasks", [&](const httplib::Request &, httplib::Response &res) {
        res.status = 429;
        // The wait of 12 seconds is in the JSON body and not in a Retry-After header, and the
        // report has to show it.
        res.set_content(R"({"error":"Too many requests","error_extra":{"retry_after":12}})", "application/json");
    });
    todoist.start();

    const TrackerCheck check = runTrackerCheck(
        todoist, QStringLiteral("todoist"), QStringLiteral("\"api\":\"https://api.todoist.com/api/v1\""),
        QString::fromStdString(token),
        {{QStringLiteral("bills.sql"), "-- name: Bills\n-- kind: todoist.filter\n#Home & p1 | search: a+b\n"},
         {QStringLiteral("due.sql"), "-- name: Due soon\n-- kind: todoist.due\nwithin:0d\n"},
         {QStringLiteral("home.sql"), "-- name: Home\n-- kind: todoist.project\nproject:P1\n"}});
    EXPECT_EQ(check.err, QString());
    EXPECT_EQ(check.exitCode, 1) << check.out.toStdString();
    // The rate limit on the project's tasks fails that watch alone; the two filter watches still
    // run.
    EXPECT_EQ(check.out.toStdString(),
              QStringLiteral("Watches: HOME/watches\n"
                             "\u2713 Bills (bills.sql): ran OK, 1 matching task\n"
                             "\u2713 Due soon (due.sql): ran OK, 1 matching due task\n"
                             "\u2717 Home (home.sql): could not run (rate limit): Rate limited; retry after 12 s. The "
                             "next check will try again.\n")
                  .toStdString());
    // "+" and "&" of the filter reach Todoist as themselves.
    std::sort(filtersSeen.begin(), filtersSeen.end());
    // ASSERT stops the test here if the list is empty, since front() and back() would then be
    // undefined. After sorting, the address with %23 comes before the one with "overdue",
    // whichever request arrived first.
    ASSERT_EQ(filtersSeen.size(), 2u);
    // within:0d becomes the filter "overdue | today", with %20 for a space and %7C for the bar.
    EXPECT_EQ(filtersSeen.back(), "/api/v1/tasks/filter?query=overdue%20%7C%20today&limit=200");
    // Here # is %23, & is %26 and + is %2B. Sent bare, # would start a fragment, & would start
    // another parameter and + could be read as a space.
    EXPECT_EQ(filtersSeen.front(), "/api/v1/tasks/filter?query=%23Home%20%26%20p1%20%7C%20search%3A%20a%2Bb&limit=200");
}

// Four watches, three of which go through the same search route. The handler tells them apart by
// their query text.
TEST(CheckTrackers, Shortcut)
{
    if (trackerKeyringMissing()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "6b0c5f4e-1234-4abc-9def-shortcutCLI1";
    WebTest::HostedServiceFixture shortcut(QStringLiteral("api.app.shortcut.com"));
    // One hour old by the clock. It serves as the time the story moved into its state.
    const std::string recent = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate).toStdString();
    // One day ahead, so the iteration ends inside the watch's within:3d on whatever day the test
    // runs.
    const std::string ending = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate).toStdString();
    // A search with more than 1,000 matches: ten pages are read, the check says the rest were not.
    std::atomic<int> pages{0};
    shortcut.routes().Get("/api/v3/search/stories", [&](const httplib::Request &req, httplib::Response &res) {
        // Shortcut has its own header for the token instead of Authorization.
        if (req.get_header_value("Shortcut-Token") != token) {
            res.status = 401;
            return;
        }
        // rfind at position 0 is a starts-with test. The story's workflow_state_id is the
        // 500000011 that the watch asks for.
        if (req.get_param_value("query").rfind("state:", 0) == 0) {
            res.set_content(R"({"data":[{"id":5,"name":"Moved","workflow_state_id":500000011,"moved_at":")" + recent
                                + R"("}],"next":null})",
                            "application/json");
            return;
        }
        // An empty page whose next link leads to another host. The check must not follow it, and
        // reports that the answer could not be read.
        if (req.get_param_value("query") == "label:none") {
            res.set_content(R"({"data":[],"next":"https://evil.test/api/v3/search/stories?next=1"})", "application/json");
            return;
        }
        // Just the endless search gets this far, as the two other queries have returned above, so
        // the count is of its pages alone.
        ++pages;
        std::string body = R"({"data":[)";
        // Ids do not overlap between pages: page 1 has 1000 to 1099, page 2 has 2000 to 2099.
        for (int i = 0; i < 100; ++i)
            body += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(pages * 1000 + i) + R"(,"name":"s"})";
        // The next link is a path without a host and carries the page count, so it differs each
        // time and is accepted as a further page.
        res.set_content(body + R"(],"next":"/api/v3/search/stories?query=is%3Astarted&next=)" + std::to_string(pages)
                            + R"("})",
                        "application/json");
    });
    shortcut.routes().Get("/api/v3/workflows", [&](const httplib::Request &, httplib::Response &res) {
        // Gives state 500000011 its name and its workflow, the same number that the story and the
        // watch use.
        res.set_content(R"([{"id":1,"name":"Eng","states":[{"id":500000011,"name":"In Review","type":"started"}]}])",
                        "application/json");
    });
    shortcut.routes().Get("/api/v3/iterations", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"([{"id":4,"name":"Sprint 4","status":"started","end_date":")" + ending + R"("}])",
                        "application/json");
    });
    shortcut.routes().Get("/api/v3/members", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content("[]", "application/json");
    });
    shortcut.start();

    // The settings are left empty here, so connectors.json holds {} and no API address, unlike for
    // the three other trackers.
    const TrackerCheck check = runTrackerCheck(
        shortcut, QStringLiteral("shortcut"), QString(), QString::fromStdString(token),
        {{QStringLiteral("started.sql"), "-- name: Started\n-- kind: shortcut.stories\nis:started\n"},
         {QStringLiteral("iteration.sql"), "-- name: Sprint end\n-- kind: shortcut.iteration\nwithin:3d\n"},
         {QStringLiteral("state.sql"), "-- name: In review\n-- kind: shortcut.state\nstate:500000011\n"},
         {QStringLiteral("odd.sql"), "-- name: Odd link\n-- kind: shortcut.stories\nlabel:none\n"}});
    EXPECT_EQ(check.err, QString());
    EXPECT_EQ(check.exitCode, 1) << check.out.toStdString();
    // The report follows the file names iteration, odd, started, state, and not the order in which
    // the watches are written above.
    EXPECT_EQ(check.out.toStdString(),
              QStringLiteral("Watches: HOME/watches\n"
                             "\u2713 Sprint end (iteration.sql): ran OK, 1 matching iteration\n"
                             "\u2717 Odd link (odd.sql): could not run (server): The answer could not be read: "
                             "Shortcut's next page is not on its API.\n"
                             "\u2713 Started (started.sql): ran OK, 1000 matching stories\n"
                             "  warning: More than the 1000 rows fetched match, so nothing is compared. Narrow the "
                             "query.\n"
                             "\u2713 In review (state.sql): ran OK, 1 matching story\n")
                  .toStdString());
    // Ten pages of 100 stories make the 1000 rows in the report; an eleventh page was offered but
    // not read.
    EXPECT_EQ(pages.load(), 10);
}

} // namespace
