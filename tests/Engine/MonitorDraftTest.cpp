// The editable form of a monitor and the file text it writes back.

#include "PreparedProvider.h"

#include "Watch/MonitorDrafts.h"
#include "Connectors/WatchFileError.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Every setting the draft edits, in the order it writes them, then the
// values it carries (sorted by key) and the lines the parser did not know.
const QString everySetting = uR"(-- name: Late orders
-- kind: shop.orders
-- connector: eu
-- warehouse: WH
-- database: SALES
-- schema: PUBLIC
-- every: 5m
-- active: mon-fri 09:00-18:00
-- paused: yes
-- alert: new-rows
-- key: ID, REGION
-- title: Order {ID}
-- sound: none
-- icon: cart.fill
-- folder: ~/code/web
-- agents: codex, claude
-- role: ANALYST
-- timezone: Europe/Paris
-- a note for people
-- colour: red

select *
  -- only late ones
from orders

where late
)"_s;

// Parses monitor file text into a MonitorDraft, the form an editor changes, and checks the text
// the draft writes back. Other tests build drafts by hand to pin down defaults, one-line values,
// interval limits, the order in which problems are reported and the choice of file names. Expected
// files are compared as whole strings, so a change to the order or spelling of header lines has to
// be made in these strings too. No query is run and no file is written.
MonitorDraft fromText(const QString &text)
{
    return MonitorDraft::fromDefinition(parsed(text));
}

TEST(MonitorDraft, AMonitorFileComesBackByteForByte)
{
    const MonitorDraft draft = fromText(everySetting);
    EXPECT_EQ(draft.name, u"Late orders"_s);
    EXPECT_EQ(draft.connection, u"eu"_s);
    // The final line feed is trimmed from the editable query, while the indented comment and the
    // inner blank line stay. The draft must therefore keep the body as read to give the exact file
    // back.
    EXPECT_EQ(draft.sql, u"select *\n  -- only late ones\nfrom orders\n\nwhere late"_s);
    EXPECT_EQ(draft.keyColumns, u"ID, REGION"_s);
    EXPECT_EQ(draft.every, 5);
    EXPECT_EQ(draft.unit, MonitorDraft::IntervalUnit::minutes);
    // `none` is held as no value, which differs from a file without a sound line: that one gets
    // Glass, as the next test shows.
    EXPECT_EQ(draft.sound, std::nullopt);
    EXPECT_EQ(draft.agents, (QList<AgentKind>{AgentKind::codex, AgentKind::claude}));
    // Known settings that the draft has no field for are kept by key; lines the parser does not
    // know are kept verbatim and in file order.
    EXPECT_EQ(draft.preserved, (QMap<QString, QString>{{u"role"_s, u"ANALYST"_s}, {u"timezone"_s, u"Europe/Paris"_s}}));
    EXPECT_EQ(draft.headerExtras, (QStringList{u"-- a note for people"_s, u"-- colour: red"_s}));
    EXPECT_EQ(draft.fileText(), everySetting);
    EXPECT_EQ(draft.problem(), std::nullopt);

    // Blank lines around an unchanged query still write the body as read.
    MonitorDraft spaced = draft;
    spaced.sql = u"\n\n"_s + draft.sql + u"  \n\n"_s;
    EXPECT_EQ(spaced.fileText(), everySetting);

    // An edited query is written trimmed, with one final line feed.
    MonitorDraft edited = draft;
    edited.sql = u"  select 1\n\n"_s;
    // Only the end is compared: the header is unchanged, and the leading spaces and extra line
    // feed of the query are gone.
    EXPECT_TRUE(edited.fileText().endsWith(u"-- colour: red\n\nselect 1\n"_s));
}

TEST(MonitorDraft, HeaderLinesComeInTheirOwnOrder)
{
    const QString scrambled = u"-- colour: red\n-- timezone: UTC\n-- name: A\n-- role: R\n-- alert: count >= 2\n"
                              u"-- key: id\n-- kind: snowflake.custom-sql\n-- at: 0 9 * * mon\n\nselect 1"_s;
    const MonitorDraft draft = fromText(scrambled);
    // The default kind writes no kind line, a count rule no key line, set
    // times no "every" line; the original body keeps its missing final line feed.
    EXPECT_EQ(draft.fileText(), u"-- name: A\n-- at: 0 9 * * mon\n-- alert: count >= 2\n-- sound: Glass\n"
                                u"-- role: R\n-- timezone: UTC\n-- colour: red\n\nselect 1"_s);
}

