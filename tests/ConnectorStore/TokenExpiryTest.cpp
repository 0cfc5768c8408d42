/*
 * Checks how a token's expiry day is read from form values, turned into a moment or a count of
 * days in a given time zone, and then into reminders. The days travel as text, so the first tests
 * settle what text is accepted before the later ones build on it. Reminder tests go from stored
 * connectors to due reminders, then through the map of raised reminders that suppresses repeats,
 * and end with the displayed sentence. The current time and the zone are passed in, so results
 * depend on neither the machine's clock nor its local zone.
 */
#include "Connectors/LocalConnectors.h"
#include "Connectors/TokenExpiry.h"

#include "TestSupport/TestSupport.h"

#include <QtCore/QTimeZone>

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A zone missing from
// the system's time zone data is therefore reported by name, and the calling test carries on with
// the invalid zone.
QTimeZone zone(const char *id)
{
    const QTimeZone z(id);
    EXPECT_TRUE(z.isValid()) << id;
    return z;
}

// The provider is fixed to github, so reminders built from these connectors differ by name and
// expiry day.
StoredConnector expiring(const QString &name, std::optional<QString> expires)
{
    return StoredConnector{QStringLiteral("github"), name, {}, false, std::move(expires)};
}

TEST(TokenExpiry, DayTypedIntoAForm)
{
    // Surrounding whitespace is trimmed and a blank entry counts as no day. A valid day keeps its
    // typed form: 2026-1-5 comes back without added zeros. 29 February passes for 2028, a leap
    // year.
    const struct {
        std::optional<QString> typed;
        std::optional<QString> day;
    } accepted[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("   \t\n"), std::nullopt},
        {QStringLiteral("2026-10-05"), QStringLiteral("2026-10-05")},
        {QStringLiteral(" 2026-10-05 \n"), QStringLiteral("2026-10-05")},
        {QStringLiteral("2026-1-5"), QStringLiteral("2026-1-5")},
        {QStringLiteral("2028-02-29"), QStringLiteral("2028-02-29")},
    };
    for (const auto &c : accepted) {
        SCOPED_TRACE(c.typed.value_or(QStringLiteral("<missing>")).toStdString());
        QMap<QString, QString> values{{QStringLiteral("name"), QStringLiteral("work")}};
        // Leaves the key out of the map for nullopt, so a missing field and a present but empty
        // one are tested as separate inputs.
        if (c.typed)
            values.insert(TokenExpiry::key(), *c.typed);
        EXPECT_EQ(TokenExpiry::dayIn(values), c.day);
    }

    // Shape and calendar both matter: 26-10-05 lacks a four-digit year, while 2026-02-30 and
    // 2027-02-29 look right but name days that do not exist. A time or other text after the day is
    // refused too.
    const struct {
        const char *typed;
        const char *carried;
    } refused[] = {
        {"soon", "soon"},
        {" 2026-02-30 ", "2026-02-30"},
        {"2027-02-29", "2027-02-29"},
        {"2026-10-05T00:00", "2026-10-05T00:00"},
        {"26-10-05", "26-10-05"},
        {"2026/10/05", "2026/10/05"},
        {"2026-13-01", "2026-13-01"},
        {"2026-10-05 x", "2026-10-05 x"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.typed);
        try {
            TokenExpiry::dayIn({{TokenExpiry::key(), QString::fromLatin1(c.typed)}});
            ADD_FAILURE() << "accepted";
        } catch (const LocalConnectorError &error) {
            // The error carries the trimmed text, so " 2026-02-30 " is reported without its
            // spaces. The message quotes that same text back to the user.
            EXPECT_EQ(error, LocalConnectorError::invalidExpiry(QString::fromLatin1(c.carried)));
            EXPECT_EQ(error.message(), QStringLiteral("The expiry date ") + QString::fromLatin1(c.carried)
                                           + QStringLiteral(" is not a day like 2026-10-05."));
        }
    }
}

