/*
 * These tests pin how CheckRecord turns one check into a sorted-key JSON line and back, and how
 * CheckLog appends those lines to one .jsonl file per UTC day. Value tests build records in
 * memory. File tests go through CheckLogFiles, whose helpers plant day files in a temporary
 * folder, drive append, records, earliest and takeDropped with explicit times, then read bytes and
 * modes back from disk. Passing the time in lets a test cross midnight or a pruning window without
 * waiting. A record is filed by when its check started; the second argument of append says what
 * time it is now.
 */
#include "Watch/CheckLog.h"

#include "Support/URLError.h"
#include "Transports/HTTP.h"
#include "Connectors/WatchDefinition.h"
#include "Watch/WatchRunner.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

using CheckOutcome = CheckRecord::Outcome;
using Category = CheckRecord::ErrorCategory;

namespace {

// Builds a UTC time from text without a zone suffix, with or without milliseconds.
QDateTime utc(const char *iso)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    // Text without a zone parses as local time. setTimeSpec relabels it and keeps the digits,
    // where a conversion would shift the hour by the machine's own offset.
    t.setTimeSpec(Qt::UTC);
    return t;
}

// A plain successful check: two rows match unless the caller says otherwise, none entered, and
// 0.25 s shows up as "ms":250 in the written line.
CheckRecord quiet(const QString &watch, const QDateTime &start, qint64 matching = 2)
{
    return CheckRecord(watch, QStringLiteral("snowflake"), QStringLiteral("snowflake.custom-sql"), std::nullopt,
                       start, 0.25, CheckOutcome::quiet, matching, 0, std::nullopt);
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty, so comparing it with expected content fails
    // without a separate existence check.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT_TRUE needs a function returning void and leaves just this helper. The calling test
    // carries on after a failed open, although it is marked as failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

mode_t modeOf(const QString &path)
{
    // Zeroed first, so a path that cannot be read by stat gives mode 0, which matches none of the
    // modes expected below.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Drops the file type bits, so a regular file with private permissions compares equal to plain
    // 0600.
    return st.st_mode & 07777;
}

// GoogleTest builds a new fixture for each test, so no two tests share a folder, and QTemporaryDir
// removes it afterwards.
class CheckLogFiles : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // Two levels below the temporary folder, neither of which exists yet. A test that plants files
    // must call mkpath first; one that does not leaves the creation to append.
    QString folder() const { return temp.path() + QStringLiteral("/state/checks"); }
    QString day(const char *name) const { return folder() + u'/' + QString::fromLatin1(name) + QStringLiteral(".jsonl"); }
};

} // namespace

TEST(CheckRecordValues, NormalisesStartAndDuration)
{
    struct Case {
        double seconds;
        double stored;
        const char *ms;
    };
    // Durations are clamped at zero and rounded to whole milliseconds: 1.2346 s is 1234.6 ms and
    // becomes 1235, while half a millisecond rounds up to 1.
    const Case cases[] = {
        {-2, 0, "0"}, {1.2346, 1.235, "1235"}, {1.2344, 1.234, "1234"}, {0.0005, 0.001, "1"}, {42, 42, "42000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        const CheckRecord record(QStringLiteral("w"), QStringLiteral("p"), QStringLiteral("p.k"), std::nullopt,
                                 utc("2026-12-15T13:16:35.900"), c.seconds, CheckOutcome::quiet, 1, 0, std::nullopt);
        EXPECT_DOUBLE_EQ(record.duration, c.stored);
        // The start is cut to the whole second, not rounded: 35.900 stays at 35.
        EXPECT_EQ(record.startedAt, utc("2026-12-15T13:16:35"));
        // The trailing comma closes the number, so an expected "1" cannot match the beginning of
        // "1235".
        EXPECT_TRUE(record.jsonLine().contains(QByteArray(QByteArray("\"ms\":") + c.ms + ',')));
    }
}

