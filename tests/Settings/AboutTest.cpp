// The About pane headless: the independence notice, the problem-report mail
// cut to a size every mail program takes, and a link nothing opens.
#include "CommandLine/DiagnosticReport.h"
#include "Settings/General/AboutPaneModel.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The joining word stands between the last two names and commas go between the earlier ones, so
// three names give "A, B or C" with no comma before "or". An empty list gives an empty string and
// a single name stands alone, without the word.
TEST(AboutRules, ListsJoinWithTheirWordAndTheNoticeLeavesOutTheComputersOwnSources)
{
    EXPECT_EQ(AboutRules::list({}, u"or"_s), QString());
    EXPECT_EQ(AboutRules::list({u"A"_s}, u"or"_s), u"A"_s);
    EXPECT_EQ(AboutRules::list({u"A"_s, u"B"_s}, u"and"_s), u"A and B"_s);
    EXPECT_EQ(AboutRules::list({u"A"_s, u"B"_s, u"C"_s}, u"or"_s), u"A, B or C"_s);

    // Start and end are compared as fixed text, while the names between them are only looked up. A
    // further service in the middle leaves these checks standing.
    const QString notice = AboutRules::independence();
    EXPECT_TRUE(notice.startsWith(u"Quenlark is an independent app. It is not made, sponsored or endorsed by "_s));
    EXPECT_TRUE(notice.endsWith(u"or which agent a button starts."_s));
    EXPECT_TRUE(notice.contains(u"GitHub"_s));
    EXPECT_FALSE(notice.contains(u"Reminders"_s));
    EXPECT_FALSE(notice.contains(u"Taskbar badges"_s));
    // An agent maker that owns a service is named once.
    EXPECT_EQ(notice.count(u"Anthropic"_s), 1);
}

TEST(AboutRules, AProblemMailIsCutToWhatEveryMailProgramTakes)
{
    // The flag starts out as the wrong answer, so the check below passes only if problemMail()
    // writes false itself. Left untouched, it would still read true.
    bool cut = true;
    const QUrl small = AboutRules::problemMail(u"Quenlark"_s, u"1.0"_s, u"Debian"_s, u"short report"_s, &cut);
    EXPECT_FALSE(cut);
    EXPECT_TRUE(small.toString().contains(u"short"_s));

    // The 2000 lines hold 33 to 36 characters each, about 72,900 with the line breaks, before
    // percent-encoding makes them longer still.
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines.append(u"- monitor "_s + QString::number(i) + u" failed: a long reason"_s);
    const QUrl big = AboutRules::problemMail(u"Quenlark"_s, u"1.0"_s, u"Debian"_s, lines.join(u'\n'), &cut);
    EXPECT_TRUE(cut);
    // The limit holds for the encoded link, which is what gets handed over: a space or a line
    // break there takes three characters (%20, %0A).
    EXPECT_LE(big.toString(QUrl::FullyEncoded).size(), DiagnosticReport::issueURLLimit);
    // The first line must survive, so the cut has to take from the report's end and leave its
    // beginning.
    EXPECT_TRUE(big.toString(QUrl::FullyDecoded).contains(u"- monitor 0 failed"_s));
    EXPECT_TRUE(big.toString(QUrl::FullyDecoded).contains(u"the whole report is on your clipboard"_s));
}

TEST(AboutPane, AMailNothingOpensIsSaidAndTheReportGoesToTheClipboard)
{
    // Declared first so that it is destroyed last: the folder is still there while the center
    // built on it is taken down.
    QTemporaryDir home;
    AppPaths paths;
    paths.watches = home.filePath(u"watches"_s);
    paths.stateFile = home.filePath(u"state/state.json"_s);
    QDir().mkpath(paths.watches);
    QDir().mkpath(home.filePath(u"state"_s));
    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = std::make_shared<QSettings>(home.filePath(u"d.ini"_s), QSettings::IniFormat);
    services.registry = [] { return ConnectorRegistry(); };
    services.timers = false;
    WatchCenter center(std::move(services));
    center.start(false, std::nullopt);

    AboutPaneModel about(center);
    QList<QUrl> opened;
    QStringList copied;
    // Returning false plays a desktop with no mail program. The link is recorded first, so the
    // test can tell a refused attempt from none at all.
    about.openURL = [&](const QUrl &url) {
        opened.append(url);
        return false;
    };
    about.copyText = [&](const QString &text) { copied.append(text); };
    about.reportProblem();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), u"mailto"_s);
    EXPECT_EQ(about.notice(), u"Couldn't open your mail program: nothing on this computer takes mailto links. The "
                              "report is on your clipboard."_s);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(about.copied());

    about.openURL = [&](const QUrl &url) {
        opened.append(url);
        return true;
    };
    // A link that opens clears the notice left by the failed one.
    about.sendFeedback();
    EXPECT_EQ(about.notice(), QString());
    about.copyReport();
    about.copyReport();
    // One copy came from the failed report and two from copyReport(), so sendFeedback() put
    // nothing on the clipboard.
    EXPECT_EQ(copied.size(), 3);

    // Without a welcome window there is no button for it; with one it opens it.
    EXPECT_FALSE(about.canShowWelcome());
    int welcomed = 0;
    AboutPaneModel withWelcome(center, [&] { ++welcomed; });
    EXPECT_TRUE(withWelcome.canShowWelcome());
    withWelcome.showWelcome();
    EXPECT_EQ(welcomed, 1);

    // Each credited library opens its own page.
    withWelcome.openURL = [&](const QUrl &url) {
        opened.append(url);
        return true;
    };
    const QList<AboutRules::Credit> credits = AboutRules::credits();
    ASSERT_FALSE(credits.isEmpty());
    EXPECT_EQ(withWelcome.credits().size(), credits.size());
    for (const AboutRules::Credit &credit : credits) {
        EXPECT_EQ(credit.page.scheme(), u"https"_s) << credit.name.toStdString();
        EXPECT_TRUE(credit.subtitle.contains(u", used under the "_s)) << credit.name.toStdString();
    }
    // The list already holds the two mail links, so the credit is counted from here.
    const qsizetype before = opened.size();
    withWelcome.openCredit(0);
    // With n credits the last index is n - 1, so n is the first one out of range.
    withWelcome.openCredit(int(credits.size())); // past the end: nothing
    ASSERT_EQ(opened.size(), before + 1);
    EXPECT_EQ(opened.last(), credits.first().page);
    // This has to come while the center and its folder both exist; leaving the test destroys them.
    center.saveBeforeQuit(2000);
}

} // namespace
