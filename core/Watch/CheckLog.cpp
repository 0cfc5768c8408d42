/*
 * Keeps the check log on disk, one JSON line per check in a file for each UTC day, and reads it
 * back as records or as compact digests. Appending makes the folder private, prunes old days when
 * the day changes, counts the lines of the check's day against the daily limit and only then
 * writes. Reading lists the day files in order and parses each one, skipping lines it can't parse.
 * The per-day caches of line counts, records and digests are shared by these paths, so the public
 * methods that use them hold one mutex throughout. Day files are opened through one function that
 * refuses links and anything but a regular file.
 */
#include "Watch/CheckLog.h"

#include "Watch/CheckDigest.h"

#include "Connectors/Connectors.h"
#include "Support/StoredFile.h"
#include "Support/JSONValue.h"
#include "Connectors/WatchDefinition.h"
#include "Watch/WatchRunner.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Division rounded down rather than toward zero, so times before 1970 fall into the second that
// contains them.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    // C++ truncates: -1500 / 1000 gives -1 with remainder -500. The signs differ and something is
    // left over, so the quotient is lowered to -2.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Drops the milliseconds and turns the time to UTC, the precision a line's start has. An invalid
// time passes through, since it has no count of milliseconds to divide.
QDateTime wholeSecond(const QDateTime &time)
{
    if (!time.isValid())
        return time;
    return QDateTime::fromSecsSinceEpoch(floorDiv(time.toMSecsSinceEpoch(), 1000), Qt::UTC);
}

// Rounds to the precision a line's "ms" has: 0.12345 s becomes 123.45, then 123, then 0.123. A
// negative duration, as from a clock set back during a check, becomes 0.
double wholeMilliseconds(double seconds)
{
    if (!(seconds > 0)) // also catches NaN
        return 0;
    return std::round(seconds * 1000) / 1000;
}

// Fills with leading zeros, so 7 at width 2 gives "07". Day names rely on this to sort as text in
// date order.
QString padded(int number, int width)
{
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

// Must write the 20-character form that parseISOSeconds accepts, or the log could not read its own
// lines.
QString isoSeconds(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return padded(d.year(), 4) + u'-' + padded(d.month(), 2) + u'-' + padded(d.day(), 2) + u'T'
        + padded(t.hour(), 2) + u':' + padded(t.minute(), 2) + u':' + padded(t.second(), 2) + u'Z';
}

// Reads exactly count ASCII digits, without sign or blanks. The caller must have checked that the
// range lies inside the text; with at most four digits asked for here, the value can't overflow.
std::optional<int> digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "2026-12-15T13:16:35Z", or with an offset "+01:00" in place of the "Z";
// no fractions, no blanks.
std::optional<QDateTime> parseISOSeconds(QStringView text)
{
    // 20 characters is the form ending in "Z", 25 the one with an offset. Fixing the length first
    // makes the indexing below stay within the text.
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s)
        return std::nullopt;
    const QDate date(*y, *mo, *d);
    const QTime time(*h, *mi, *s);
    // The digits may still name no real moment, such as February 30 or hour 25; Qt's own validity
    // checks refuse those.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (text.size() == 20) {
        if (text[19] != u'Z')
            return std::nullopt;
    } else {
        const QChar sign = text[19];
        const auto oh = digits(text, 20, 2), om = digits(text, 23, 2);
        if ((sign != u'+' && sign != u'-') || text[22] != u':' || !oh || !om || *oh > 23 || *om > 59)
            return std::nullopt;
        // The offset in seconds, positive east of UTC: "+01:00" gives 3600 and "-00:30" gives
        // -1800.
        offset = (*oh * 3600 + *om * 60) * (sign == u'-' ? -1 : 1);
    }
    const QDateTime local(date, time, Qt::UTC);
    // The clock time was taken as if it were UTC, so the offset is subtracted: 13:16:35+01:00
    // becomes 12:16:35 UTC.
    return local.addSecs(-offset);
}