TEST(CheckRecordValues, LinesHaveSortedKeysAndOnlyTheFieldsSet)
{
    // The quotes in the watch name must come out escaped and the slash must not, since the
    // expected text is compared byte for byte.
    const CheckRecord ran(QStringLiteral("team/orders \"new\".sql"), QStringLiteral("snowflake"),
                          QStringLiteral("snowflake.custom-sql"), QStringLiteral("prod"),
                          utc("2026-12-15T13:16:35"), 1.5, CheckOutcome::fired, 7, 3, std::nullopt);
    EXPECT_EQ(ran.jsonLine(),
              QByteArray(R"({"connector":"prod","entered":3,"kind":"snowflake.custom-sql","matching":7,"ms":1500,)"
                         R"("outcome":"fired","provider":"snowflake","start":"2026-12-15T13:16:35Z","v":1,)"
                         R"("watch":"team/orders \"new\".sql"})"));

    // Fields without a value are left out instead of written as null: this line has no connector,
    // entered or matching, and gains an error.
    const CheckRecord failed(QStringLiteral("w.sql"), QStringLiteral("github"), QStringLiteral("github.issues"),
                             std::nullopt, utc("2026-01-02T03:04:05"), 0, CheckOutcome::throttled, std::nullopt,
                             std::nullopt, Category::rateLimited);
    EXPECT_EQ(failed.jsonLine(),
              QByteArray(R"({"error":"rate-limited","kind":"github.issues","ms":0,"outcome":"throttled",)"
                         R"("provider":"github","start":"2026-01-02T03:04:05Z","v":1,"watch":"w.sql"})"));
    // Both records survive the round trip because their starts are whole seconds and their
    // durations whole milliseconds, which is all the precision a line holds.
    EXPECT_EQ(CheckRecord::fromJSONLine(failed.jsonLine()), failed);
    EXPECT_EQ(CheckRecord::fromJSONLine(ran.jsonLine()), ran);
}

