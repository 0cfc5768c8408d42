/*
 * Checks the rules behind the alert list and the alert page as plain function calls, with no
 * window and no stored file. Alerts are built in memory by alert(), with rows from titled() and
 * times from at(), which pins them to March 2026 in UTC so that the texts and day groups come out
 * the same on any machine. Where a case needs something unusual, the test changes a field of the
 * finished alert before passing it on. The larger tests keep inputs beside expected answers in a
 * table, or flatten a menu or a list of rows into strings that compare in one step. The tests
 * share only constants and these helpers, so their order doesn't matter.
 */
#include "Settings/Alerts/AlertFilter.h"
#include "Settings/Alerts/AlertListing.h"
#include "Settings/Alerts/AlertPageRules.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

const QTimeZone utc = QTimeZone::utc();

// Only day and time vary: at(10, 0, 1) is one minute past midnight on 10 March 2026.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), utc);
}

// Each call draws a new random id, so two alerts with the same name are still different alerts. A
// snooze ends one hour after detection, which for the default time is 10:00 on 3 March.
WatchAlert alert(const QString &name, WatchAlert::Status status = WatchAlert::Status::new_, bool snoozed = false,
                 QList<NewRow> rows = {}, const QDateTime &detected = at(3, 9, 0))
{
    WatchAlert made = WatchAlert::make(QUuid::createUuid(), name.toLower(), name, detected, AlertRule::newRows(),
                                       rows.size(), rows.size(), std::move(rows), std::nullopt, std::nullopt, std::nullopt);
    made.status = status;
    if (snoozed)
        made.snoozedUntil = detected.addSecs(3600);
    return made;
}

// The title serves as id, title and the single field "name", so these rows count as rows with
// fields.
NewRow titled(const QString &title)
{
    return {title, title, {{QStringLiteral("name"), title}}};
}

} // namespace

TEST(AlertFilters, MembershipAndTint)
{
    using S = WatchAlert::Status;
    struct Case {
        S status;
        bool snoozed;
        QList<AlertFilter> in;
        QString tint;
    };
    // A snooze takes an acknowledged alert out of the acknowledged filter and puts it under
    // snoozed, and its tint turns from info to muted. The tint follows the snooze before the
    // status, which is why the last case is muted and not ok.
    const Case cases[] = {
        {S::new_, false, {AlertFilter::all, AlertFilter::new_}, QStringLiteral("fresh")},
        {S::acknowledged, false, {AlertFilter::all, AlertFilter::acknowledged}, QStringLiteral("info")},
        {S::acknowledged, true, {AlertFilter::all, AlertFilter::snoozed}, QStringLiteral("muted")},
        {S::resolved, false, {AlertFilter::all, AlertFilter::resolved}, QStringLiteral("ok")},
        // A resolved alert that still has a snooze time counts in both.
        {S::resolved, true, {AlertFilter::all, AlertFilter::snoozed, AlertFilter::resolved}, QStringLiteral("muted")},
    };
    for (const Case &c : cases) {
        const WatchAlert a = alert(QStringLiteral("M"), c.status, c.snoozed);
        QList<AlertFilter> in;
        for (AlertFilter filter : AlertFilters::all())
            if (AlertFilters::matches(filter, a))
                in.append(filter);
        // The lists compare in order, so the expected filters must stand in the order
        // AlertFilters::all() returns them, with snoozed before resolved. The text after the check
        // names the failing case.
        EXPECT_EQ(in, c.in) << WatchAlert::statusText(c.status).toStdString() << c.snoozed;
        EXPECT_EQ(AlertState::tint(a), c.tint);
    }
    EXPECT_EQ(AlertFilters::title(AlertFilter::acknowledged), QStringLiteral("Acknowledged"));
    // The filter that takes in all alerts has no status of its own to colour, so it has no dot,
    // not even a neutral one.
    EXPECT_EQ(AlertFilters::dot(AlertFilter::all), std::nullopt);
}

