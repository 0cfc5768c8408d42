// Linear's item cards from saved rows and the text rules they share with the
// full detail: clock and day texts in the user's zone, SLA wording,
// headlines, tones, spans and the order of status moves.

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Services/Linear/LinearItems.h"
#include "Services/Linear/LinearProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// 07:00 on a Thursday in New York, a zone with daylight saving.
const QDateTime linearItemsNow(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());
// Passed in by hand, so the expected texts do not follow the machine's own zone. In December New
// York is five hours behind UTC, in July four.
const QTimeZone linearItemsZone("America/New_York");

LinearItems linearItemsAt() { return LinearItems{linearItemsNow, linearItemsZone}; }

QString linearEpoch(const QDateTime &date) { return QString::number(date.toSecsSinceEpoch()); }

// Makes a card from the row alone: the provider has no fetcher and no connector is saved, so
// nothing here can depend on a request. The result is empty when the kind or the row gives no
// card.
std::optional<ItemDetail> linearCard(const QString &kind, const SavedFieldValues &fields)
{
    QTemporaryDir home;
    LinearProvider provider(LocalConnectorStore(home.filePath(u"c.json"_s), std::make_shared<MemorySecretStore>()),
                            nullptr, [] { return linearItemsNow; }, linearItemsZone);
    return provider.item(fields, kind);
}

} // namespace

TEST(LinearItemTextsTest, ClockDayAndDeadlineTextsInTheUsersZone)
{
    const LinearItems items = linearItemsAt();
    // Today in New York, though already another hour in UTC.
    EXPECT_EQ(items.time(QDateTime(QDate(2026, 12, 17), QTime(14, 5), QTimeZone::utc())), u"09:05"_s);
    // 02:00 UTC on the 17th is still the 16th in New York: a weekday text.
    EXPECT_EQ(items.time(QDateTime(QDate(2026, 12, 17), QTime(2, 0), QTimeZone::utc())), u"Wed 21:00"_s);
    // Seven days is the edge between the two forms. At 604800 seconds the weekday would be today's
    // own name again, so the date is written; one second less still gives weekday and clock.
    EXPECT_EQ(items.time(linearItemsNow.addSecs(604800)), u"Dec 24"_s);
    EXPECT_EQ(items.time(linearItemsNow.addSecs(604799)), u"Thu 06:59"_s);
    // A summer date is written in daylight time.
    EXPECT_EQ(items.time(QDateTime(QDate(2026, 7, 1), QTime(12, 0), QTimeZone::utc())), u"Jul 1"_s);

    // A day is midnight in the user's zone. A one-digit day or a month 13 gives no date instead of
    // a corrected one.
    EXPECT_EQ(items.day(u"2026-12-17"_s), QDateTime(QDate(2026, 12, 17), QTime(0, 0), linearItemsZone));
    EXPECT_EQ(items.day(u"2026-12-7"_s), std::nullopt);
    EXPECT_EQ(items.day(u"2026-13-01"_s), std::nullopt);
    EXPECT_EQ(items.day(std::nullopt), std::nullopt);

    // A breach time wins over the due date: December 1 is past, yet the text is the SLA clock and
    // not "overdue".
    const auto breach = QDateTime(QDate(2026, 12, 17), QTime(14, 5), QTimeZone::utc());
    EXPECT_EQ(items.deadline(breach, u"2026-12-01"_s), u"SLA 09:05"_s);
    // Due today is not overdue, though that day's midnight was seven hours ago; due the day before
    // is.
    EXPECT_EQ(items.deadline(std::nullopt, u"2026-12-17"_s), u"due Dec 17"_s);
    EXPECT_EQ(items.deadline(std::nullopt, u"2026-12-16"_s), u"overdue"_s);
    EXPECT_EQ(items.deadline(std::nullopt, u"next week"_s), std::nullopt);
    EXPECT_EQ(items.deadline(std::nullopt, std::nullopt), std::nullopt);

    const auto ahead = linearItemsNow.addDays(3);
    // Without a status there is no text, even with a time; without a time the label stands alone.
    // Three days from Thursday 07:00 is Sunday 07:00.
    const struct {
        std::optional<QString> status;
        std::optional<QDateTime> at;
        std::optional<QString> text;
    } cases[] = {
        {std::nullopt, breach, std::nullopt},
        {u"Breached"_s, breach, u"Breached at 09:05"_s},
        {u"LowRisk"_s, ahead, u"Low risk, breaches Sun 07:00"_s},
        {u"HighRisk"_s, ahead, u"High risk, breaches Sun 07:00"_s},
        {u"Paused"_s, ahead, u"Paused, breaches Sun 07:00"_s},
        {u"LowRisk"_s, std::nullopt, u"Low risk"_s},
        {u"Breached"_s, std::nullopt, u"Breached"_s},
    };
    for (const auto &each : cases)
        EXPECT_EQ(items.slaText(each.status, each.at), each.text) << each.status.value_or(u"-"_s).toStdString();
}