TEST(CheckRecordValues, DecodingRefusesWhatThisVersionCannotRead)
{
    // Shared fields without outcome and version, so each case can append its own. The cases that
    // drop or spoil a shared field spell out the whole line.
    const QByteArray base = R"("kind":"k.x","ms":5,"provider":"k","start":"2026-12-15T00:00:00Z","watch":"w")";
    struct Case {
        QByteArray line;
        // Three meanings: no value means the line must decode, an empty string means it must be
        // refused with any message, and other text is the exact message expected.
        std::optional<QString> problem; // nothing: decodes
    };
    // A higher version or an unknown outcome is refused, yet an unknown error name or an extra
    // field is accepted. A missing watch, a field of the wrong type, an unparsable start, a line
    // cut short and a top-level array are refused too.
    const Case cases[] = {
        {"{" + base + R"(,"outcome":"quiet","v":1})", std::nullopt},
        {"{" + base + R"(,"outcome":"quiet","v":2})", QStringLiteral("Unknown check log version 2")},
        {"{" + base + R"(,"outcome":"exploded","v":1})", QStringLiteral("Unknown outcome exploded")},
        {"{" + base + R"(,"outcome":"failed","error":"gremlins","v":1,"extra":[1]})", std::nullopt},
        {R"({"kind":"k.x","ms":5,"provider":"k","start":"2026-12-15T00:00:00Z","outcome":"quiet","v":1})",
         QString()},
        {"{" + base + R"(,"outcome":"quiet","v":1,"error":3})", QString()},
        {R"({"kind":"k.x","ms":"5","provider":"k","start":"2026-12-15T00:00:00Z","watch":"w","outcome":"quiet","v":1})",
         QString()},
        {R"({"kind":"k.x","ms":5,"provider":"k","start":"yesterday","watch":"w","outcome":"quiet","v":1})", QString()},
        {"{" + base + R"(,"outcome":"qui)", QString()},
        {"[1]", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QString problem;
        const auto record = CheckRecord::fromJSONLine(c.line, &problem);
        // The decoder's own message goes into the failure output, as the line should have been
        // readable.
        if (!c.problem) {
            ASSERT_TRUE(record.has_value()) << problem.toStdString();
            continue;
        }
        EXPECT_FALSE(record.has_value());
        if (!c.problem->isEmpty()) {
            EXPECT_EQ(problem, *c.problem);
        }
    }
    const auto unknownCategory =
        CheckRecord::fromJSONLine(QByteArray("{" + base + R"(,"outcome":"failed","error":"gremlins","v":1})"));
    ASSERT_TRUE(unknownCategory);
    // An unfamiliar category name falls back to other, so the check still counts as a failure with
    // some category. The 5 ms in the line come back as 0.005 s.
    EXPECT_EQ(unknownCategory->error, Category::other);
    EXPECT_EQ(unknownCategory->duration, 0.005);
}

TEST(CheckRecordValues, BuiltFromAMonitorAndHowItEnded)
{
    WatchDefinition watch;
    watch.id = QStringLiteral("orders.sql");
    watch.kind = QStringLiteral("snowflake.custom-sql");
    watch.connection = QStringLiteral("prod");
    // The fraction matters: the end falls at 10:00:01.634, so a duration measured from the already
    // truncated start would be 1.634 s instead of the expected 1.234 s.
    const QDateTime start = utc("2026-12-15T10:00:00.400");
    const QDateTime end = start.addMSecs(1234);
    struct Case {
        qint64 entered;
        bool baseline;
        std::optional<qint64> stateVersion;
        CheckOutcome outcome;
    };
    // How the outcome is chosen: a baseline run stays baseline even with two entered rows,
    // otherwise entered rows mean fired, even without a state version. With none entered, a state
    // version gives quiet and its absence gives truncated.
    const Case cases[] = {
        {0, false, 4, CheckOutcome::quiet},
        {2, false, 4, CheckOutcome::fired},
        {2, true, 4, CheckOutcome::baseline},
        {0, false, std::nullopt, CheckOutcome::truncated},
        {3, false, std::nullopt, CheckOutcome::fired},
    };
    for (const auto &c : cases) {
        WatchRunOutcome run;
        run.matchCount = 5;
        run.enteredCount = c.entered;
        run.isBaseline = c.baseline;
        run.stateVersion = c.stateVersion;
        const CheckRecord record = CheckRecord::ran(watch, start, end, run);
        EXPECT_EQ(record.outcome, c.outcome);
        EXPECT_EQ(record.provider, QStringLiteral("snowflake"));
        EXPECT_EQ(record.connector, QStringLiteral("prod"));
        EXPECT_EQ(record.matching, 5);
        EXPECT_EQ(record.entered, c.entered);
        EXPECT_EQ(record.duration, 1.234);
        EXPECT_EQ(record.startedAt, utc("2026-12-15T10:00:00"));
        EXPECT_FALSE(record.error);
    }
    // The completion decides the outcome while the error stays the same. Passing success still
    // yields failed, because this factory describes a check that ended in an error.
    const std::pair<WatchScheduler::Completion, CheckOutcome> completions[] = {
        {WatchScheduler::Completion::transient, CheckOutcome::transient},
        {WatchScheduler::Completion::throttled, CheckOutcome::throttled},
        {WatchScheduler::Completion::failure, CheckOutcome::failed},
        {WatchScheduler::Completion::success, CheckOutcome::failed},
    };
    for (const auto &[completion, outcome] : completions)
        EXPECT_EQ(CheckRecord::failed(watch, start, end, HTTPFetchError::status(502), completion).outcome, outcome);
    // Here the completion is derived from the same error, as opposed to being picked by hand
    // above.
    const CheckRecord failed = CheckRecord::failed(watch, start, end, HTTPFetchError::status(502),
                                                   WatchScheduler::completion(HTTPFetchError::status(502)));
    EXPECT_EQ(failed.error, Category::server);
    // No run outcome exists for a failed check, so the match count stays unset instead of reading
    // as zero matches.
    EXPECT_FALSE(failed.matching);
    EXPECT_TRUE(CheckRecord::isError(failed.outcome));
    // A truncated check did run, so it is not counted among the errors.
    EXPECT_FALSE(CheckRecord::isError(CheckOutcome::truncated));
}

TEST(CheckRecordValues, ClassifiesFailures)
{
    // 408 and 504 are timeouts even though their neighbours fall elsewhere: 499 is other, and 500,
    // 502 and 599 are server errors. The edge values guard the bounds of the server range.
    const std::pair<int, Category> statuses[] = {
        {400, Category::other},       {401, Category::auth},        {403, Category::permission},
        {404, Category::notFound},    {408, Category::timeout},     {429, Category::rateLimited},
        {499, Category::other},       {500, Category::server},      {502, Category::server},
        {504, Category::timeout},     {599, Category::server},
    };
    for (const auto &[status, category] : statuses)
        EXPECT_EQ(CheckRecord::category(status), category) << status;

    // Thrown errors go through the same name as status numbers. An exception of no known kind,
    // such as the runtime_error below, ends up as other.
    EXPECT_EQ(CheckRecord::category(URLError(URLError::Code::networkConnectionLost)), Category::network);
    EXPECT_EQ(CheckRecord::category(URLError(URLError::Code::timedOut)), Category::timeout);
    EXPECT_EQ(CheckRecord::category(HTTPFetchError::unauthorized()), Category::auth);
    EXPECT_EQ(CheckRecord::category(std::runtime_error("what")), Category::other);
    EXPECT_EQ(CheckRecord::categoryName(Category::notFound), QStringLiteral("not-found"));
    EXPECT_EQ(CheckRecord::categoryTitle(Category::rateLimited), QStringLiteral("Rate limit"));
    // Adding a category must change this count, and the loop below then checks that its written
    // name maps back to it. A name that did not would be lost when a line is read again.
    EXPECT_EQ(CheckRecord::allCategories().size(), 10);
    for (const Category c : CheckRecord::allCategories())
        EXPECT_EQ(CheckRecord::categoryNamed(CheckRecord::categoryName(c)), c);
}

TEST_F(CheckLogFiles, AppendCreatesPrivateFilesUnderTheStartDay)
{
    // The folder does not exist yet; the first append has to create both missing levels.
    CheckLog log(folder());
    // Started a second before midnight, finished after it: the earlier day's file.
    log.append(quiet(QStringLiteral("late.sql"), utc("2026-12-15T23:59:59")), utc("2026-12-16T00:00:03"));
    log.append(quiet(QStringLiteral("next.sql"), utc("2026-12-16T00:00:05")), utc("2026-12-16T00:00:06"));
    // Exact modes: the folder is open to its owner alone, and each day file can be read and
    // written by the owner alone.
    EXPECT_EQ(modeOf(folder()), mode_t(0700));
    EXPECT_EQ(modeOf(day("2026-12-15")), mode_t(0600));
    EXPECT_EQ(modeOf(day("2026-12-16")), mode_t(0600));
    // The file holds the record's line and one newline, nothing before or after.
    EXPECT_EQ(readAll(day("2026-12-15")), quiet(QStringLiteral("late.sql"), utc("2026-12-15T23:59:59")).jsonLine() + '\n');

    // Another log over the same folder (the command line's report) reads both.
    CheckLog reader(folder());
    const QList<CheckRecord> all = reader.records(utc("2026-12-01T00:00:00"));
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].watchID, QStringLiteral("late.sql"));
    EXPECT_EQ(all[1].watchID, QStringLiteral("next.sql"));
    // The earliest time is the start of the oldest record, not midnight of its day.
    EXPECT_EQ(reader.earliest(), utc("2026-12-15T23:59:59"));
}

