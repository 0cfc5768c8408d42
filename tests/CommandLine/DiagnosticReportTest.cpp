#include "CommandLine/DiagnosticReport.h"

#include "Watch/CheckLog.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), QTimeZone::utc());
}

DiagnosticReport report(QList<DiagnosticReport::Connector> connectors = {},
                        QList<DiagnosticReport::Monitor> monitors = {},
                        QList<DiagnosticReport::FailedCheck> failures = {})
{
    return DiagnosticReport(QStringLiteral("0.1.0"), QStringLiteral("stable"), QStringLiteral("Debian 12"),
                            QStringLiteral("Ryzen"), std::move(connectors), std::move(monitors), std::move(failures));
}

TEST(DiagnosticReport, ScrubsCredentials)
{
    const QString token40 = QStringLiteral("abcdefghij0123456789abcdefghij0123456789");
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("header Bearer abc.def-123 sent"), QStringLiteral("header <redacted> sent")},
        {QStringLiteral("postgres://admin:hunter2@db.local:5432/app"),
         QStringLiteral("postgres://<redacted>@db.local:5432/app")},
        {QStringLiteral("key ghp_abcdef123"), QStringLiteral("key <redacted>")},
        {QStringLiteral("key glpat-xyz123456 rejected"), QStringLiteral("key <redacted> rejected")},
        {QStringLiteral("hash ") + token40, QStringLiteral("hash <redacted>")},
        {QStringLiteral("https://h.test/api?user=ann&password=s3cr3t&x=1"),
         QStringLiteral("https://h.test/api?user=ann&password=<redacted>&x=1")},
        {QStringLiteral("refused: token=abc api_key=k1 PASSWORD=p"),
         QStringLiteral("refused: token=<redacted> api_key=<redacted> PASSWORD=<redacted>")},
        {QStringLiteral("jdbc:x;access_token=zz9"), QStringLiteral("jdbc:x;access_token=<redacted>")},
        {QStringLiteral("plain words stay"), QStringLiteral("plain words stay")},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(DiagnosticReport::redacted(text), expected) << text.toStdString();
}

TEST(DiagnosticReport, ScrubsFreeTextButNotIdentifiers)
{
    const QString secret = QStringLiteral("password=x");
    const DiagnosticReport::Connector connector(QStringLiteral("password=x"), secret, secret);
    EXPECT_EQ(connector.provider, QStringLiteral("password=x"));
    EXPECT_EQ(connector.name, QStringLiteral("password=<redacted>"));
    EXPECT_EQ(connector.problem, QStringLiteral("password=<redacted>"));
    const DiagnosticReport::Monitor monitor(secret, secret, secret, false, secret);
    EXPECT_EQ(monitor.kind, secret);
    EXPECT_EQ(monitor.schedule, secret);
    EXPECT_EQ(monitor.error, QStringLiteral("password=<redacted>"));
}

TEST(DiagnosticReport, EmptyReportShowsNone)
{
    EXPECT_EQ(report().text(QTimeZone::utc()),
              QStringLiteral("Quenlark 0.1.0 (stable) \u00B7 Debian 12 \u00B7 Ryzen\n\nConnectors (0): none\n\n"
                             "Monitors (0): none\n\nFailed checks (0): none"));
}

TEST(DiagnosticReport, TextListsEveryPart)
{
    const DiagnosticReport r = report(
        {DiagnosticReport::Connector(QStringLiteral("github"), QStringLiteral("work"), QStringLiteral("No token."))},
        {DiagnosticReport::Monitor(QStringLiteral("Orders"), QStringLiteral("postgres.custom-sql"),
                                   QStringLiteral("every 5 min"), true, std::nullopt),
         DiagnosticReport::Monitor(QStringLiteral("bad.sql"), QStringLiteral("unreadable"), std::nullopt, false,
                                   QStringLiteral("No statement."))},
        {DiagnosticReport::FailedCheck(at(5, 9), QStringLiteral("Orders"), QStringLiteral("postgres"),
                                       QStringLiteral("timeout"))});
    EXPECT_EQ(r.text(QTimeZone::utc()),
              QStringLiteral("Quenlark 0.1.0 (stable) \u00B7 Debian 12 \u00B7 Ryzen\n\nConnectors (1):\n"
                             "  github \"work\" \u00B7 problem: No token.\n\nMonitors (2):\n"
                             "  Orders \u00B7 postgres.custom-sql \u00B7 every 5 min \u00B7 paused\n"
                             "  bad.sql \u00B7 unreadable \u00B7 error: No statement.\n\n"
                             "Failed checks (1), newest first:\n"
                             "  2026-03-05 09:00 \u00B7 Orders \u00B7 postgres \u00B7 timeout"));
}