TEST(LinearItemTextsTest, HeadlinesFactsTonesSpansAndMoves)
{
    // Takes the first line that still has text once its Markdown marks are gone: blank lines and
    // rules are passed over, and the third case loses its quote mark, bullet, underscores and
    // carriage return.
    EXPECT_EQ(LinearItems::headline(u"\n## Launch went well\nmore"_s), u"Launch went well"_s);
    EXPECT_EQ(LinearItems::headline(u"---\n***\n"_s), std::nullopt);
    EXPECT_EQ(LinearItems::headline(u"> - _quoted_ \r\nnext"_s), u"quoted"_s);
    EXPECT_EQ(LinearItems::headline(std::nullopt), std::nullopt);

    EXPECT_EQ(LinearItems::notificationFact(std::nullopt, u"Ann commented"_s),
              (ItemDetailFact{u"Notification"_s, u"Ann commented"_s}));
    // Parts are joined as they stand, so the blank before Ann stays beside the separator's own. A
    // part of white space alone counts as missing.
    EXPECT_EQ(LinearItems::notificationFact(u"Assigned"_s, u" Ann "_s),
              (ItemDetailFact{u"Notification"_s, u"Assigned \u00b7  Ann "_s}));
    EXPECT_EQ(LinearItems::notificationFact(u" \n"_s, std::nullopt), std::nullopt);

    EXPECT_EQ(LinearItems::toneOfStateType(u"backlog"_s), ItemDetail::Tone::open);
    EXPECT_EQ(LinearItems::toneOfStateType(u"started"_s), ItemDetail::Tone::progress);
    EXPECT_EQ(LinearItems::toneOfStateType(u"completed"_s), ItemDetail::Tone::success);
    // Type names are matched by exact case, and one that does not match falls back to neutral.
    EXPECT_EQ(LinearItems::toneOfStateType(u"Completed"_s), ItemDetail::Tone::neutral);
    EXPECT_EQ(LinearItems::toneOfSLA(u"MediumRisk"_s), ItemDetail::Tone::warning);
    EXPECT_EQ(LinearItems::toneOfSLA(u"LowRisk"_s), ItemDetail::Tone::neutral);
    EXPECT_EQ(LinearItems::toneOfHealth(u"offTrack"_s), ItemDetail::Tone::failed);

    // The largest whole unit, rounded down: 5399 seconds are almost 1.5 hours and give 1h.
    // Anything under a minute, even a negative span, gives 1m.
    const std::pair<double, const char16_t *> spans[] = {{59, u"1m"},  {3599, u"59m"}, {5399, u"1h"},
                                                         {86399, u"23h"}, {86400, u"1d"}, {-5, u"1m"}};
    for (const auto &[seconds, text] : spans)
        EXPECT_EQ(LinearItems::span(seconds), QString::fromUtf16(text)) << seconds;

    // The second move is a minute older and must come first. The other two share one time and must
    // keep their given order, or A to B to C would read backwards.
    QList<LinearItems::Move> moves{{linearItemsNow, u"A"_s, u"B"_s, u"first"_s},
                                   {linearItemsNow.addSecs(-60), u"X"_s, u"A"_s, std::nullopt},
                                   {linearItemsNow, u"B"_s, u"C"_s, u"second"_s}};
    LinearItems::order(moves);
    EXPECT_EQ(moves[0].to, u"A"_s);
    EXPECT_EQ(moves[1].actor, u"first"_s);
    EXPECT_EQ(moves[2].actor, u"second"_s);
}