TEST_F(CheckLogFiles, JqReadsEveryLine)
{
    CheckLog log(folder());
    const QDateTime now = utc("2026-12-15T12:00:00");
    // Quotes, a tab, a slash and a non-ASCII connector name, to prove that a separate JSON parser
    // accepts the escaping.
    log.append(CheckRecord(QStringLiteral("a/b \"q\"\t.sql"), QStringLiteral("snowflake"),
                           QStringLiteral("snowflake.custom-sql"), QString::fromUtf8("caf\u00e9"), now, 3.25,
                           CheckOutcome::failed, std::nullopt, std::nullopt, Category::auth),
               now);
    log.append(quiet(QStringLiteral("x.sql"), now.addSecs(1)), now);

    QProcess jq;
    // The // operator supplies "-" where a line has no error, and @tsv escapes a tab inside a
    // value. That is why the expected text has a backslash and t within the watch name but real
    // tabs between the columns.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral("[.watch, .error // \"-\", .ms] | @tsv"),
                                    day("2026-12-15")});
    // This is false when jq cannot be started as well, so the test needs jq on the path.
    ASSERT_TRUE(jq.waitForFinished(30000));
    EXPECT_EQ(jq.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(jq.readAllStandardOutput()),
              QStringLiteral("a/b \"q\"\\t.sql\tauth\t3250\nx.sql\t-\t250\n"));
}