TEST(DiagnosticReport, KeepsTheTwentyNewestFailuresInAStableOrder)
{
    QList<DiagnosticReport::FailedCheck> failures;
    for (int i = 0; i < 25; ++i)
        failures.append(DiagnosticReport::FailedCheck(at(1 + i, 0), QString::number(i), QStringLiteral("p"),
                                                      QStringLiteral("other")));
    failures.append(DiagnosticReport::FailedCheck(at(25, 0), QStringLiteral("same time, later"), QStringLiteral("p"),
                                                  QStringLiteral("other")));
    const DiagnosticReport r = report({}, {}, failures);
    ASSERT_EQ(r.failures.size(), 20);
    EXPECT_EQ(r.failures[0].monitor, QStringLiteral("24"));
    EXPECT_EQ(r.failures[1].monitor, QStringLiteral("same time, later"));
    EXPECT_EQ(r.failures[19].monitor, QStringLiteral("6"));
}

TEST(DiagnosticReport, FailuresKeepErrorsAndFallBackToIdsAndOutcomes)
{
    const auto record = [](QString id, CheckRecord::Outcome outcome, std::optional<CheckErrorCategory> error) {
        return CheckRecord(std::move(id), QStringLiteral("postgres"), QStringLiteral("postgres.custom-sql"),
                           std::nullopt, at(5, 9), 1, outcome, std::nullopt, std::nullopt, error);
    };
    const QList<DiagnosticReport::FailedCheck> failed = DiagnosticReport::failedChecks(
        {record(QStringLiteral("a.sql"), CheckRecord::Outcome::quiet, std::nullopt),
         record(QStringLiteral("a.sql"), CheckRecord::Outcome::failed, CheckErrorCategory::auth),
         record(QStringLiteral("gone.sql"), CheckRecord::Outcome::throttled, std::nullopt)},
        {{QStringLiteral("a.sql"), QStringLiteral("Orders")}});
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0].monitor, QStringLiteral("Orders"));
    EXPECT_EQ(failed[0].category, QStringLiteral("auth"));
    EXPECT_EQ(failed[1].monitor, QStringLiteral("gone.sql"));
    EXPECT_EQ(failed[1].category, QStringLiteral("throttled"));
}

TEST(DiagnosticReport, ChipComesFromTheModelName)
{
    EXPECT_EQ(DiagnosticReport::chipFromCPUInfo("processor\t: 0\nmodel name\t: AMD Ryzen 7 7840U\nflags\t: x\n"),
              QStringLiteral("AMD Ryzen 7 7840U"));
    EXPECT_EQ(DiagnosticReport::chipFromCPUInfo("processor\t: 0\n"), QStringLiteral("unknown chip"));
    EXPECT_EQ(DiagnosticReport::chipFromCPUInfo(""), QStringLiteral("unknown chip"));
}

} // namespace

TEST(DiagnosticReport, IssueAddressCarriesTheReportWhileItFits)
{
    EXPECT_TRUE(DiagnosticReport::issues().path().endsWith(u"/issues/new"));
    const QTimeZone utc = QTimeZone::utc();
    const DiagnosticReport plain = report({DiagnosticReport::Connector(QStringLiteral("postgres"), QStringLiteral("shop"), std::nullopt)});
    const DiagnosticReport::Issue small = plain.issue(utc);
    EXPECT_TRUE(small.carriesReport);
    const QString query = QString::fromLatin1(small.url.query(QUrl::FullyEncoded).toLatin1());
    EXPECT_TRUE(query.startsWith(u"template=bug_report.yml&macos=macOS%20Debian%2012&version=0.1.0&more=%3Cdetails%3E"))
        << query.toStdString();
    EXPECT_FALSE(query.contains(u"&error="));

    // Many monitors with errors: the text no longer fits, the errors still do;
    // with still more, the errors are left out too.
    const auto withErrors = [](int count) {
        QList<DiagnosticReport::Monitor> monitors;
        for (int i = 0; i < count; ++i)
            monitors.append(DiagnosticReport::Monitor(QStringLiteral("m%1").arg(i), QStringLiteral("k"), std::nullopt,
                                                      false, QStringLiteral("the server refused")));
        return report({}, monitors).issue(QTimeZone::utc());
    };
    const DiagnosticReport::Issue some = withErrors(60);
    EXPECT_FALSE(some.carriesReport);
    EXPECT_TRUE(some.url.query(QUrl::FullyEncoded).contains(u"&error=m0%3A%20the%20server%20refused%0Am1"));
    EXPECT_TRUE(some.url.query(QUrl::FullyEncoded).endsWith(
        u"&more=The%20diagnostic%20report%20is%20on%20your%20clipboard%3A%20paste%20it%20here."));
    EXPECT_LE(some.url.toEncoded().size(), DiagnosticReport::issueURLLimit);
    const DiagnosticReport::Issue many = withErrors(400);
    EXPECT_FALSE(many.carriesReport);
    EXPECT_FALSE(many.url.query(QUrl::FullyEncoded).contains(u"&error="));
}