TEST(LinearItemCardsTest, IssueCardsOfEachKind)
{
    const QDateTime breach(QDate(2026, 12, 17), QTime(14, 5), QTimeZone::utc());
    // The blank entry between the commas in LABELS is dropped, which leaves two labels. The text
    // NULL in CUSTOMERS adds nothing to the glance line, and the missing assignee reads as
    // Unassigned.
    const SavedFieldValues sla{{u"KEY"_s, u"ENG-7"_s},         {u"TITLE"_s, u"Checkout fails"_s},
                               {u"STATE"_s, u"In Progress"_s}, {u"STATE_TYPE"_s, u"started"_s},
                               {u"SLA_STATUS"_s, u"Breached"_s}, {u"SLA_BREACHES_AT"_s, linearEpoch(breach)},
                               {u"PRIORITY"_s, u"Urgent"_s},   {u"TEAM"_s, u"ENG"_s},
                               {u"LABELS"_s, u"bug, , ui"_s},  {u"URL"_s, u"https://linear.app/a/issue/ENG-7"_s},
                               {u"CUSTOMERS"_s, u"NULL"_s}};
    const auto card = linearCard(u"linear.sla"_s, sla);
    ASSERT_TRUE(card);
    // Under the SLA kind the SLA status takes the place of the workflow state, sets the tone and
    // supplies the first fact.
    EXPECT_EQ(card->state, u"Breached"_s);
    EXPECT_EQ(card->tone, ItemDetail::Tone::failed);
    ASSERT_GE(card->facts.size(), 2);
    EXPECT_EQ(card->facts[0], (ItemDetailFact{u"SLA"_s, u"Breached at 09:05"_s}));
    EXPECT_EQ(card->facts[1], (ItemDetailFact{u"State"_s, u"In Progress"_s}));
    EXPECT_EQ(card->glance, (QStringList{u"Urgent"_s, u"Unassigned"_s, u"SLA 09:05"_s}));
    EXPECT_EQ(card->labels.size(), 2);
    EXPECT_FALSE(card->isLive);
    EXPECT_TRUE(card->remoteImages);

    // The same row under the issues kind: the SLA fact after the others, the state's own tone.
    const auto plain = linearCard(u"linear.issues"_s, sla);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->state, u"In Progress"_s);
    EXPECT_EQ(plain->tone, ItemDetail::Tone::progress);
    EXPECT_EQ(plain->facts.last(), (ItemDetailFact{u"SLA"_s, u"Breached at 09:05"_s}));

    // Only the old state is known: the title falls back to the key, and the missing new state is
    // written as a question mark.
    const SavedFieldValues moved{{u"KEY"_s, u"ENG-8"_s}, {u"FROM_STATE"_s, u"Todo"_s}};
    const auto status = linearCard(u"linear.status"_s, moved);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->title, u"ENG-8"_s);
    EXPECT_EQ(status->state, u"Todo \u2192 ?"_s);
    EXPECT_EQ(status->facts.first(), (ItemDetailFact{u"Status change"_s, u"Todo \u2192 ?"_s}));
    // The issues kind makes no use of FROM_STATE, so the same row has neither state nor facts.
    const auto issues = linearCard(u"linear.issues"_s, moved);
    EXPECT_EQ(issues->state, std::nullopt);
    EXPECT_TRUE(issues->facts.isEmpty());
    EXPECT_EQ(issues->glance, QStringList{u"Unassigned"_s});
    EXPECT_EQ(linearCard(u"linear.triage"_s, moved)->glance, QStringList{u"by Unknown"_s});

    // No card without a key, and none for another service's kind even when the row would do.
    EXPECT_EQ(linearCard(u"linear.issues"_s, {{u"TITLE"_s, u"no key"_s}}), std::nullopt);
    EXPECT_EQ(linearCard(u"github.issues"_s, moved), std::nullopt);
}

TEST(LinearItemCardsTest, InboxAndProjectUpdateCards)
{
    // An inbox row is known by its notification ID; an issue key cannot stand in for it.
    EXPECT_EQ(linearCard(u"linear.inbox"_s, {{u"KEY"_s, u"ENG-1"_s}}), std::nullopt);
    const auto inbox = linearCard(u"linear.inbox"_s, {{u"NOTIFICATION_ID"_s, u"n-1"_s},
                                                      {u"CATEGORY"_s, u"mentions"_s},
                                                      {u"TITLE"_s, u"Ann mentioned you"_s},
                                                      {u"ACTOR"_s, u"Ann"_s},
                                                      {u"BODY"_s, u"**hi**"_s}});
    ASSERT_TRUE(inbox);
    // With no issue key in the row the reference is the plain word Inbox. The body becomes one
    // highlighted comment, its Markdown turned into HTML.
    EXPECT_EQ(inbox->reference, u"Inbox"_s);
    EXPECT_EQ(inbox->title, u"Ann mentioned you"_s);
    EXPECT_EQ(inbox->tone, ItemDetail::Tone::open);
    EXPECT_TRUE(inbox->state.has_value());
    ASSERT_EQ(inbox->comments.size(), 1);
    EXPECT_TRUE(inbox->comments[0].isHighlighted);
    EXPECT_TRUE(inbox->comments[0].html.contains(u"<strong>hi</strong>"_s));
    EXPECT_EQ(inbox->facts, (QList<ItemDetailFact>{{u"Notification"_s, u"Ann mentioned you"_s}}));

    // The body holds only rules and so yields no headline: the title falls back to a general one,
    // as the reference does for the missing project name.
    const auto update = linearCard(u"linear.project-updates"_s,
                                   {{u"UPDATE_ID"_s, u"u-1"_s}, {u"HEALTH"_s, u"atRisk"_s}, {u"BODY"_s, u"---\n***"_s}});
    ASSERT_TRUE(update);
    EXPECT_EQ(update->reference, u"Project"_s);
    EXPECT_EQ(update->title, u"Project update"_s);
    EXPECT_EQ(update->state, u"At risk"_s);
    EXPECT_EQ(update->tone, ItemDetail::Tone::warning);
    EXPECT_EQ(linearCard(u"linear.project-updates"_s, {{u"PROJECT"_s, u"P"_s}}), std::nullopt);
}

TEST(LinearItemCardsTest, TheUpdateDocumentIsFixed)
{
    // Pins the text sent to Linear by its length and its seven lines. A deliberate change to the
    // document has to change these numbers too.
    EXPECT_EQ(LinearDocuments::update().size(), 327);
    EXPECT_EQ(LinearDocuments::update().count(u'\n'), 6);
    EXPECT_FALSE(LinearDocuments::update().endsWith(u'\n'));
}