// Appends the text as a quoted JSON string. Newlines are escaped, which keeps a record on one line
// however its fields read.
void appendJSONString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        // Plain char may be signed; without the cast the bytes of non-ASCII characters would be
        // negative and be taken for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xF]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The word in what completes the sentence "could not ... <path>", hence "write to" as well as
// "open". The error number is passed by value because errno may change before the message is
// built.
[[noreturn]] void throwFileError(const char *what, const QString &path, int error)
{
    // One arg call with all three texts replaces them together, so a "%2" or "%3" inside a path is
    // not taken for a placeholder.
    throw MessageError(QStringLiteral("The check log could not %1 %2: %3.")
                           .arg(QString::fromLatin1(what), path, systemReason(error)));
}

// Opens a day file without blocking and never through a link: a FIFO, a
// device or a symbolic link with a day's name is refused before a byte is
// read or written. Returns the descriptor, or throws naming the file.
int openDayFile(const QString &path, int flags)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no other end, and O_NOFOLLOW makes
    // a link in the last path component fail with ELOOP. The mode 0600 matters only when O_CREAT
    // makes the file.
    const int fd = ::open(native.constData(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            throw MessageError(QStringLiteral("The check log could not open %1: it is a symbolic link.").arg(path));
        throwFileError("open", path, error);
    }
    struct stat st {};
    // The type is asked of the open descriptor, not of the path, so the answer is about the very
    // file that will be read or written.
    if (::fstat(fd, &st) != 0) {
        // Saved before the close, which may set errno itself.
        const int error = errno;
        ::close(fd);
        throwFileError("open", path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw MessageError(QStringLiteral("The check log could not open %1: it is not a regular file.").arg(path));
    }
    return fd;
}

[[noreturn]] void dayFileTooLarge(const QString &path)
{
    throw MessageError(QStringLiteral("The check log could not read %1: it is larger than %2.")
                           .arg(path, StoredFile::sizeText(StoredFile::largestStore)));
}

// The whole of an open day file. A day holds at most dailyLimit lines of a
// few hundred bytes; a file past the stores' limit is no day file, and is
// refused before it is read.

QByteArray readDayFile(int fd, const QString &path)
{
    const auto tooLarge = [&] { dayFileTooLarge(path); };
    struct stat st {};
    // Refuses a large file before any read. The check in the loop below is still needed, because
    // the file may grow after this one.
    if (::fstat(fd, &st) == 0 && st.st_size > StoredFile::largestStore)
        tooLarge();
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any byte came; nothing is lost by asking again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwFileError("read", path, errno);
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
        if (bytes.size() > StoredFile::largestStore)
            tooLarge();
    }
}

// Repeats until all bytes are out, since write may take fewer than it was given; done marks where
// the next call goes on.
void writeAll(int fd, const QString &path, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("write to", path, errno);
        }
        done += n;
    }
}

// One write of the whole bytes at the end of the file, so a concurrent reader
// sees either nothing or the whole line.
void appendBytes(const QString &path, const QByteArray &bytes)
{
    // O_APPEND places each write at the file's current end, so the descriptor needs no seek and
    // existing lines are not overwritten.
    const int fd = openDayFile(path, O_WRONLY | O_APPEND | O_CREAT);
    try {
        writeAll(fd, path, bytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd); // a failed close loses nothing already written
}

// Runs parallel to kOutcomeNames: outcomeNamed pairs the two by position, while outcomeName
// indexes the names by the enum's value. A new outcome therefore has to take the same place in the
// enum and in both lists.
const QList<CheckRecord::Outcome> kOutcomes = {
    CheckRecord::Outcome::quiet,     CheckRecord::Outcome::fired,  CheckRecord::Outcome::baseline,
    CheckRecord::Outcome::truncated, CheckRecord::Outcome::failed, CheckRecord::Outcome::throttled,
    CheckRecord::Outcome::transient,
};

const char *const kOutcomeNames[] = {"quiet", "fired", "baseline", "truncated", "failed", "throttled", "transient"};

// Indexed by the category's enum value, as are the titles below. These names are written into the
// log, so changing one makes older lines with it read as "other".
const char *const kCategoryNames[] = {"auth",    "permission", "not-found",     "rate-limited", "timeout",
                                      "network", "query",      "configuration", "server",       "other"};
const char *const kCategoryTitles[] = {"Authentication", "Permission", "Not found",     "Rate limit", "Timeout",
                                       "Network",        "Query",      "Configuration", "Server",     "Other"};

} // namespace