TEST(AlertFilters, BadgeGlyph)
{
    // The helper sets no kind, and with no provider passed either, the badge falls back to the
    // snowflake.
    WatchAlert a = alert(QStringLiteral("M"));
    EXPECT_EQ(AlertBadge::glyph(a, std::nullopt).kind, AlertBadgeGlyph::Kind::snowflake);
    // The provider is the part of the kind before the dot: "github.workflow-runs" gives the mark
    // "github". A kind without a dot, such as "linear" below, is taken whole.
    a.kind = QStringLiteral("github.workflow-runs");
    EXPECT_EQ(AlertBadge::glyph(a, std::nullopt), (AlertBadgeGlyph{AlertBadgeGlyph::Kind::mark, QStringLiteral("github")}));
    // The loaded monitor's provider wins over the alert's kind.
    EXPECT_EQ(AlertBadge::glyph(a, QStringLiteral("gitlab")).provider, QStringLiteral("gitlab"));
    a.kind = QStringLiteral("linear");
    EXPECT_EQ(AlertBadge::glyph(a, std::nullopt).provider, QStringLiteral("linear"));
    // This provider gets its own glyph kind in place of a mark, the same one the fallback uses.
    a.kind = QStringLiteral("snowflake.custom-sql");
    EXPECT_EQ(AlertBadge::glyph(a, std::nullopt).kind, AlertBadgeGlyph::Kind::snowflake);
}

TEST(AlertListing, SearchFiltersAndCounts)
{
    // "deploy" occurs in the first alert's name and in the second row of the second alert, so a
    // search that looked only at names or only at first rows would miss one.
    const QList<WatchAlert> alerts{
        alert(QStringLiteral("Deploys"), WatchAlert::Status::new_),
        alert(QStringLiteral("Orders"), WatchAlert::Status::acknowledged, false,
              {titled(QStringLiteral("Payment failed")), titled(QStringLiteral("Refund to deploy"))}),
        alert(QStringLiteral("Résumé screens"), WatchAlert::Status::resolved),
    };
    const auto names = [](const QList<WatchAlert> &list) {
        QStringList out;
        for (const WatchAlert &a : list)
            out.append(a.watchName);
        return out;
    };
    // Trimmed of spaces, case ignored; a second row's title counts.
    EXPECT_EQ(names(AlertListing::shown(alerts, AlertFilter::all, QStringLiteral(" Deploy "))),
              (QStringList{QStringLiteral("Deploys"), QStringLiteral("Orders")}));
    // The filter and the search must both hold. "Orders" also matches the word, but it is
    // acknowledged and so drops out here.
    EXPECT_EQ(names(AlertListing::shown(alerts, AlertFilter::new_, QStringLiteral("deploy"))),
              QStringList{QStringLiteral("Deploys")});
    // Accents must match.
    EXPECT_TRUE(AlertListing::shown(alerts, AlertFilter::all, QStringLiteral("resume")).isEmpty());
    // Case folding reaches beyond ASCII: É matches é, although a plain e does not.
    EXPECT_EQ(AlertListing::shown(alerts, AlertFilter::all, QStringLiteral("RÉSUMÉ")).size(), 1);
    // Two spaces are an empty query; a line break is not trimmed.
    EXPECT_EQ(AlertListing::shown(alerts, AlertFilter::all, QStringLiteral("  ")).size(), 3);
    // The tab in front is trimmed like a space, the capital is lowered and the line break at the
    // end stays part of the query.
    EXPECT_EQ(AlertListing::query(QStringLiteral("\tA\n")), QStringLiteral("a\n"));
    // Counts ignore the search.
    EXPECT_EQ(AlertListing::count(alerts, AlertFilter::all), 3);
    EXPECT_EQ(AlertListing::count(alerts, AlertFilter::resolved), 1);

    EXPECT_EQ(AlertListing::nothingShown(QStringLiteral("deploy"), AlertFilter::all), QStringLiteral("No alerts match “deploy”."));
    // The message goes by the raw text, not by the trimmed query. Two spaces filter nothing in
    // shown(), yet here they count as typed and are quoted as they stand. Only a truly empty text
    // leads to the message that names the filter.
    EXPECT_EQ(AlertListing::nothingShown(QStringLiteral("  "), AlertFilter::all), QStringLiteral("No alerts match “  ”."));
    EXPECT_EQ(AlertListing::nothingShown(QString(), AlertFilter::resolved), QStringLiteral("No resolved alerts."));
}