TEST(MonitorDraft, ValuesAreWrittenOnOneLine)
{
    MonitorDraft draft;
    // Each run of line breaks becomes one space, including the Unicode line separator, and the
    // ends are trimmed, giving `Late orders today`. A break left inside a value would split the
    // header line in two.
    draft.name = u" Late\r\norders\u2028today\t"_s;
    draft.sql = u"select 1"_s;
    draft.title = u"Order\n{ID}"_s;
    // Blank values are not all treated alike: a blank warehouse or connection writes no line,
    // while an icon set to empty text still writes its line with nothing after the colon.
    draft.warehouse = u" \t "_s;
    draft.icon = u""_s;
    draft.connection = u""_s;
    draft.alert = AlertRule::rowCount(AlertRule::Comparison::greater, 0);
    draft.keyColumns = u"ID"_s;
    draft.schedule.mode = ScheduleDraft::Mode::once;
    draft.schedule.once = LocalDateTime{2026, 10, 1, 9, 0};
    EXPECT_EQ(draft.fileText(), u"-- name: Late orders today\n-- once: 2026-10-01 09:00\n-- alert: count > 0\n"
                                u"-- title: Order {ID}\n-- sound: Glass\n-- icon: \n\nselect 1\n"_s);

    // The smallest useful draft shows the defaults: every 15 minutes, alert on new rows, sound
    // Glass. The default kind writes no line; another kind is written straight after the name.
    MonitorDraft blank;
    blank.name = u"Late orders"_s;
    blank.sql = u"select 1"_s;
    EXPECT_EQ(blank.fileText(), u"-- name: Late orders\n-- every: 15m\n-- alert: new-rows\n-- sound: Glass\n\nselect 1\n"_s);
    blank.kind = u"shop.orders"_s;
    EXPECT_TRUE(blank.fileText().startsWith(u"-- name: Late orders\n-- kind: shop.orders\n"_s));
}

TEST(MonitorDraft, IntervalsAreHeldWithinTheirCap)
{
    using U = MonitorDraft::IntervalUnit;
    struct Case {
        qint64 every;
        U unit;
        qint64 seconds;
        QString text;
    };
    const qint64 huge = std::numeric_limits<qint64>::max();
    // The count is capped at one unit past thirty days: 2592001 seconds, 43201 minutes or 31 days,
    // so 40 days become 31, written as 744h. Negative counts become zero. The cap has to come
    // before the multiplication, because the largest counts would overflow once turned into
    // seconds. Days are written in hours, so one day is 24h.
    const QList<Case> cases{
        {15, U::minutes, 900, u"15m"_s},     {45, U::seconds, 45, u"45s"_s},
        {2, U::hours, 7200, u"2h"_s},        {1, U::days, 86400, u"24h"_s},
        {40, U::days, 2678400, u"744h"_s},   {0, U::minutes, 0, u"0h"_s},
        {-5, U::hours, 0, u"0h"_s},          {huge, U::seconds, 2592001, u"2592001s"_s},
        {huge, U::minutes, 2592060, u"43201m"_s}, {huge / 2, U::days, 2678400, u"744h"_s},
    };
    for (const Case &c : cases) {
        MonitorDraft draft;
        draft.every = c.every;
        draft.unit = c.unit;
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(draft.seconds(), c.seconds);
        EXPECT_EQ(draft.everyText(), c.text);
    }

    struct Split {
        double seconds;
        std::pair<qint64, U> parts;
    };
    // Seconds are rounded first, then the largest unit that divides them evenly is taken. 5400 is
    // one and a half hours, so it stays 90 minutes; 59.5 rounds to 60 and becomes 1 minute; 0
    // divides by everything and becomes 0 days.
    for (const Split &s : QList<Split>{{5400, {90, U::minutes}}, {86400, {1, U::days}}, {90, {90, U::seconds}},
                                       {0, {0, U::days}}, {7200, {2, U::hours}}, {89.5, {90, U::seconds}},
                                       {59.5, {1, U::minutes}}, {172800, {2, U::days}}}) {
        SCOPED_TRACE(s.seconds);
        EXPECT_EQ(MonitorDraft::split(s.seconds), s.parts);
    }
}