// Brings the start and duration to the precision of a line. A record added to the cache by append
// thus carries the same times as one read back from the file.
CheckRecord::CheckRecord(QString watchID, QString provider, QString kind, std::optional<QString> connector,
                         const QDateTime &startedAt, double duration, Outcome outcome,
                         std::optional<qint64> matching, std::optional<qint64> entered,
                         std::optional<ErrorCategory> error)
    : watchID(std::move(watchID)), provider(std::move(provider)), kind(std::move(kind)),
      connector(std::move(connector)), startedAt(wholeSecond(startedAt)), duration(wholeMilliseconds(duration)),
      outcome(outcome), matching(matching), entered(entered), error(error)
{
}

// Builds the record of a check that finished. The first matching case decides: a baseline stays a
// baseline even if items entered, and a run with entered items counts as fired even without a
// state version.
CheckRecord CheckRecord::ran(const WatchDefinition &watch, const QDateTime &startedAt, const QDateTime &finishedAt,
                             const WatchRunOutcome &run)
{
    Outcome outcome = Outcome::quiet;
    if (run.isBaseline)
        outcome = Outcome::baseline;
    else if (run.enteredCount > 0)
        outcome = Outcome::fired;
    else if (!run.stateVersion)
        outcome = Outcome::truncated;
    const double duration = double(startedAt.msecsTo(finishedAt)) / 1000.0;
    return CheckRecord(watch.id, MonitorKind::providerOfKind(watch.kind), watch.kind, watch.connection, startedAt,
                       duration, outcome, run.matchCount, run.enteredCount, std::nullopt);
}

// Builds the record of a check that threw. The scheduler's completion picks the outcome and the
// exception picks the category, independently of each other; the counts stay empty because there
// was no result to count.
CheckRecord CheckRecord::failed(const WatchDefinition &watch, const QDateTime &startedAt,
                                const QDateTime &finishedAt, const std::exception &failure,
                                WatchScheduler::Completion completion)
{
    Outcome outcome = Outcome::failed;
    if (completion == WatchScheduler::Completion::throttled)
        outcome = Outcome::throttled;
    else if (completion == WatchScheduler::Completion::transient)
        outcome = Outcome::transient;
    const double duration = double(startedAt.msecsTo(finishedAt)) / 1000.0;
    return CheckRecord(watch.id, MonitorKind::providerOfKind(watch.kind), watch.kind, watch.connection, startedAt,
                       duration, outcome, std::nullopt, std::nullopt, category(failure));
}

// The outcomes that failed gives; ran produces none of them.
bool CheckRecord::isError(Outcome outcome)
{
    return outcome == Outcome::failed || outcome == Outcome::throttled || outcome == Outcome::transient;
}

QString CheckRecord::outcomeName(Outcome outcome)
{
    return QString::fromLatin1(kOutcomeNames[int(outcome)]);
}

// An unknown name gives nullopt, which makes fromJSONLine refuse the whole line, unlike an unknown
// category.
std::optional<CheckRecord::Outcome> CheckRecord::outcomeNamed(QStringView name)
{
    for (int i = 0; i < int(kOutcomes.size()); ++i) {
        if (name == QLatin1String(kOutcomeNames[i]))
            return kOutcomes[i];
    }
    return std::nullopt;
}

const QList<CheckRecord::Outcome> &CheckRecord::allOutcomes()
{
    return kOutcomes;
}

QString CheckRecord::categoryName(ErrorCategory category)
{
    return QString::fromLatin1(kCategoryNames[int(category)]);
}