TEST(AlertListing, DayGroups)
{
    // A and B are two minutes apart, but midnight lies between them, so they belong to different
    // days. The grouping goes by calendar date and not by hours passed.
    const QList<WatchAlert> alerts{
        alert(QStringLiteral("A"), WatchAlert::Status::new_, false, {}, at(10, 0, 1)),
        alert(QStringLiteral("B"), WatchAlert::Status::new_, false, {}, at(9, 23, 59)),
        alert(QStringLiteral("C"), WatchAlert::Status::new_, false, {}, at(9, 8, 0)),
        alert(QStringLiteral("D"), WatchAlert::Status::new_, false, {}, at(2, 8, 0)),
    };
    // Today's date, the zone and the locale are passed in, so neither the clock nor the machine's
    // language can change the titles.
    const auto days = AlertListing::days(alerts, QDate(2026, 3, 10), utc, QLocale(QLocale::English, QLocale::UnitedStates));
    // Four alerts fall on three dates. The days between 2 and 9 March have no alerts and get no
    // group.
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days.at(0).title, QStringLiteral("Today"));
    EXPECT_EQ(days.at(0).alerts.size(), 1);
    EXPECT_EQ(days.at(1).title, QStringLiteral("Yesterday"));
    EXPECT_EQ(days.at(1).alerts.size(), 2);
    // Only today and yesterday get a word; an older day is written out with its weekday and no
    // year.
    EXPECT_EQ(days.at(2).title, QStringLiteral("Monday, March 2"));
    EXPECT_EQ(AlertListing::dayCount(1), QStringLiteral("1 alert"));
    EXPECT_EQ(AlertListing::dayCount(12), QStringLiteral("12 alerts"));
}

TEST(AlertListing, SecondLineAndMenu)
{
    // Three rows give the first title and "+2 more", counting the rows after the one shown. The
    // snooze text follows behind a dot.
    const WatchAlert three = alert(QStringLiteral("Orders"), WatchAlert::Status::new_, true,
                                   {titled(QStringLiteral("Payment failed")), titled(QStringLiteral("b")), titled(QStringLiteral("c"))});
    EXPECT_EQ(AlertListing::place(three, std::nullopt, QStringLiteral("Snoozed until 10:00")),
              QStringLiteral("Payment failed +2 more · Snoozed until 10:00"));
    const WatchAlert bare = alert(QStringLiteral("Orders"));
    // With no rows, tables or snooze text the result is no value at all, which a caller can tell
    // apart from an empty line.
    EXPECT_EQ(AlertListing::place(bare, QStringList{}, std::nullopt), std::nullopt);
    // The table's name fills the line when the alert kept no rows.
    EXPECT_EQ(AlertListing::place(bare, QStringList{QStringLiteral("public.orders")}, std::nullopt),
              QStringLiteral("public.orders"));

    // Flattens a menu into one string: a separator shows as "-" and a disabled entry carries
    // "(off)", so order, grouping and state are compared together.
    const auto actions = [](const QList<AlertListing::MenuEntry> &menu) {
        QStringList out;
        for (const auto &entry : menu)
            out.append(entry.action + (entry.enabled ? QString() : QStringLiteral("(off)")));
        return out.join(u',');
    };
    const WatchAlert resolved = alert(QStringLiteral("R"), WatchAlert::Status::resolved);
    EXPECT_EQ(actions(AlertListing::menu(resolved, AlertListing::snoozeOffered(resolved), true)),
              QStringLiteral("Open,-,Reopen,-,Open Monitor"));
    // Unsnooze is there although no snooze is offered: it depends on the alert having a snooze
    // time. The last argument only disables Open Monitor, so the entry keeps its place.
    const WatchAlert resolvedSnoozed = alert(QStringLiteral("R"), WatchAlert::Status::resolved, true);
    EXPECT_EQ(actions(AlertListing::menu(resolvedSnoozed, false, false)),
              QStringLiteral("Open,-,Reopen,Unsnooze,-,Open Monitor(off)"));
    WatchAlert demo = alert(QStringLiteral("Demo"));
    // The tour's alert is known by this monitor id. It can be acknowledged and resolved like
    // another alert, but not snoozed.
    demo.watchID = QStringLiteral("quenlark.tour-demo");
    EXPECT_EQ(actions(AlertListing::menu(demo, AlertListing::snoozeOffered(demo), true)),
              QStringLiteral("Open,-,Acknowledge,Resolve,-,Open Monitor"));
    // Snoozing is offered here, but the alert is already snoozed, so Unsnooze takes that place and
    // the two don't appear together.
    EXPECT_EQ(actions(AlertListing::menu(three, true, true)),
              QStringLiteral("Open,-,Acknowledge,Resolve,Unsnooze,-,Open Monitor"));
}