TEST(MonitorDraft, TheFirstProblemIsReported)
{
    MonitorDraft good;
    good.name = u"Orders"_s;
    good.sql = u"select 1"_s;
    EXPECT_EQ(good.problem(), std::nullopt);

    // Both the name and the query are blank here, which shows that the title is reported first.
    MonitorDraft unnamed = good;
    unnamed.name = u" \t"_s;
    unnamed.sql = u""_s;
    EXPECT_EQ(unnamed.problem(), u"Give the monitor a title."_s);

    MonitorDraft empty = good;
    // The Unicode paragraph separator counts as blank, like the space and line feed before it.
    empty.sql = u"\n \u2029"_s;
    EXPECT_EQ(empty.problem(), u"Write the SQL to run."_s);

    MonitorDraft noDays = good;
    noDays.schedule.limited = true;
    noDays.schedule.days = {};
    EXPECT_EQ(noDays.problem(), u"Pick at least one day."_s);

    // Ten seconds is refused by the schedule itself, and the draft passes that error's message on
    // unchanged.
    MonitorDraft tooOften = good;
    tooOften.every = 10;
    tooOften.unit = MonitorDraft::IntervalUnit::seconds;
    const auto schedule = tooOften.parsedSchedule();
    ASSERT_TRUE(std::holds_alternative<ScheduleError>(schedule));
    EXPECT_EQ(tooOften.problem(), std::get<ScheduleError>(schedule).message());

    // The refused statement is named in capitals although it was typed in lower case.
    MonitorDraft writes = good;
    writes.kind = u"postgres.custom-sql"_s;
    writes.sql = u"delete from orders"_s;
    EXPECT_EQ(writes.problem(), WatchFileError::notReadOnly(u"DELETE"_s).message());

    MonitorDraft commented = good;
    commented.sql = u"-- the late ones\nselect 1"_s;
    EXPECT_EQ(commented.problem(),
              u"Start the SQL with the query itself: comment lines above it are read as settings."_s);
}

TEST(MonitorDraft, KindDraftsTakeTheKindsDefaults)
{
    MonitorKind kind = testKind(u"shop"_s, u"orders"_s);
    kind.defaultAlert = AlertRule::rowCount(AlertRule::Comparison::greater, 0);
    kind.defaultInterval = 3600;
    // With no alert argument the kind's own rule is used, and its 3600 seconds are split into 1
    // hour.
    const MonitorDraft draft = MonitorDraft::fromKind(kind, u"Stuck"_s, u"status:stuck"_s);
    EXPECT_EQ(draft.kind, u"shop.orders"_s);
    EXPECT_EQ(draft.alert, kind.defaultAlert);
    EXPECT_EQ(draft.every, 1);
    EXPECT_EQ(draft.unit, MonitorDraft::IntervalUnit::hours);
    EXPECT_EQ(draft.sound, u"Glass"_s);
    // Nothing was read from a file, so there is no earlier body to reproduce.
    EXPECT_EQ(draft.originalBody, std::nullopt);

    kind.defaultInterval.reset();
    // The kind still has its count rule, but the alert passed in wins. Without a default interval
    // the draft falls back to 15 minutes.
    const MonitorDraft plain = MonitorDraft::fromKind(kind, u"New"_s, u"x"_s, AlertRule::newRows());
    EXPECT_EQ(plain.alert, AlertRule::newRows());
    EXPECT_EQ(plain.every, 15);
    EXPECT_EQ(plain.unit, MonitorDraft::IntervalUnit::minutes);
}

TEST(MonitorDraft, NewFileNamesAreFreeAndReadable)
{
    struct Case {
        QString name;
        QSet<QString> existing;
        QString file;
    };
    // Runs of other characters become one hyphen, and none is left at the ends. A name with
    // nothing usable becomes `monitor`. Taken names are compared without regard to case, so
    // Late-Orders-2.sql pushes the result on to 3. The cap is 120 UTF-8 bytes before the
    // extension: forty characters of three bytes fit exactly, while 119 letters plus a four-byte
    // character would make 123, so that character is dropped whole.
    const QList<Case> cases{
        {u"Late orders (EU)!"_s, {}, u"late-orders-eu.sql"_s},
        {u""_s, {}, u"monitor.sql"_s},
        {u"?!--"_s, {u"monitor.sql"_s}, u"monitor-2.sql"_s},
        {u"Late orders"_s, {u"late-orders.sql"_s, u"Late-Orders-2.sql"_s}, u"late-orders-3.sql"_s},
        {u"Größe über 東京 e\u0301"_s, {}, u"größe-über-東京-e\u0301.sql"_s},
        {u"a\U0001F600b"_s, {}, u"a-b.sql"_s},
        // Capped by the bytes of the name, not its UTF-16 units: 140 CJK
        // characters are 420 bytes, past what a file system takes.
        {QString(140, QChar(0x6771)), {}, QString(40, QChar(0x6771)) + u".sql"_s},
        // A character outside the basic plane is never split in two.
        {QString(119, u'a') + u"\U0001D400"_s, {}, QString(119, u'a') + u".sql"_s},
        {QString(130, u'a'), {}, QString(120, u'a') + u".sql"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(MonitorDraft::fileName(c.name, c.existing), c.file);
    }
}

} // namespace