// Falls back to other for an unknown name, so a line with an unfamiliar category is still read as
// an error.
CheckRecord::ErrorCategory CheckRecord::categoryNamed(QStringView name)
{
    for (const ErrorCategory each : allCategories()) {
        if (name == QLatin1String(kCategoryNames[int(each)]))
            return each;
    }
    return ErrorCategory::other;
}

QString CheckRecord::categoryTitle(ErrorCategory category)
{
    return QString::fromLatin1(kCategoryTitles[int(category)]);
}

const QList<CheckRecord::ErrorCategory> &CheckRecord::allCategories()
{
    static const QList<ErrorCategory> all = {
        ErrorCategory::auth,    ErrorCategory::permission, ErrorCategory::notFound,      ErrorCategory::rateLimited,
        ErrorCategory::timeout, ErrorCategory::network,    ErrorCategory::query,         ErrorCategory::configuration,
        ErrorCategory::server,  ErrorCategory::other,
    };
    return all;
}

// Exceptions not derived from QuenlarkError, such as a plain std::runtime_error, count as other.
CheckRecord::ErrorCategory CheckRecord::category(const std::exception &error)
{
    // Every error type of the core names its own category; the connectors'
    // errors, the store's, the monitor file's and the transports' follow the
    // one table of the check log.
    if (auto *own = dynamic_cast<const QuenlarkError *>(&error))
        return own->checkCategory();
    return ErrorCategory::other;
}

CheckRecord::ErrorCategory CheckRecord::category(int httpStatus)
{
    return checkCategoryOfHTTPStatus(httpStatus);
}

// Writes the record without a trailing newline; append adds it. Optional fields that are unset are
// left out altogether, while a count of 0 is written, so the two stay distinct when read back.
QByteArray CheckRecord::jsonLine() const
{
    // Keys in sorted order, as the line format fixes them.
    QByteArray out;
    out.reserve(200);
    out.append('{');
    if (connector) {
        out.append("\"connector\":");
        appendJSONString(out, *connector);
        out.append(',');
    }
    if (entered)
        out.append("\"entered\":").append(QByteArray::number(*entered)).append(',');
    if (error) {
        out.append("\"error\":");
        appendJSONString(out, categoryName(*error));
        out.append(',');
    }
    out.append("\"kind\":");
    appendJSONString(out, kind);
    out.append(',');
    if (matching)
        out.append("\"matching\":").append(QByteArray::number(*matching)).append(',');
    // The duration is held in seconds, so 1.234 is written as 1234. Rounding rather than
    // truncating keeps a floating-point product just under a whole number from losing a
    // millisecond.
    out.append("\"ms\":").append(QByteArray::number(qint64(std::round(std::max(0.0, duration) * 1000)))).append(',');
    out.append("\"outcome\":");
    appendJSONString(out, outcomeName(outcome));
    out.append(",\"provider\":");
    appendJSONString(out, provider);
    out.append(",\"start\":");
    appendJSONString(out, isoSeconds(startedAt));
    out.append(",\"v\":").append(QByteArray::number(CheckLog::version));
    out.append(",\"watch\":");
    appendJSONString(out, watchID);
    out.append('}');
    return out;
}