TEST_F(CheckLogFiles, StopsAtTheDailyLimit)
{
    QDir().mkpath(folder());
    const QByteArray line = QByteArray(quiet(QStringLiteral("w"), utc("2026-12-15T08:00:00")).jsonLine() + '\n');
    // One line short of the limit, so the next append is the last that fits.
    writeFile(day("2026-12-15"), line.repeated(CheckLog::dailyLimit - 1));
    CheckLog log(folder());
    const QDateTime now = utc("2026-12-15T09:00:00");
    log.append(quiet(QStringLiteral("last.sql"), now), now);
    const QByteArray full = readAll(day("2026-12-15"));
    EXPECT_EQ(full.count('\n'), CheckLog::dailyLimit);
    // A try block instead of EXPECT_THROW, since the message is checked too. Its text fixes the
    // limit at 5000; changing dailyLimit means changing this sentence.
    try {
        log.append(quiet(QStringLiteral("over.sql"), now), now);
        FAIL() << "a full day accepted another line";
    } catch (const CheckLogError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The check log for 2026-12-15 is full (5000 checks); later "
                                                  "checks that day are not logged."));
    }
    // The refused line must leave the file byte for byte as it was.
    EXPECT_EQ(readAll(day("2026-12-15")), full);
    // Another day still takes lines.
    log.append(quiet(QStringLiteral("tomorrow.sql"), now.addDays(1)), now.addDays(1));
    EXPECT_EQ(readAll(day("2026-12-16")).count('\n'), 1);
}

