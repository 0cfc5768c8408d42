/*
 * Checks how the text of a watch file becomes either a definition or an error, and how one header
 * setting is rewritten inside the text. The helpers parse under a fixed file name and zone;
 * definition() and errorMessage() then unwrap the two possible results. The tests go from whole
 * files through single header values to the small readers, the fingerprint and setting(). Together
 * they separate three outcomes for a bad value: an error that refuses the file, a warning with a
 * fallback, and a silent default.
 */
#include "Watch/WatchFileParser.h"

#include <QtCore/QTimeZone>

#include "WatchTestPrinting.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the machine's zone, so the expected display zone is the same wherever the tests
// run.
const QTimeZone systemZone("Europe/Berlin");

// The default file name matters to the results: the id is the full name, and a file with no name
// setting is called "orders" after it.
WatchFileResult parse(const QString &text, const QString &fileName = QStringLiteral("orders.sql"))
{
    return WatchFileParser::parse(fileName, text, systemZone);
}

// Reports an unexpected error without ending the test, and returns an empty definition so that
// std::get is not reached with the wrong alternative. The checks that follow in the caller still
// run, and may fail as a consequence.
WatchDefinition definition(const QString &text)
{
    const WatchFileResult result = parse(text);
    if (const WatchFileError *error = std::get_if<WatchFileError>(&result)) {
        ADD_FAILURE() << "unexpected error: " << error->message().toStdString() << "\n" << text.toStdString();
        return {};
    }
    return std::get<WatchDefinition>(result);
}

// Gives a fixed text for a valid file, so one comparison can check both for an error and for its
// absence.
QString errorMessage(const QString &text)
{
    const WatchFileResult result = parse(text);
    if (const WatchFileError *error = std::get_if<WatchFileError>(&result))
        return error->message();
    return QStringLiteral("(valid)");
}

// The lines must end with their own line break; otherwise the query would become part of the last
// header line.
QString header(const char *lines)
{
    return QString::fromUtf8(lines) + QStringLiteral("select 1\n");
}

} // namespace

TEST(WatchFileParser, ReadsATypicalFile)
{
    const QString text = QStringLiteral(
        "-- name: Failed orders\n"
        "-- connector: prod\n"
        "-- every: 15m\n"
        "-- alert: count > 0\n"
        "-- key: ORDER_ID\n"
        "-- Call the on-call person first.\n"
        "\n"
        "select order_id, status from orders where status = 'failed'\n"
        "-- a comment inside the query\n");
    const WatchDefinition d = definition(text);
    // The id keeps the file's extension, while the name comes from the header here.
    EXPECT_EQ(d.id, QStringLiteral("orders.sql"));
    EXPECT_EQ(d.name, QStringLiteral("Failed orders"));
    EXPECT_EQ(d.connection, QStringLiteral("prod"));
    EXPECT_EQ(d.schedule, Schedule::every(900));
    EXPECT_EQ(d.interval, 900);
    EXPECT_EQ(d.alert, AlertRule::rowCount(AlertRule::Comparison::greater, 0));
    EXPECT_EQ(d.keyColumns, QStringList{QStringLiteral("ORDER_ID")});
    // A comment without a colon is no setting. It is kept whole, dashes included, and raises no
    // warning.
    EXPECT_EQ(d.headerExtras, QStringList{QStringLiteral("-- Call the on-call person first.")});
    // The statement is the entire file, header included, while the body starts at the first line
    // that is neither blank nor a comment. Comments after that point belong to the query.
    EXPECT_EQ(d.statement, text);
    EXPECT_EQ(d.body, QStringLiteral("select order_id, status from orders where status = 'failed'\n"
                                     "-- a comment inside the query\n"));
    EXPECT_EQ(d.kind, QStringLiteral("snowflake.custom-sql"));
    EXPECT_EQ(d.sound, QStringLiteral("Glass"));
    // Without a timezone setting the display zone falls back to the zone passed to the parser, but
    // the query zone stays absent.
    EXPECT_EQ(d.displayTimeZone, systemZone);
    EXPECT_EQ(d.queryTimeZone, std::nullopt);
    EXPECT_TRUE(d.warnings.isEmpty());
    // The fingerprint is a SHA-256 in hex: 32 bytes at two digits each.
    EXPECT_EQ(d.fingerprint.size(), 64);
}