// Reads what jsonLine writes. A refused line gives nullopt, with the reason in problem when the
// caller passed one; reading a day's records passes none and just skips the line.
std::optional<CheckRecord> CheckRecord::fromJSONLine(QByteArrayView line, QString *problem)
{
    auto refuse = [problem](QString why) -> std::optional<CheckRecord> {
        if (problem)
            *problem = std::move(why);
        return std::nullopt;
    };
    const std::optional<JSONValue> parsed = JSONValue::parse(line);
    if (!parsed)
        return refuse(QStringLiteral("The line is not JSON."));
    if (!parsed->isObject())
        return refuse(QStringLiteral("The line is not a JSON object."));
    try {
        const JsonReader root(*parsed);
        // The version is checked before the other fields are read, so a line of another version is
        // refused for that and not for a field that differs.
        const qint64 v = root.member(u"v").integer();
        if (v != CheckLog::version)
            return refuse(QStringLiteral("Unknown check log version ") + QString::number(v));
        const QString outcomeText = root.member(u"outcome").string();
        const auto outcome = outcomeNamed(outcomeText);
        if (!outcome)
            return refuse(QStringLiteral("Unknown outcome ") + outcomeText);
        std::optional<ErrorCategory> error;
        if (auto text = root.member(u"error").optionalString())
            error = categoryNamed(*text);
        const QString watch = root.member(u"watch").string();
        const QString provider = root.member(u"provider").string();
        const QString kind = root.member(u"kind").string();
        const auto start = parseISOSeconds(root.member(u"start").string());
        if (!start)
            return refuse(QStringLiteral("The start is not an ISO 8601 date."));
        const qint64 ms = root.member(u"ms").integer();
        return CheckRecord(watch, provider, kind, root.member(u"connector").optionalString(), *start,
                           double(ms) / 1000.0, *outcome, root.member(u"matching").optionalInteger(),
                           root.member(u"entered").optionalInteger(), error);
    } catch (const QuenlarkError &e) {
        return refuse(e.message());
    }
}

QString CheckLogError::message() const
{
    return QStringLiteral("The check log for ") + m_day + QStringLiteral(" is full (")
        + QString::number(CheckLog::dailyLimit) + QStringLiteral(" checks); later checks that day are not logged.");
}

CheckLog::CheckLog(QString folder) : m_folder(std::move(folder)) {}

// The UTC day, whatever zone the time is in: 00:30 at +01:00 belongs to the day before. The
// zero-padded form lets the rest of the code compare days as strings, "2026-03-09" < "2026-03-10".
QString CheckLog::dayName(const QDateTime &time)
{
    const QDate d = time.toUTC().date();
    return padded(d.year(), 4) + u'-' + padded(d.month(), 2) + u'-' + padded(d.day(), 2);
}

// Accepts four, two and two ASCII digits before ".jsonl". Other files in the folder fail this
// test, which keeps pruning from deleting them.
bool CheckLog::isDayFileName(QStringView fileName)
{
    const QLatin1String suffix(".jsonl");
    if (!fileName.endsWith(suffix))
        return false;
    const QStringView day = fileName.chopped(suffix.size());
    const auto pieces = day.split(u'-', Qt::KeepEmptyParts);
    if (pieces.size() != 3 || pieces[0].size() != 4 || pieces[1].size() != 2 || pieces[2].size() != 2)
        return false;
    for (const QStringView piece : pieces) {
        for (const QChar c : piece) {
            if (c < u'0' || c > u'9')
                return false;
        }
    }
    return true;
}

QString CheckLog::dayPath(const QString &day) const
{
    return m_folder + u'/' + day + QStringLiteral(".jsonl");
}

QStringList CheckLog::listDays() const
{
    // Only regular files: a folder that happens to carry a day's name is
    // neither read nor pruned.
    const QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::System, QDir::Unsorted);
    QStringList days;
    for (const QString &name : names) {
        // The 6 is the length of ".jsonl".
        if (isDayFileName(name))
            days.append(name.chopped(6));
    }
    // The order is relied on: pruneLocked stops at the first day it keeps, and earliest returns at
    // the first day that has a check.
    days.sort();
    return days;
}