TEST_F(CheckLogFiles, CountsWhatAFullDayDropsAndHandsEachDayOutOnce)
{
    QDir().mkpath(folder());
    const QByteArray line = QByteArray(quiet(QStringLiteral("w"), utc("2026-12-15T08:00:00")).jsonLine() + '\n');
    // Full from the start, so every append for this day is refused and counted.
    writeFile(day("2026-12-15"), line.repeated(CheckLog::dailyLimit));
    CheckLog log(folder());
    const QDateTime now = utc("2026-12-15T09:00:00");
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(log.append(quiet(QStringLiteral("over.sql"), now), now), CheckLogError);
    // The day is not over: nothing to say yet.
    EXPECT_TRUE(log.takeDropped(now).isEmpty());
    // The fourth refusal. The empty answer above must not have cleared the three already counted,
    // or the total further down would be 1 instead of 4.
    EXPECT_THROW(log.append(quiet(QStringLiteral("over.sql"), now), now), CheckLogError);
    // A check of the next day is written; the full day is handed out once.
    const QDateTime tomorrow = utc("2026-12-16T00:00:05");
    log.append(quiet(QStringLiteral("next.sql"), tomorrow), tomorrow);
    const QList<CheckLog::Dropped> dropped = log.takeDropped(tomorrow);
    // An ASSERT, because the next statement indexes the first element.
    ASSERT_EQ(dropped, (QList<CheckLog::Dropped>{{QStringLiteral("2026-12-15"), 4}}));
    EXPECT_EQ(dropped[0].sentence(), QStringLiteral("The check log for 2026-12-15 was full (5000 checks); 4 later "
                                                    "checks that day were not logged."));
    // Taking the count also clears it, so the same day is not reported twice.
    EXPECT_TRUE(log.takeDropped(tomorrow).isEmpty());
    // A check that started before midnight and ended after it still counts
    // for its own (full) day; at the end every day is handed out.
    EXPECT_THROW(log.append(quiet(QStringLiteral("late.sql"), utc("2026-12-15T23:59:59")), tomorrow), CheckLogError);
    // The count starts afresh after a hand-out: this is 1, not 5. The second argument asks for
    // every day, including one that is not over.
    EXPECT_EQ(log.takeDropped(tomorrow, true), (QList<CheckLog::Dropped>{{QStringLiteral("2026-12-15"), 1}}));
    // One dropped check takes the singular wording.
    EXPECT_EQ((CheckLog::Dropped{QStringLiteral("2026-12-15"), 1}).sentence(),
              QStringLiteral("The check log for 2026-12-15 was full (5000 checks); 1 later check that day was not "
                             "logged."));
    // Five appends were refused in all, and none of them touched the planted lines.
    EXPECT_EQ(readAll(day("2026-12-15")), line.repeated(CheckLog::dailyLimit));
}

TEST_F(CheckLogFiles, ClosesALineCutShortAndCountsIt)
{
    QDir().mkpath(folder());
    const QByteArray line = quiet(QStringLiteral("w"), utc("2026-12-15T08:00:00")).jsonLine();
    // 4998 whole lines and then 20 bytes with no newline, as a write that was interrupted would
    // leave them.
    QByteArray text = QByteArray(line + '\n').repeated(CheckLog::dailyLimit - 2) + line.left(20);
    writeFile(day("2026-12-15"), text);
    ::chmod(QFile::encodeName(day("2026-12-15")).constData(), 0644);
    CheckLog log(folder());
    const QDateTime now = utc("2026-12-15T09:00:00");
    log.append(quiet(QStringLiteral("ok.sql"), now), now);
    const QByteArray after = readAll(day("2026-12-15"));
    // A newline has to be written ahead of the new line. Without it the fragment and the new
    // record would run together and neither could be read.
    EXPECT_TRUE(after.endsWith(QByteArray('\n' + quiet(QStringLiteral("ok.sql"), now).jsonLine() + '\n')));
    EXPECT_TRUE(after.contains(QByteArray(line.left(20) + '\n')));
    // The planted file was set to 0644, so an append also tightens the mode of a file that already
    // exists.
    EXPECT_EQ(modeOf(day("2026-12-15")), mode_t(0600));
    // The fragment takes up a place: 4998 lines, the fragment and ok.sql make 5000, so the day is
    // full.
    EXPECT_THROW(log.append(quiet(QStringLiteral("over.sql"), now), now), CheckLogError);
    // The partial line is skipped when read back.
    EXPECT_EQ(log.records(utc("2026-12-15T00:00:00")).size(), CheckLog::dailyLimit - 1);
}