TEST(WatchFileParser, FileWithoutHeaderTakesTheDefaults)
{
    const WatchDefinition d = definition(QStringLiteral("select * from t"));
    EXPECT_EQ(d.name, QStringLiteral("orders"));
    EXPECT_EQ(d.kind, QStringLiteral("snowflake.custom-sql"));
    EXPECT_EQ(d.sound, QStringLiteral("Glass"));
    EXPECT_EQ(d.interval, 900);
    EXPECT_EQ(d.alert, AlertRule::newRows());
    EXPECT_FALSE(d.isPaused);
    EXPECT_TRUE(d.warnings.isEmpty());
    EXPECT_TRUE(d.headerExtras.isEmpty());
    // Absent means no restriction on agents, as opposed to a list that names some.
    EXPECT_EQ(d.agents, std::nullopt);
    EXPECT_EQ(definition(QStringLiteral("select 1")).name, QStringLiteral("orders"));
    // Just the last extension is cut, whatever its case, so the inner dot of a.b.SQL survives.
    EXPECT_EQ(std::get<WatchDefinition>(parse(QStringLiteral("select 1"), QStringLiteral("a.b.SQL"))).name,
              QStringLiteral("a.b"));
}

TEST(WatchFileParser, TimeZonesAreTheSystemDatabasesIANANames)
{
    // Names the zone database holds besides its canonical list.
    for (const char *name : {"Etc/UTC", "GMT", "US/Eastern", "Asia/Calcutta", "Europe/Kiev", "Etc/GMT-3",
                             "America/Toronto"}) {
        // The temporary string lives until the end of this statement, and header() copies its
        // characters before then.
        const WatchDefinition d = definition(header((std::string("-- timezone: ") + name + "\n").c_str()));
        // The name is kept as the file spells it: an alias such as US/Eastern is not replaced by
        // its canonical name.
        EXPECT_EQ(d.queryTimeZone, QString::fromLatin1(name));
        EXPECT_TRUE(d.displayTimeZone.isValid()) << name;
    }
    // Etc/GMT-3 is three hours east of UTC, as the database writes it.
    EXPECT_EQ(definition(header("-- timezone: Etc/GMT-3\n")).displayTimeZone.offsetFromUtc(QDateTime::currentDateTimeUtc()),
              3 * 3600);
    // Offsets, paths and the database's other files are not zone names.
    for (const char *name : {"UTC+05:30", "UTC+5", "+05:30", "../zoneinfo/UTC", "/usr/share/zoneinfo/UTC", "zone.tab",
                             "Mars/Olympus", "America/", "America//Toronto"})
        EXPECT_EQ(errorMessage(QStringLiteral("-- timezone: %1\nselect 1").arg(QString::fromLatin1(name))),
                  QStringLiteral("Invalid timezone \"%1\": not an IANA time zone such as America/Toronto")
                      .arg(QString::fromLatin1(name)))
            << name;
}