// Gives the number of lines in a day's file, creating the file if needed. The file is read only
// while the day has no cached count; after that append keeps the count. Call with the mutex held.
qint64 CheckLog::lineCount(const QString &day)
{
    if (auto it = m_lineCounts.constFind(day); it != m_lineCounts.constEnd())
        return *it;
    const QString path = dayPath(day);
    // Read-only first: a file of ours left without write permission is
    // protected again through the descriptor before it is appended to.
    const int fd = openDayFile(path, O_RDONLY | O_CREAT);
    qint64 count = 0;
    bool cut = false;
    try {
        // The descriptor is protected, not the path, which could change meanwhile.
        if (::fchmod(fd, 0600) != 0)
            throwFileError("protect", path, errno);
        const QByteArray bytes = readDayFile(fd, path);
        count = bytes.count('\n');
        // True when the last line has no newline. For "a\nb" the count is 1 and cut is true; the
        // newline added below makes it 2.
        cut = !bytes.isEmpty() && !bytes.endsWith('\n');
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (cut) {
        // A line cut short by a crash: close it so the next line starts
        // on its own, and count it toward the day's limit.
        appendBytes(path, QByteArray("\n"));
        ++count;
    }
    m_lineCounts.insert(day, count);
    return count;
}

// The reference points into m_cache, so use it before the cache changes. A cached day is not read
// again; append adds new records to it.
const QList<CheckRecord> &CheckLog::recordsOf(const QString &day)
{
    auto it = m_cache.find(day);
    if (it != m_cache.end())
        return *it;
    QList<CheckRecord> records;
    QByteArray bytes;
    // A day file that is missing, not a regular file or a link reads as no records.
    try {
        const int fd = openDayFile(dayPath(day), O_RDONLY);
        try {
            bytes = readDayFile(fd, dayPath(day));
        } catch (const QuenlarkError &) {
        }
        ::close(fd);
    } catch (const QuenlarkError &) {
    }
    {
        qsizetype begin = 0;
        while (begin < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', begin);
            // A last line without a newline runs to the end of the bytes and is still tried as a
            // record.
            if (end < 0)
                end = bytes.size();
            if (end > begin) {
                if (auto record = CheckRecord::fromJSONLine(QByteArrayView(bytes).sliced(begin, end - begin)))
                    records.append(std::move(*record));
            }
            begin = end + 1;
        }
    }
    return *m_cache.insert(day, std::move(records));
}

// Files the record under the day it started, which may not be the day of now. Throws when a file
// can't be written or the day is full; the full day's refusals are counted for takeDropped.
void CheckLog::append(const CheckRecord &record, const QDateTime &now)
{
    std::lock_guard lock(m_mutex);
    StoredFile::makePrivateFolders(m_folder);
    if (::chmod(QFile::encodeName(m_folder).constData(), 0700) != 0)
        throwFileError("protect", m_folder, errno);
    const QString today = dayName(now);
    // Prunes on the first append of each day. The day is noted only after pruning succeeds, so a
    // prune that throws is tried again at the next append.
    if (m_prunedOn != today) {
        pruneLocked(now);
        m_prunedOn = today;
    }
    const QString day = dayName(record.startedAt);
    // Must come before the write: it closes a line left without its newline, which the new record
    // would otherwise be joined to.
    const qint64 count = lineCount(day);
    if (count >= dailyLimit) {
        ++m_dropped[day];
        throw CheckLogError::dayFull(day);
    }
    appendBytes(dayPath(day), record.jsonLine() + '\n');
    // The count and the cached records change only once the write has succeeded, so a throw leaves
    // them without a record that may not be on disk.
    m_lineCounts.insert(day, count + 1);
    if (auto it = m_cache.find(day); it != m_cache.end())
        it->append(record);
}

QString CheckLog::Dropped::sentence() const
{
    return QStringLiteral("The check log for ") + day + QStringLiteral(" was full (")
        + QString::number(dailyLimit) + QStringLiteral(" checks); ") + QString::number(count)
        + (count == 1 ? QStringLiteral(" later check that day was") : QStringLiteral(" later checks that day were"))
        + QStringLiteral(" not logged.");
}

// Hands out the counts of refused checks and removes them, so each refusal is reported once.
// Without all, today's count stays, because it may still rise.
QList<CheckLog::Dropped> CheckLog::takeDropped(const QDateTime &now, bool all)
{
    std::lock_guard lock(m_mutex);
    const QString today = dayName(now);
    QList<Dropped> taken;
    for (auto it = m_dropped.begin(); it != m_dropped.end();) {
        if (all || it.key() < today) {
            taken.append(Dropped{it.key(), it.value()});
            it = m_dropped.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(taken.begin(), taken.end(), [](const Dropped &a, const Dropped &b) { return a.day < b.day; });
    return taken;
}

// The checks that started at or after since, in start order.
QList<CheckRecord> CheckLog::records(const QDateTime &since)
{
    std::lock_guard lock(m_mutex);
    const QString first = dayName(since);
    QList<CheckRecord> out;
    for (const QString &day : listDays()) {
        // Skips whole files by name. The day of since itself is read, and its earlier checks are
        // dropped one by one below.
        if (day < first)
            continue;
        for (const CheckRecord &record : recordsOf(day)) {
            if (record.startedAt >= since)
                out.append(record);
        }
    }
    // Lines stand in the order they were appended, which need not be the order of the starts; the
    // stable sort leaves equal starts in log order.
    std::stable_sort(out.begin(), out.end(),
                     [](const CheckRecord &a, const CheckRecord &b) { return a.startedAt < b.startedAt; });
    return out;
}

// Gives a day's digest by the cheapest of three ways: the one handed out before if the file is
// unchanged, a copy extended by the new bytes if it has grown, or a full read. Failures give an
// empty digest and drop the cached entry, so the next call starts afresh. Call with the mutex
// held.
std::shared_ptr<const CheckDigest> CheckLog::digestOf(const QString &day)
{
    const QString path = dayPath(day);
    int fd = -1;
    try {
        fd = openDayFile(path, O_RDONLY);
    } catch (const QuenlarkError &) {
        m_digests.remove(day);
        return std::make_shared<const CheckDigest>(); // missing, not a regular file, a link: no records
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        m_digests.remove(day);
        return std::make_shared<const CheckDigest>();
    }
    // Seconds and nanoseconds joined into one number, so two changes within the same second can be
    // told apart.
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    const auto known = m_digests.constFind(day);
    // Device and inode tell whether this is still the same file; one put in its place under the
    // same name is read from its start.
    const bool same = known != m_digests.constEnd() && known->device == info.st_dev && known->inode == info.st_ino;
    if (same && known->modified == modified && known->size == info.st_size) {
        ::close(fd);
        return known->shown;
    }
    // The same file grown (the log is only appended to): only what follows
    // its last whole line is read, into a copy, since a reader may still
    // hold the digest handed out before.
    bool grown = same && info.st_size >= known->whole;
    // Guards against a file that was rewritten in place or that got a freed inode: its first
    // bytes, up to 256, must still be those seen before. Otherwise the digest is built anew.
    if (grown && !known->head.isEmpty()) {
        QByteArray head(known->head.size(), Qt::Uninitialized);
        // pread leaves the descriptor's position at 0, which the full read below depends on.
        grown = ::pread(fd, head.data(), size_t(head.size()), 0) == ssize_t(head.size()) && head == known->head;
    }
    auto base = grown ? std::make_shared<CheckDigest>(*known->base) : std::make_shared<CheckDigest>();
    const qint64 from = grown ? known->whole : 0;
    // Read a block at a time, each whole line digested as it comes, so a
    // day file is never held whole; `rest` holds a line whose end is not
    // read yet. The same size limit as the records' reader holds.
    QByteArray rest;
    QByteArray first; // the file's first bytes, when read from its start
    qint64 read = 0;
    try {
        if (info.st_size > StoredFile::largestStore)
            dayFileTooLarge(path);
        if (from > 0 && ::lseek(fd, off_t(from), SEEK_SET) != off_t(from))
            throwFileError("read", path, errno);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throwFileError("read", path, errno);
            if (n == 0)
                break;
            // Counts the bytes read in this call only, starting at from, not the size of the file.
            read += n;
            if (read > StoredFile::largestStore)
                dayFileTooLarge(path);
            const QByteArrayView chunk(block.constData(), n);
            if (first.size() < 256)
                first.append(chunk.first(std::min<qsizetype>(n, 256 - first.size())));
            qsizetype begin = 0;
            for (qsizetype end; (end = chunk.indexOf('\n', begin)) >= 0; begin = end + 1) {
                // The line began in an earlier block. Its start waits in rest, and this block's
                // bytes up to the newline complete it.
                if (!rest.isEmpty()) {
                    rest.append(chunk.sliced(begin, end - begin));
                    base->addLine(rest);
                    rest.clear();
                } else if (end > begin) {
                    base->addLine(chunk.sliced(begin, end - begin));
                }
            }
            // Keeps what follows the block's last newline. When a block has no newline, all of it
            // is added, so a line may span several blocks.
            rest.append(chunk.sliced(begin));
        }
    } catch (const QuenlarkError &) {
        ::close(fd);
        m_digests.remove(day);
        return std::make_shared<const CheckDigest>();
    }
    ::close(fd);
    // The bytes up to and including the last newline. With from at 1000, 250 bytes read and 50
    // left in rest, whole is 200, and the next read goes on at 1200.
    const qint64 whole = read - rest.size();
    base->sort();
    // A last line without its end (cut by a crash, or still being written)
    // is read as the records are read, but kept out of the base, which the
    // rest of that line would otherwise follow.
    std::shared_ptr<const CheckDigest> shown = base;
    if (!rest.isEmpty()) {
        auto withTail = std::make_shared<CheckDigest>(*base);
        // If the partial line can't be read, the base itself is shown and the copy is dropped.
        if (withTail->addLine(rest)) {
            withTail->sort();
            shown = withTail;
        }
    }
    // After a partial read, first holds bytes from the middle of the file, so the earlier head is
    // kept. A new head ends at the last whole line, since an unfinished one may still change.
    const QByteArray head = grown ? known->head : first.first(std::min<qsizetype>(whole, first.size()));
    // Size and time are those taken before the read. If lines were added meanwhile, they differ at
    // the next call, which then goes on after the last line digested here.
    m_digests.insert(day, {info.st_dev, info.st_ino, qint64(info.st_size), from + whole, modified, head, base, shown});
    return shown;
}

// One digest for each day file from the day of since onward, oldest first. Days are not cut, so
// the first digest may hold checks from before since.
QList<std::shared_ptr<const CheckDigest>> CheckLog::digests(const QDateTime &since)
{
    std::lock_guard lock(m_mutex);
    const QString first = dayName(since);
    const QStringList days = listDays();
    QList<std::shared_ptr<const CheckDigest>> out;
    for (const QString &day : days)
        if (day >= first)
            out.append(digestOf(day));
    // Days no longer there are forgotten.
    for (auto it = m_digests.begin(); it != m_digests.end();)
        it = days.contains(it.key()) ? std::next(it) : m_digests.erase(it);
    return out;
}

// Goes through the days from the oldest and stops at the first with a readable check. As records
// are filed by the day they started, later files need not be opened.
std::optional<QDateTime> CheckLog::earliest()
{
    std::lock_guard lock(m_mutex);
    for (const QString &day : listDays()) {
        if (const auto digest = digestOf(day); digest->earliest)
            return QDateTime::fromSecsSinceEpoch(*digest->earliest, QTimeZone::utc());
    }
    return std::nullopt;
}

void CheckLog::prune(const QDateTime &now)
{
    std::lock_guard lock(m_mutex);
    pruneLocked(now);
}

// Removes the day files older than retentionDays. The caller holds m_mutex, as append and prune
// do.
void CheckLog::pruneLocked(const QDateTime &now)
{
    // UTC days have 86400 seconds, so this steps back whole days. With a retention of 30, a now on
    // 2026-03-31 gives 2026-03-01, and that day itself is kept.
    const QString cutoff = dayName(now.addSecs(-qint64(retentionDays) * 86400));
    for (const QString &day : listDays()) {
        if (day >= cutoff)
            break;
        const QString path = dayPath(day);
        // A file that is already gone is as good as removed; another failure stops the pruning and
        // leaves the remaining days in place.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            throwFileError("remove", path, errno);
        // Without this a removed day would still show its records, and a later append to it would
        // go on from the old count. The digests are left to the next call of digests.
        m_cache.remove(day);
        m_lineCounts.remove(day);
    }
}