TEST_F(CheckLogFiles, PrunesDaysOutsideTheWindow)
{
    QDir().mkpath(folder());
    // Seen from 2026-12-15, the 14th of October is 62 days back and stays, while the 13th is 63
    // days back and goes.
    const char *names[] = {"2026-10-12", "2026-10-13", "2026-10-14", "2026-12-14"};
    for (const char *name : names)
        writeFile(day(name), quiet(QStringLiteral("w"), utc(QByteArray(QByteArray(name) + "T10:00:00").constData())).jsonLine() + '\n');
    // Pruning goes by the exact shape of a day file name. These three do not match it and must
    // survive, even the backup whose name carries an old date.
    writeFile(folder() + QStringLiteral("/notes.txt"), "keep");
    writeFile(folder() + QStringLiteral("/2026-10-01.jsonl.bak"), "keep");
    writeFile(folder() + QStringLiteral("/2026-1-05.jsonl"), "keep");

    CheckLog log(folder());
    // The first append of the run prunes.
    log.append(quiet(QStringLiteral("now.sql"), utc("2026-12-15T08:00:00")), utc("2026-12-15T08:00:01"));
    QStringList left = QDir(folder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral("2026-1-05.jsonl"), QStringLiteral("2026-10-01.jsonl.bak"),
                                 QStringLiteral("2026-10-14.jsonl"), QStringLiteral("2026-12-14.jsonl"),
                                 QStringLiteral("2026-12-15.jsonl"), QStringLiteral("notes.txt")}));
    // With the two older days gone, the earliest record comes from the oldest day left.
    EXPECT_EQ(log.earliest(), utc("2026-10-14T10:00:00"));

    // A later append the same day does not prune again; the first of the next day does.
    writeFile(day("2026-10-10"), "");
    log.append(quiet(QStringLiteral("again.sql"), utc("2026-12-15T09:00:00")), utc("2026-12-15T09:00:01"));
    EXPECT_TRUE(QFile::exists(day("2026-10-10")));
    log.append(quiet(QStringLiteral("morrow.sql"), utc("2026-12-16T09:00:00")), utc("2026-12-16T09:00:01"));
    EXPECT_FALSE(QFile::exists(day("2026-10-10")));
    // The window moved on by one day, so the file that was just inside it before is now 63 days
    // back and removed.
    EXPECT_FALSE(QFile::exists(day("2026-10-14")));
    EXPECT_TRUE(QFile::exists(day("2026-12-14")));
}

TEST_F(CheckLogFiles, ReadsSinceATimeOldestFirst)
{
    QDir().mkpath(folder());
    // Out of time order on purpose, with an unreadable line in the middle and two records that
    // share the same start.
    const QByteArray lines = quiet(QStringLiteral("noon.sql"), utc("2026-12-15T12:00:00")).jsonLine() + '\n'
        + quiet(QStringLiteral("early.sql"), utc("2026-12-15T06:00:00")).jsonLine() + '\n' + "not json\n"
        + quiet(QStringLiteral("evening.sql"), utc("2026-12-15T18:00:00")).jsonLine() + '\n'
        + quiet(QStringLiteral("same.sql"), utc("2026-12-15T12:00:00")).jsonLine() + '\n';
    writeFile(day("2026-12-15"), lines);
    writeFile(day("2026-12-14"), quiet(QStringLiteral("before.sql"), utc("2026-12-14T23:00:00")).jsonLine() + '\n');

    CheckLog log(folder());
    QStringList ids;
    for (const CheckRecord &r : log.records(utc("2026-12-15T09:30:00")))
        ids.append(r.watchID);
    // early.sql and the previous day fall before 09:30. The rest is sorted by start, and the two
    // noon records keep the order they have in the file.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("noon.sql"), QStringLiteral("same.sql"), QStringLiteral("evening.sql")}));
    EXPECT_EQ(log.records(utc("2026-12-16T00:00:00")), QList<CheckRecord>());
}