// A file yields a single error, so where two lines are wrong the order of the checks decides which
// one is shown. That order is fixed and does not follow the order of the lines.
TEST(WatchFileParser, FirstErrorWins)
{
    // Blank lines and bare dashes count as header, so a file made of them has no SQL. An interval
    // needs a unit ("5" fails) and must reach the minimum ("10s" is well formed but too short).
    // The alert needs spaces around its operator and takes no negative number. An unclosed block
    // comment swallows the rest of the text, which leaves no first word to name.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"", "The file has no SQL after its header."},
        {"-- name: x\n\n   \n--\n\t-- every: 5m\n", "The file has no SQL after its header."},
        {"-- every: 5\nselect 1", "Invalid every \"5\": use a number followed by s, m or h, e.g. 5m"},
        {"-- every: 10s\nselect 1", "Invalid every \"10s\": the minimum is 30s"},
        {"-- alert: count>0\nselect 1",
         "Invalid alert \"count>0\": use new-rows, or count followed by >, >=, <, <=, = or != and a number, e.g. count > 0"},
        {"-- alert: count > -1\nselect 1",
         "Invalid alert \"count > -1\": use new-rows, or count followed by >, >=, <, <=, = or != and a number, e.g. count > 0"},
        {"-- paused: maybe\nselect 1", "Invalid paused \"maybe\": use yes or no"},
        {"-- paused:\nselect 1", "Invalid paused \"\": use yes or no"},
        {"-- timezone: Mars/Olympus\nselect 1",
         "Invalid timezone \"Mars/Olympus\": not an IANA time zone such as America/Toronto"},
        {"-- key: , ,\nselect 1", "Invalid key \", ,\": name at least one column"},
        {"-- key:\nselect 1", "Invalid key \"\": name at least one column"},
        // paused is read before alert.
        {"-- alert: often\n-- paused: perhaps\nselect 1", "Invalid paused \"perhaps\": use yes or no"},
        // The read-only rule comes before the schedule.
        {"-- every: 5\nupdate t set x = 1", "Watches only run SELECT, WITH or SHOW; this one starts with UPDATE."},
        {"delete from t", "Watches only run SELECT, WITH or SHOW; this one starts with DELETE."},
        {"1", "Watches only run SELECT, WITH or SHOW; this one starts with nothing readable."},
        {"-- kind: postgres.custom-sql\ninsert into t values (1)",
         "Watches only run SELECT, WITH or SHOW; this one starts with INSERT."},
        {"-- kind: mysql.custom-sql\n/* open comment", "Watches only run SELECT, WITH or SHOW; this one starts with nothing readable."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorMessage(QString::fromUtf8(c.text)), QString::fromUtf8(c.message)) << c.text;
}

TEST(WatchFileParser, ReadOnlyRuleSkipsCommentsAndAppliesOnlyToSQLKinds)
{
    // Comments, line breaks and opening brackets may stand before the first word. The last two
    // kinds are not SQL, so their bodies are accepted whatever they start with.
    const char *valid[] = {
        "/* why */ (select 1)",
        "/* a\r\n b */\r\n-- note\r\nSELECT 1\r\n",
        "with x as (select 1) select * from x",
        "show tables",
        "-- kind: databricks.job-runs\nanything at all",
        "-- kind: github.pull-requests\nrepo:me/x",
    };
    for (const char *text : valid)
        EXPECT_EQ(errorMessage(QString::fromUtf8(text)), QStringLiteral("(valid)")) << text;
    // Skips the spaces, both brackets, a line comment that ends at the U+2028 separator, and a
    // block comment, then returns the word in capitals, accented letters included.
    EXPECT_EQ(WatchFileParser::firstKeyword(u"  (( -- x\u2028/* y */ séLect 1"), QStringLiteral("SÉLECT"));
}