TEST(TokenExpiry, DaysAreReadAndCountedInTheGivenZone)
{
    // An expiry is the first moment of the day in the zone. Berlin is two hours ahead of UTC on
    // this date, so its 5 October begins at 22:00 UTC on the 4th.
    EXPECT_EQ(TokenExpiry::date(QStringLiteral("2026-10-05"), zone("Europe/Berlin")), utc("2026-10-04T22:00:00Z"));
    EXPECT_EQ(TokenExpiry::date(QStringLiteral("2026-10-05"), zone("UTC")), utc("2026-10-05T00:00:00Z"));
    EXPECT_EQ(TokenExpiry::date(QStringLiteral("tomorrow"), zone("UTC")), std::nullopt);
    // Midnight does not exist on this day in Santiago: the day starts at 01:00.
    EXPECT_EQ(TokenExpiry::date(QStringLiteral("2026-09-06"), zone("America/Santiago")), utc("2026-09-06T04:00:00Z"));

    // This moment is 01:30 on 5 October in Berlin but still the 4th in UTC, which is why the same
    // expiry day below is one day away in one zone and today in the other.
    const QDateTime lateEvening = utc("2026-10-04T23:30:00Z");
    EXPECT_EQ(TokenExpiry::dayOf(lateEvening, zone("UTC")), QStringLiteral("2026-10-04"));
    EXPECT_EQ(TokenExpiry::dayOf(lateEvening, zone("Europe/Berlin")), QStringLiteral("2026-10-05"));

    // Calendar days are counted, not spans of 24 hours: half an hour before midnight already gives
    // 1. Past days give negative numbers.
    EXPECT_EQ(TokenExpiry::daysLeft(QStringLiteral("2026-10-05"), lateEvening, zone("UTC")), 1);
    EXPECT_EQ(TokenExpiry::daysLeft(QStringLiteral("2026-10-05"), lateEvening, zone("Europe/Berlin")), 0);
    EXPECT_EQ(TokenExpiry::daysLeft(QStringLiteral("2026-10-03"), lateEvening, zone("UTC")), -1);
    EXPECT_EQ(TokenExpiry::daysLeft(QStringLiteral("2027-10-04"), lateEvening, zone("UTC")), 365);
    // The span from 5 to 7 September contains the 23-hour day on which Santiago's clocks go
    // forward. Midnight to midnight is 47 hours, so whole 24-hour blocks would give 1 instead of
    // 2.
    EXPECT_EQ(TokenExpiry::daysLeft(QStringLiteral("2026-09-07"), utc("2026-09-05T12:00:00Z"),
                                    zone("America/Santiago")),
              2);
    EXPECT_EQ(TokenExpiry::daysLeft(QStringLiteral("later"), lateEvening, zone("UTC")), std::nullopt);
}

TEST(TokenReminder, DueConnectorsAndTheirStages)
{
    const QDateTime now = utc("2026-10-05T09:00:00Z");
    // Seven days left is the last value that is due, so "eight" drops out, as do the connectors
    // with no day or an unreadable one. The others keep their input order, and a day long past
    // still counts: 1 January 2025 lies 365 + 277 = 642 days back.
    const QList<StoredConnector> connectors = {
        expiring(QStringLiteral("eight"), QStringLiteral("2026-10-13")),
        expiring(QStringLiteral("seven"), QStringLiteral("2026-10-12")),
        expiring(QStringLiteral("none"), std::nullopt),
        expiring(QStringLiteral("two"), QStringLiteral("2026-10-07")),
        expiring(QStringLiteral("unreadable"), QStringLiteral("someday")),
        expiring(QStringLiteral("one"), QStringLiteral("2026-10-06")),
        expiring(QStringLiteral("today"), QStringLiteral("2026-10-05")),
        expiring(QStringLiteral("long-gone"), QStringLiteral("2025-01-01")),
    };
    const QList<TokenReminder> due = TokenReminder::due(connectors, now, zone("UTC"));
    const QList<TokenReminder> expected = {
        {QStringLiteral("github"), QStringLiteral("seven"), QStringLiteral("2026-10-12"), 7},
        {QStringLiteral("github"), QStringLiteral("two"), QStringLiteral("2026-10-07"), 2},
        {QStringLiteral("github"), QStringLiteral("one"), QStringLiteral("2026-10-06"), 1},
        {QStringLiteral("github"), QStringLiteral("today"), QStringLiteral("2026-10-05"), 0},
        {QStringLiteral("github"), QStringLiteral("long-gone"), QStringLiteral("2025-01-01"), -642},
    };
    EXPECT_EQ(due, expected);

    // Listed in the order of the expected reminders, with 7, 2, 1, 0 and -642 days left. The day
    // stage starts at 1 and expired starts at 0, on the expiry day itself.
    const QList<TokenReminder::Stage> stages = {TokenReminder::Stage::week, TokenReminder::Stage::week,
                                                TokenReminder::Stage::day, TokenReminder::Stage::expired,
                                                TokenReminder::Stage::expired};
    for (qsizetype i = 0; i < due.size(); ++i)
        EXPECT_EQ(due[i].stage(), stages[i]) << i;
    EXPECT_EQ(due[0].id(), QStringLiteral("github/seven"));
}