// Kept rows with fields are a table of their fields; rows that carry only a
// title (the tour's demo row, item rows) still show, by their titles.
TEST(AlertPageRules, KeptRowsWithoutFieldsShowTheirTitles)
{
    // Inside this test the name hides the helper function titled(), whose rows have a field and so
    // wouldn't reach the case meant here.
    NewRow titled;
    titled.id = QStringLiteral("run-1");
    titled.title = QStringLiteral("Deploy to production failed on main");
    NewRow bare;
    bare.id = QStringLiteral("run-2");
    const ResultSet byTitle = AlertPageRules::rowsTable({titled, bare});
    ASSERT_EQ(byTitle.columns.size(), 1);
    EXPECT_EQ(byTitle.columns.constFirst().name, QStringLiteral("title"));
    ASSERT_EQ(byTitle.rows.size(), 2);
    EXPECT_EQ(byTitle.rows.at(0).value(0), QStringLiteral("Deploy to production failed on main"));
    // A row without a title shows its id, so it doesn't leave an empty cell.
    EXPECT_EQ(byTitle.rows.at(1).value(0), QStringLiteral("run-2"));

    // Fields win over the title: the columns are "id" and "total", and "ignored" has no column.
    NewRow fielded;
    fielded.id = QStringLiteral("7");
    fielded.title = QStringLiteral("ignored");
    fielded.fields = {{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("total"), QStringLiteral("12")}};
    const ResultSet byFields = AlertPageRules::rowsTable({fielded});
    ASSERT_EQ(byFields.columns.size(), 2);
    EXPECT_EQ(byFields.columns.at(1).name, QStringLiteral("total"));
    // No rows means no columns either, not a lone "title" column over nothing.
    EXPECT_TRUE(AlertPageRules::rowsTable({}).columns.isEmpty());
}

TEST(AlertPageRules, LayoutThresholds)
{
    // Both switches turn on at the limit itself: 380 shows the columns and 379 does not, just as
    // 190 and 189 part the compact row.
    EXPECT_FALSE(AlertPageRules::showsColumns(379));
    EXPECT_TRUE(AlertPageRules::showsColumns(380));
    EXPECT_FALSE(AlertPageRules::compactShowsWhat(189));
    EXPECT_TRUE(AlertPageRules::compactShowsWhat(190));
    // 161 points are kept back from the page's height: 600 - 161 = 439.
    EXPECT_EQ(AlertPageRules::maxTerminalHeight(600), 439);
    // The three widths fit 30 percent of the page held between 240 and 320: 1000 gives 300, 600
    // would give 180 and is raised to 240, 1200 would give 360 and is held at 320.
    EXPECT_EQ(AlertPageRules::sideColumnWidth(1000), 300);
    EXPECT_EQ(AlertPageRules::sideColumnWidth(600), 240);
    EXPECT_EQ(AlertPageRules::sideColumnWidth(1200), 320);
}