// The space after the dashes is optional, and indentation and the case of the key do not matter. A
// key is a single word: "key 2" and "two words" contain a space, so those lines are plain comments
// and give no warning.
TEST(WatchFileParser, HeaderLines)
{
    const WatchDefinition d = definition(header("--every: 5m\n"
                                                "-- : x\n"
                                                "-- key 2: x\n"
                                                "-- two words: x\n"
                                                "-- Note: call the on-call person\n"
                                                "  -- EVERY: 10m  \n"
                                                "-- größe: 3\n"));
    // The second "every" wins although it is indented and in capitals: 10 minutes, not 5.
    EXPECT_EQ(d.interval, 600);
    // Lines with an unknown key are kept here as well as warned about, so a note that happens to
    // contain a colon is not lost.
    EXPECT_EQ(d.headerExtras,
              (QStringList{QStringLiteral("-- : x"), QStringLiteral("-- key 2: x"), QStringLiteral("-- two words: x"),
                           QStringLiteral("-- Note: call the on-call person"), QStringLiteral("-- größe: 3")}));
    // Warnings follow the order of the lines and show the key in lower case.
    EXPECT_EQ(d.warnings,
              (QStringList{QStringLiteral("Unknown header key \"note\" is ignored."),
                           QStringLiteral("Header key \"every\" appears twice; the last one wins."),
                           QStringLiteral("Unknown header key \"größe\" is ignored.")}));

    // One dash is the first query line (which a SQL monitor then refuses).
    const WatchDefinition dash = definition(QStringLiteral("-- kind: databricks.job-runs\n- every: 5m\nselect 1"));
    // The kind is not an SQL one, so the read-only rule lets the odd first line through and the
    // body can be inspected. The interval is still the default, since that line was not read as a
    // setting.
    EXPECT_EQ(dash.body, QStringLiteral("- every: 5m\nselect 1"));
    EXPECT_EQ(dash.interval, 900);
    EXPECT_EQ(errorMessage(QStringLiteral("- every: 5m\nselect 1")),
              QStringLiteral("Watches only run SELECT, WITH or SHOW; this one starts with nothing readable."));

    // The two spellings are the same key, so the second value replaces the first and one warning
    // is given.
    const WatchDefinition paused = definition(header("-- Paused: yes\n-- paused: no\n"));
    EXPECT_FALSE(paused.isPaused);
    EXPECT_EQ(paused.warnings, QStringList{QStringLiteral("Header key \"paused\" appears twice; the last one wins.")});

    const WatchDefinition names = definition(header("-- name: A\n-- name: B\n"));
    EXPECT_EQ(names.name, QStringLiteral("B"));
    EXPECT_EQ(names.warnings.size(), 1);

    // The line is split at its first colon, so the time keeps its own. The key comes back in lower
    // case.
    EXPECT_EQ(WatchFileParser::headerEntry(u"-- Time: 09:00"),
              (WatchFileParser::HeaderEntry{QStringLiteral("time"), QStringLiteral("09:00")}));
    // A key with nothing after the colon is still an entry with an empty value, while a line
    // without a colon is no entry at all.
    EXPECT_EQ(WatchFileParser::headerEntry(u"-- snake_case:"),
              (WatchFileParser::HeaderEntry{QStringLiteral("snake_case"), QString()}));
    EXPECT_EQ(WatchFileParser::headerEntry(u"-- no colon"), std::nullopt);
}

TEST(WatchFileParser, AllSevenLineBreaksEndHeaderLines)
{
    // Besides the usual line feed, CRLF and carriage return, these are the vertical tab, form
    // feed, next line, line separator and paragraph separator.
    const QString breaks[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                              QStringLiteral("\u000B"), QStringLiteral("\u000C"), QStringLiteral("\u0085"),
                              QStringLiteral("\u2028"), QStringLiteral("\u2029")};
    for (const QString &br : breaks) {
        const QString text = QStringLiteral("-- name: N") + br + QStringLiteral("-- every: 1m") + br
            + QStringLiteral("select 1") + br;
        const WatchDefinition d = definition(text);
        // The break is shown as a number on failure because it would be invisible as text. CRLF
        // and a lone carriage return both show 13.
        EXPECT_EQ(d.name, QStringLiteral("N")) << int(br[0].unicode());
        EXPECT_EQ(d.interval, 60) << int(br[0].unicode());
        // The break after the query is neither trimmed nor converted.
        EXPECT_EQ(d.body, QStringLiteral("select 1") + br);
    }
    // Spaces of any kind and tabs are trimmed; a no-break space is a space.
    EXPECT_EQ(definition(QStringLiteral("\t-- name:\u00A0Tabbed\u3000\nselect 1")).name, QStringLiteral("Tabbed"));
}