TEST(TokenReminder, StageRawValues)
{
    for (auto stage : {TokenReminder::Stage::week, TokenReminder::Stage::day, TokenReminder::Stage::expired})
        EXPECT_EQ(TokenReminder::stageFromRawValue(TokenReminder::stageRawValue(stage)), stage);
    EXPECT_EQ(TokenReminder::stageRawValue(TokenReminder::Stage::expired), QStringLiteral("expired"));
    // Raw values are matched with case, and unknown or empty text gives nullopt instead of a
    // default stage.
    EXPECT_EQ(TokenReminder::stageFromRawValue(u"Week"), std::nullopt);
    EXPECT_EQ(TokenReminder::stageFromRawValue(u""), std::nullopt);
}

TEST(TokenReminder, EachStageAndExpiryDayIsRaisedOnce)
{
    const TokenReminder inWeek{QStringLiteral("github"), QStringLiteral("work"), QStringLiteral("2026-10-10"), 5};
    const TokenReminder inDay{QStringLiteral("github"), QStringLiteral("work"), QStringLiteral("2026-10-10"), 1};
    const TokenReminder movedDay{QStringLiteral("github"), QStringLiteral("work"), QStringLiteral("2026-10-11"), 6};
    const TokenReminder other{QStringLiteral("slack"), QStringLiteral("work"), QStringLiteral("2026-10-08"), 0};

    // The map goes from reminder id to expiry day plus stage. With 5 days left the stage is week,
    // hence "2026-10-10 week".
    const QMap<QString, QString> raised = TokenReminder::record({inWeek});
    EXPECT_EQ(raised, (QMap<QString, QString>{{QStringLiteral("github/work"), QStringLiteral("2026-10-10 week")}}));

    EXPECT_TRUE(TokenReminder::unraised({inWeek}, raised).isEmpty());
    // A reminder is held back when the map has exactly its text under its id. Here inDay has moved
    // on to "2026-10-10 day", and the slack id has no entry yet.
    EXPECT_EQ(TokenReminder::unraised({inDay, other}, raised), QList<TokenReminder>({inDay, other}));
    // Renewing a token moves its day, so the week stage is raised again for the new one.
    EXPECT_EQ(TokenReminder::unraised({movedDay}, raised), QList<TokenReminder>({movedDay}));
    // Texts are compared for equality, not by how late the stage is: a recorded day stage does not
    // hold back the week stage.
    EXPECT_EQ(TokenReminder::unraised({inWeek}, {{QStringLiteral("github/work"), QStringLiteral("2026-10-10 day")}}),
              QList<TokenReminder>({inWeek}));

    // Two reminders of one id: the first one's text is kept.
    EXPECT_EQ(TokenReminder::record({inDay, inWeek, other}),
              (QMap<QString, QString>{{QStringLiteral("github/work"), QStringLiteral("2026-10-10 day")},
                                      {QStringLiteral("slack/work"), QStringLiteral("2026-10-08 expired")}}));
}

TEST(TokenReminder, Sentences)
{
    // The wording follows the stored count: 1 gives tomorrow, 0 or less gives expired, and larger
    // counts name the days. The Auckland case guards the date shown, since midnight there on 4
    // October is still 3 October in UTC. Text that is no day is put into the sentence unchanged.
    const struct {
        const char *expires;
        qint64 daysLeft;
        const char *zoneId;
        const char *sentence;
    } cases[] = {
        {"2026-10-10", 5, "UTC", "Expires Sat 10 Oct, in 5 days"},
        {"2026-10-06", 1, "UTC", "Expires tomorrow, Tue 6 Oct"},
        {"2026-10-05", 0, "UTC", "Expired on Mon 5 Oct"},
        {"2026-10-04", -1, "Pacific/Auckland", "Expired on Sun 4 Oct"},
        {"2026-1-5", 2, "Europe/Berlin", "Expires Mon 5 Jan, in 2 days"},
        {"whenever", 3, "UTC", "Expires whenever, in 3 days"},
    };
    for (const auto &c : cases) {
        const TokenReminder reminder{QStringLiteral("github"), QStringLiteral("work"), QString::fromLatin1(c.expires),
                                     c.daysLeft};
        EXPECT_EQ(reminder.text(zone(c.zoneId)), QString::fromLatin1(c.sentence));
    }
}

} // namespace