TEST_F(CheckLogFiles, EarliestSkipsDaysWithoutReadableRecords)
{
    // A folder that was never created is an empty log, not an error, for both reading methods.
    CheckLog missing(folder());
    EXPECT_EQ(missing.earliest(), std::nullopt);
    EXPECT_TRUE(missing.records(utc("2000-01-01T00:00:00")).isEmpty());

    QDir().mkpath(folder());
    // This day has one line of another version and one that is not JSON, so the search must move
    // on to the next day.
    writeFile(day("2026-11-01"), "{\"v\":2}\ngarbage\n");
    // The later record comes first in the file, so the earliest time has to be the smallest start
    // of the day and not that of its first line.
    writeFile(day("2026-11-02"), quiet(QStringLiteral("b"), utc("2026-11-02T09:00:00")).jsonLine() + '\n'
                                     + quiet(QStringLiteral("a"), utc("2026-11-02T08:00:00")).jsonLine() + '\n');
    CheckLog log(folder());
    EXPECT_EQ(log.earliest(), utc("2026-11-02T08:00:00"));
}

TEST(CheckLogNames, DayNamesAndDayFiles)
{
    EXPECT_EQ(CheckLog::dayName(utc("2026-03-04T23:59:59")), QStringLiteral("2026-03-04"));
    // Half past midnight at one hour ahead of UTC is 23:30 UTC of the day before, and the day name
    // follows UTC.
    EXPECT_EQ(CheckLog::dayName(QDateTime(QDate(2026, 3, 5), QTime(0, 30), QTimeZone(3600))), QStringLiteral("2026-03-04"));
    // The check covers the shape of the name, not the calendar: 0000-00-00 passes, while a
    // one-digit month or a letter among the digits does not.
    const std::pair<const char *, bool> names[] = {
        {"2026-12-15.jsonl", true}, {"0000-00-00.jsonl", true}, {"2026-1-05.jsonl", false},
        {"2026-12-15.json", false}, {"2026-12-15.jsonl.bak", false}, {"notes.jsonl", false},
        {"2026-12-1a.jsonl", false}, {"2026--12-15.jsonl", false},
    };
    for (const auto &[name, isDay] : names)
        EXPECT_EQ(CheckLog::isDayFileName(QString::fromLatin1(name)), isDay) << name;
}

TEST_F(CheckLogFiles, RefusesAFifoOrALinkInPlaceOfADayFile)
{
    QDir().mkpath(folder());
    const QDateTime now = utc("2026-12-15T09:00:00");
    // A FIFO: neither a write nor a read waits for a writer that never comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(day("2026-12-15")).constData(), 0600), 0);
    CheckLog log(folder());
    try {
        log.append(quiet(QStringLiteral("a.sql"), now), now);
        FAIL() << "a FIFO took a line";
    } catch (const MessageError &error) {
        // The refusal names the full path, and arrives as a MessageError instead of the
        // CheckLogError that a full day raises.
        EXPECT_EQ(error.message(), QStringLiteral("The check log could not open %1: it is not a regular file.")
                                       .arg(day("2026-12-15")));
    }
    // A fresh log reads the folder, so the result does not rest on anything the refusing log
    // remembers.
    EXPECT_TRUE(CheckLog(folder()).records(utc("2026-12-01T00:00:00")).isEmpty());

    // A link to a file elsewhere: neither followed for the line nor for the mode.
    const QString target = temp.path() + QStringLiteral("/elsewhere");
    writeFile(target, "theirs\n");
    ::chmod(QFile::encodeName(target).constData(), 0644);
    // The link goes under the next day's name, because the FIFO still occupies this one.
    ASSERT_TRUE(QFile::link(target, day("2026-12-16")));
    const QDateTime next = now.addDays(1);
    EXPECT_THROW(log.append(quiet(QStringLiteral("b.sql"), next), next), MessageError);
    EXPECT_EQ(readAll(target), QByteArray("theirs\n"));
    // An ordinary day file would have been tightened to 0600 by an append, so an unchanged 0644
    // shows that the link was not followed for the mode either.
    EXPECT_EQ(modeOf(target), mode_t(0644));
    EXPECT_TRUE(CheckLog(folder()).records(utc("2026-12-01T00:00:00")).isEmpty());
}