TEST(WatchFileParser, Values)
{
    // Sets nearly all settings in one file, some of them empty or in unusual spelling, and expects
    // no warning at all.
    const WatchDefinition d = definition(header("-- kind: postgres.custom-sql\n"
                                                "-- connector:\n"
                                                "-- connection: b\n"
                                                "-- warehouse: WH\n"
                                                "-- role:\n"
                                                "-- database: shop\n"
                                                "-- schema: public\n"
                                                "-- timezone: America/Toronto\n"
                                                "-- title: Order {ORDER_ID}\n"
                                                "-- sound: Ping\n"
                                                "-- icon: cart.fill\n"
                                                "-- folder: ~/code/web/\n"
                                                "-- agents: Codex, claude\n"
                                                "-- key: order_id, , Region\n"
                                                "-- alert: COUNT == 3\n"
                                                "-- paused: TRUE\n"));
    EXPECT_EQ(d.kind, QStringLiteral("postgres.custom-sql"));
    // An empty connector counts as missing, so connection is used in its place. When both have a
    // value, connector wins, as checked further down.
    EXPECT_EQ(d.connection, QStringLiteral("b"));
    EXPECT_EQ(d.warehouse, QStringLiteral("WH"));
    EXPECT_EQ(d.role, std::nullopt);
    EXPECT_EQ(d.database, QStringLiteral("shop"));
    EXPECT_EQ(d.schema, QStringLiteral("public"));
    // One setting fills both zones: the query zone keeps the name, and the display zone is built
    // from it.
    EXPECT_EQ(d.queryTimeZone, QStringLiteral("America/Toronto"));
    EXPECT_EQ(d.displayTimeZone, QTimeZone("America/Toronto"));
    // The placeholder in braces is stored as written and not filled in at this stage.
    EXPECT_EQ(d.title, QStringLiteral("Order {ORDER_ID}"));
    EXPECT_EQ(d.sound, QStringLiteral("Ping"));
    EXPECT_EQ(d.icon, QStringLiteral("cart.fill"));
    // The path is stored unchanged, with its tilde and closing slash.
    EXPECT_EQ(d.agentFolder, QStringLiteral("~/code/web/"));
    EXPECT_EQ(d.agents, (QList<AgentKind>{AgentKind::codex, AgentKind::claude}));
    // Column names are put in capitals, and the empty entry between the two commas is dropped.
    EXPECT_EQ(d.keyColumns, (QStringList{QStringLiteral("ORDER_ID"), QStringLiteral("REGION")}));
    // The word may be in capitals and == is read as a single equals sign. The header value is
    // written back in one standard form, "count = 3".
    EXPECT_EQ(d.alert, AlertRule::rowCount(AlertRule::Comparison::equal, 3));
    EXPECT_EQ(d.alert.headerValue(), QStringLiteral("count = 3"));
    EXPECT_TRUE(d.isPaused);
    EXPECT_TRUE(d.warnings.isEmpty());

    EXPECT_EQ(definition(header("-- connector: a\n-- connection: b\n")).connection, QStringLiteral("a"));
    // The word none, in any case, removes the sound, whereas a file without the setting gets
    // Glass.
    EXPECT_EQ(definition(header("-- sound: NONE\n")).sound, std::nullopt);
    EXPECT_EQ(definition(header("-- sound:\n")).sound, QString());
    // For kind, name and timezone an empty value means the same as leaving the line out. For
    // paused and key it is an error.
    EXPECT_EQ(definition(header("-- kind:\n")).kind, QStringLiteral("snowflake.custom-sql"));
    EXPECT_EQ(definition(header("-- name:\n")).name, QStringLiteral("orders"));
    EXPECT_EQ(definition(header("-- timezone:\n")).queryTimeZone, std::nullopt);
    EXPECT_EQ(definition(header("-- EVERY: 5m\n")).interval, 300);
    // A one-off monitor has no gap: its interval falls back on "every".
    EXPECT_EQ(definition(header("-- once: 2026-10-01 09:00\n-- every: 2m\n")).interval, 120);
    // An unreadable "every" does not refuse the file when "once" sets the schedule; the interval
    // just becomes the default of 900.
    EXPECT_EQ(definition(header("-- once: 2026-10-01 09:00\n-- every: soon\n")).interval, 900);
    // Runs at 9:00 and 17:00 are 8 hours apart, which is 28800 seconds; the 16 hours overnight are
    // not used.
    EXPECT_EQ(definition(header("-- at: 0 9,17 * * *\n")).interval, 28800);
}