TEST(AlertPageRules, HeaderActionsByStatus)
{
    using S = WatchAlert::Status;
    WatchAlert demo = alert(QStringLiteral("Demo"));
    demo.watchID = QStringLiteral("quenlark.tour-demo");
    WatchAlert expiredSnooze = alert(QStringLiteral("M"), S::acknowledged, true);
    // This snooze time lies before the alert was even raised. The action is still Unsnooze, since
    // a time that is set counts as a snooze until it is cleared.
    expiredSnooze.snoozedUntil = at(1, 0, 0);
    struct Case {
        WatchAlert alert;
        QStringList actions;
    };
    // A resolved alert offers Reopen alone here, even with a snooze time set, while the list's
    // menu adds Unsnooze in that case. The tour's alert loses only Snooze.
    const Case cases[] = {
        {alert(QStringLiteral("M"), S::new_), {QStringLiteral("Snooze"), QStringLiteral("Acknowledge"), QStringLiteral("Resolve")}},
        {alert(QStringLiteral("M"), S::acknowledged), {QStringLiteral("Snooze"), QStringLiteral("Resolve")}},
        {alert(QStringLiteral("M"), S::resolved), {QStringLiteral("Reopen")}},
        {alert(QStringLiteral("M"), S::resolved, true), {QStringLiteral("Reopen")}},
        {alert(QStringLiteral("M"), S::new_, true), {QStringLiteral("Unsnooze"), QStringLiteral("Acknowledge"), QStringLiteral("Resolve")}},
        {expiredSnooze, {QStringLiteral("Unsnooze"), QStringLiteral("Resolve")}},
        {demo, {QStringLiteral("Acknowledge"), QStringLiteral("Resolve")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlertPageRules::headerActions(c.alert), c.actions) << c.actions.join(u',').toStdString();
}

TEST(AlertPageRules, ActivityRowsNotesAndDetails)
{
    using K = WatchAlert::Activity::Kind;
    using S = WatchAlert::Status;
    const QDateTime when = at(3, 9, 0);
    // Only this entry uses the monitor's name, so the calls below can pass an empty one.
    EXPECT_EQ(AlertPageRules::activityLine({when, K::detected, S::new_, {}}, QStringLiteral("Nightly orders")),
              (AlertPageRules::ActivityLine{QStringLiteral("Raised by Nightly orders"), QStringLiteral("bell.fill"), QStringLiteral("fresh")}));
    // The raising has its own kind, so a change of status to new can only mean that the alert came
    // back.
    EXPECT_EQ(AlertPageRules::activityLine({when, K::status, S::new_, {}}, {}).text, QStringLiteral("Reopened"));
    EXPECT_EQ(AlertPageRules::activityLine({when, K::status, S::new_, {}}, {}).symbol, QStringLiteral("arrow.uturn.backward"));
    EXPECT_EQ(AlertPageRules::activityLine({when, K::status, S::acknowledged, {}}, {}),
              (AlertPageRules::ActivityLine{QStringLiteral("Marked acknowledged"), QStringLiteral("eye"), QStringLiteral("info")}));
    EXPECT_EQ(AlertPageRules::activityLine({when, K::status, S::resolved, {}}, {}).text, QStringLiteral("Marked resolved"));
    // The note's text is passed on as written, line break included. The status in the entry has no
    // bearing on it.
    EXPECT_EQ(AlertPageRules::activityLine({when, K::note, S::new_, QStringLiteral("two\nlines")}, {}).text,
              QStringLiteral("two\nlines"));

    WatchAlert kept = alert(QStringLiteral("M"), S::new_, false, {titled(QStringLiteral("a")), titled(QStringLiteral("b")), titled(QStringLiteral("c"))});
    // More rows entered than were kept: 12 against 3, so the subtitle says how many are shown.
    // When both are 3, that half of the sentence falls away.
    kept.entered = 12;
    EXPECT_EQ(AlertPageRules::rowsSubtitle(kept), QStringLiteral("The first 3 of 12, as they read when it fired."));
    kept.entered = 3;
    EXPECT_EQ(AlertPageRules::rowsSubtitle(kept), QStringLiteral("As they read when it fired."));
    WatchAlert none = alert(QStringLiteral("M"));
    // Nothing was kept but five rows entered, so the count is given even though it starts from 0.
    none.entered = 5;
    EXPECT_EQ(AlertPageRules::rowsSubtitle(none), QStringLiteral("The first 0 of 5, as they read when it fired."));

    // Notes are trimmed of line breaks as well as spaces, unlike the search query. What is empty
    // after that is no note, and canAddNote() refuses spaces alone in the same way.
    EXPECT_EQ(AlertPageRules::noteToAdd(QStringLiteral("  word \n")), QStringLiteral("word"));
    EXPECT_EQ(AlertPageRules::noteToAdd(QStringLiteral("\n\n")), std::nullopt);
    EXPECT_FALSE(AlertPageRules::canAddNote(QStringLiteral("   ")));
    EXPECT_TRUE(AlertPageRules::canAddNote(QStringLiteral(" a ")));

    const auto labels = [](const QList<AlertPageRules::DetailRow> &rows) {
        QStringList out;
        for (const auto &row : rows)
            out.append(row.label + u'=' + row.value);
        return out;
    };
    WatchAlert withConnector = alert(QStringLiteral("Orders"));
    // Without facts about the monitor the name comes from the alert, marked as deleted, and the
    // connector and table rows are left out.
    EXPECT_EQ(labels(AlertPageRules::details(withConnector, std::nullopt)),
              (QStringList{QStringLiteral("Monitor=Orders (deleted)"), QStringLiteral("Rule=New rows")}));
    // The order is the connector's name, its kind and the tables. Two tables give the label
    // "Tables" with one name to a line; a single one, further down, gives "Table".
    const AlertPageRules::MonitorFacts monitor{QStringLiteral("warehouse"), QStringLiteral("snowflake"),
                                               {QStringLiteral("a.orders"), QStringLiteral("a.refunds")}};
    EXPECT_EQ(labels(AlertPageRules::details(withConnector, monitor)),
              (QStringList{QStringLiteral("Monitor=Orders"), QStringLiteral("Rule=New rows"),
                           QStringLiteral("Connector=warehouse"), QStringLiteral("Tables=a.orders\na.refunds")}));
    // The monitor now names no connector, so the alert's own "prod" is shown. The glyph still
    // comes from the kind in the monitor's facts.
    withConnector.connector = QStringLiteral("prod");
    const auto one = AlertPageRules::details(withConnector, AlertPageRules::MonitorFacts{std::nullopt, QStringLiteral("snowflake"), {QStringLiteral("t")}});
    EXPECT_EQ(labels(one).at(2), QStringLiteral("Connector=prod"));
    EXPECT_EQ(one.at(2).glyph, QStringLiteral("snowflake"));
    EXPECT_EQ(labels(one).at(3), QStringLiteral("Table=t"));
}