// A bad icon, folder or agent list costs nothing but that setting: the file stays valid, the value
// is dropped and a warning says what happens instead.
TEST(WatchFileParser, WarnedValuesFallBack)
{
    // An agent list is refused as a whole when it repeats a name or has more than three; it is not
    // cut down to a valid part. The last case is a valid setting that has no effect, because
    // "active" limits "every" and the schedule comes from "at".
    struct Case {
        const char *line;
        const char *warning;
    } cases[] = {
        {"-- icon: Cart", "Icon \"Cart\" is not an SF Symbol name; the ring shows Snowflake's mark."},
        {"-- icon: cart..fill", "Icon \"cart..fill\" is not an SF Symbol name; the ring shows Snowflake's mark."},
        {"-- folder: code/web",
         "Folder \"code/web\" is not a project folder's full path, such as ~/code/web; its agents work in Quenlark's own folder."},
        {"-- folder: ~/", "Folder \"~/\" is not a project folder's full path, such as ~/code/web; its agents work in Quenlark's own folder."},
        {"-- agents: claude, claude",
         "Agents \"claude, claude\" should name one to 3 of claude, codex, cortex, cursor, vibe, each once; every agent is offered."},
        {"-- agents: claude,codex,cortex,vibe",
         "Agents \"claude,codex,cortex,vibe\" should name one to 3 of claude, codex, cortex, cursor, vibe, each once; every agent is offered."},
        {"-- active: weekdays\n-- at: 0 9 * * *",
         "Header key \"active\" only limits \"every\"; it is ignored with at."},
    };
    for (const Case &c : cases) {
        const WatchDefinition d = definition(QString::fromUtf8(c.line) + QStringLiteral("\nselect 1"));
        // Comparing with a list of one also proves that no second warning was added.
        EXPECT_EQ(d.warnings, QStringList{QString::fromUtf8(c.warning)}) << c.line;
        EXPECT_EQ(d.icon, std::nullopt);
        EXPECT_EQ(d.agentFolder, std::nullopt);
        EXPECT_EQ(d.agents, std::nullopt);
    }
}

TEST(WatchFileParser, SmallReaders)
{
    // The number may have a decimal point, even a leading one, so .5m is 30 seconds and 1.5h is
    // 5400. The unit may be a capital and stand apart. A missing unit, zero, a minus sign, a
    // decimal comma and days are refused, and so is 1e400h, which is beyond the range of a double.
    struct Interval {
        const char *text;
        std::optional<double> seconds;
    } intervals[] = {{"1.5h", 5400},         {"15 M", 900},          {"90s", 90},           {" 2m\t", 120},
                     {"15", std::nullopt},   {"m", std::nullopt},    {"-5m", std::nullopt}, {"0s", std::nullopt},
                     {"5d", std::nullopt},   {"1,5h", std::nullopt}, {"", std::nullopt},    {"nanm", std::nullopt},
                     {"1e400h", std::nullopt}, {".5m", 30}};
    for (const Interval &c : intervals)
        EXPECT_EQ(WatchFileParser::parseInterval(QString::fromLatin1(c.text)), c.seconds) << c.text;

    EXPECT_TRUE(WatchFileParser::isProjectFolder(u"~/code/web"));
    EXPECT_TRUE(WatchFileParser::isProjectFolder(u"/Users/me/web/"));
    // The root and the home folder themselves are refused; the path must name something below
    // them.
    EXPECT_FALSE(WatchFileParser::isProjectFolder(u"/"));
    EXPECT_FALSE(WatchFileParser::isProjectFolder(u"~/"));
    EXPECT_FALSE(WatchFileParser::isProjectFolder(u"code/web"));
    // The tilde must be followed by a slash.
    EXPECT_FALSE(WatchFileParser::isProjectFolder(u"~code"));

    EXPECT_TRUE(WatchFileParser::isSymbolName(u"cart.fill"));
    // A part of the name may start with a digit. Parts are joined by single dots, so a dot at the
    // end is refused.
    EXPECT_TRUE(WatchFileParser::isSymbolName(u"0.circle"));
    EXPECT_FALSE(WatchFileParser::isSymbolName(u""));
    EXPECT_FALSE(WatchFileParser::isSymbolName(u"cart."));
    EXPECT_FALSE(WatchFileParser::isSymbolName(u"cart-fill"));

    // This is the well-known SHA-256 result for "abc", so the hash is checked apart from the
    // fingerprint that uses it.
    EXPECT_EQ(WatchFileParser::sha256Hex(QByteArray("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// The fingerprint tells whether two files ask the same question of the same source. It hashes the
// body and the settings that affect the answer, joined by the U+001F separator so that
// neighbouring fields cannot run together.
TEST(WatchFileParser, Fingerprint)
{
    const QString base = QStringLiteral("select id from t\n");
    const WatchDefinition plain = definition(base);
    // Six separators follow the body: one before the key columns and one before each of five
    // further fields, all empty here. The default alert and kind add nothing, not even a
    // separator.
    const QString expected = WatchFileParser::sha256Hex(
        (base + QStringLiteral("\u001F\u001F\u001F\u001F\u001F\u001F")).toUtf8());
    EXPECT_EQ(plain.fingerprint, expected);

    // Name, schedule, pause, sound, warehouse and comments do not count.
    const char *same[] = {"-- name: Other\n", "-- every: 1h\n", "-- a comment\n", "-- paused: yes\n",
                          "-- sound: Ping\n", "-- warehouse: BIG\n", "-- alert: new-rows\n",
                          "-- kind: snowflake.custom-sql\n"};
    for (const char *line : same)
        EXPECT_EQ(definition(QString::fromUtf8(line) + base).fingerprint, plain.fingerprint) << line;

    // Each line is tried alone, so a setting that dropped out of the hash would show up by name.
    const char *different[] = {"-- alert: count > 0\n", "-- key: id\n", "-- connector: prod\n", "-- role: r\n",
                               "-- database: d\n", "-- schema: s\n", "-- timezone: UTC\n",
                               "-- kind: postgres.custom-sql\n"};
    for (const char *line : different)
        EXPECT_NE(definition(QString::fromUtf8(line) + base).fingerprint, plain.fingerprint) << line;

    const WatchDefinition full = definition(QStringLiteral("-- alert: count >= 5\n-- kind: postgres.custom-sql\n-- key: a,b\n") + base);
    // The key columns enter in their normalised form, so "a,b" becomes "A,B". Then come the five
    // empty fields, and the alert and the kind close the text because neither is the default here.
    EXPECT_EQ(full.fingerprint,
              WatchFileParser::sha256Hex((base + QStringLiteral("\u001FA,B\u001F\u001F\u001F\u001F\u001F\u001F"
                                                                "count >= 5\u001Fpostgres.custom-sql"))
                                             .toUtf8()));
}

// setting() works on the text, not on a parsed definition, so comments, blank lines and the query
// stay as the user wrote them. A value replaces or adds the line; no value removes it.
TEST(WatchFileParser, SettingRewritesOneKey)
{
    using WatchFileParser::setting;
    const QString yes = QStringLiteral("yes");
    // A new setting goes below the last existing one and above the blank line that divides the
    // header from the query.
    EXPECT_EQ(setting(QStringLiteral("paused"), yes, QStringLiteral("-- name: A\n-- every: 5m\n\nselect 1\n")),
              QStringLiteral("-- name: A\n-- every: 5m\n-- paused: yes\n\nselect 1\n"));
    // Removal takes out all copies of the key in the header, in any case. The same line after the
    // query has begun is part of the SQL and stays.
    EXPECT_EQ(setting(QStringLiteral("paused"), std::nullopt,
                      QStringLiteral("-- paused: yes\n-- name: A\n-- Paused: no\n-- x\nselect 1\n-- paused: yes\n")),
              QStringLiteral("-- name: A\n-- x\nselect 1\n-- paused: yes\n"));
    // No header: the line and a line feed before the query.
    EXPECT_EQ(setting(QStringLiteral("paused"), yes, QStringLiteral("select 1")),
              QStringLiteral("-- paused: yes\nselect 1"));
    // No settings, only comments: at the very beginning.
    EXPECT_EQ(setting(QStringLiteral("paused"), yes, QStringLiteral("-- hello\nselect 1")),
              QStringLiteral("-- paused: yes\n-- hello\nselect 1"));
    // A replaced setting keeps its place among the user's lines; a repeated
    // key is written once, where it first stood.
    EXPECT_EQ(setting(QStringLiteral("every"), QStringLiteral("1h"),
                      QStringLiteral("-- every: 5m\n-- name: A\n-- note: x\n-- comment\nselect 1")),
              QStringLiteral("-- every: 1h\n-- name: A\n-- note: x\n-- comment\nselect 1"));
    // The first copy takes the new value in its place and the second disappears with its line
    // break.
    EXPECT_EQ(setting(QStringLiteral("name"), QStringLiteral("B"),
                      QStringLiteral("-- kind: postgres.custom-sql\n-- name: A\n-- every: 5m\n-- name: C\n\nselect 1")),
              QStringLiteral("-- kind: postgres.custom-sql\n-- name: B\n-- every: 5m\n\nselect 1"));
    // The first line is replaced where it is, not moved to the end of the settings.
    EXPECT_EQ(setting(QStringLiteral("name"), QStringLiteral("B"),
                      QStringLiteral("-- name: A\n-- kind: postgres.custom-sql\n\nselect 1")),
              QStringLiteral("-- name: B\n-- kind: postgres.custom-sql\n\nselect 1"));
    // No query: the whole text is header.
    EXPECT_EQ(setting(QStringLiteral("paused"), yes, QStringLiteral("-- name: A")),
              QStringLiteral("-- name: A\n-- paused: yes"));
    // The removed line is the last and has no break of its own, so the break before it goes too.
    EXPECT_EQ(setting(QStringLiteral("paused"), std::nullopt, QStringLiteral("-- name: A\n-- paused: yes")),
              QStringLiteral("-- name: A"));
}

// Pausing and resuming keeps every byte outside the changed line, whatever
// the file's line ends.
TEST(WatchFileParser, SettingKeepsTheLineEndingStyle)
{
    // The three styles are tried with the same content, so an inserted line must take its break
    // from the text around it.
    for (const QString &br : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        // "-- a note" has no colon and so is no setting, which puts the new line above it,
        // directly below "every".
        const QString original = QStringLiteral("-- name: A") + br + QStringLiteral("-- every: 5m") + br
            + QStringLiteral("-- a note") + br + br + QStringLiteral("select 1") + br + QStringLiteral("-- tail")
            + br;
        const QString paused = WatchFileParser::setting(QStringLiteral("paused"), QStringLiteral("yes"), original);
        EXPECT_EQ(paused, QStringLiteral("-- name: A") + br + QStringLiteral("-- every: 5m") + br
                              + QStringLiteral("-- paused: yes") + br + QStringLiteral("-- a note") + br + br
                              + QStringLiteral("select 1") + br + QStringLiteral("-- tail") + br);
        // Parsing the result shows that the inserted line is also read back as a setting under
        // this line ending.
        EXPECT_TRUE(definition(paused).isPaused);
        // Pausing and then resuming must give back the original text exactly, so repeated use does
        // not slowly change the user's file.
        EXPECT_EQ(WatchFileParser::setting(QStringLiteral("paused"), std::nullopt, paused), original);

        // A paused line first in a CR-only file takes only itself away.
        const QString first = QStringLiteral("-- paused: yes") + br + QStringLiteral("-- name: B") + br
            + QStringLiteral("select 1") + br;
        EXPECT_EQ(WatchFileParser::setting(QStringLiteral("paused"), std::nullopt, first),
                  QStringLiteral("-- name: B") + br + QStringLiteral("select 1") + br);
    }
}
