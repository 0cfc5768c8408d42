/*
 * Stores and changes the mute window, and turns quiet periods such as "2h" into end times and
 * titles. MuteWindow::change() drives the first part: it loads the file, sets an unreadable one
 * aside, works out the next window, has the AlertStore move the alerts held by the open window to
 * the new end, and writes or removes the file last. An alert belongs to a window only through its
 * detection time and an exactly equal snooze end, so both must stay in step. QuietPeriod keeps no
 * state beyond its kind and count and needs a time zone only for "tomorrow".
 */
#include "Alerts/Snooze.h"

#include "Alerts/AlertStore.h"
#include "Alerts/WatchAlert.h"
#include "Support/Times.h"
#include "Support/Errors.h"
#include "Support/StoredFile.h"
#include "Support/Text.h"
#include "Support/JSONValue.h"
#include "Connectors/Schedule.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QDateTime wholeSeconds(const QDateTime &time)
{
    // Towards the past, also before 1970.
    const qint64 ms = time.toMSecsSinceEpoch();
    // Plain division would round towards zero: -1500 ms gives -(2499 / 1000) = -2 here, not -1,
    // while 1500 ms gives 1.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

} // namespace

MuteWindow::MuteWindow(const QDateTime &opened, const QDateTime &until)
    : opened(wholeSeconds(opened)), until(wholeSeconds(until))
{
}

std::optional<MuteWindow> MuteWindow::ifOpen(const QDateTime &at) const
{
    if (isOpen(at))
        return *this;
    return std::nullopt;
}

// An alert snoozed to some other time is not the window's, even if it was detected while the
// window was open. The start is inclusive and cut to the whole second, so a window opened at
// 10:00:00.800 also holds an alert detected at 10:00:00.
bool MuteWindow::holds(const WatchAlert &alert) const
{
    return opened <= alert.detectedAt && alert.snoozedUntil && *alert.snoozedUntil == until;
}

QList<WatchAlert> MuteWindow::move(QList<WatchAlert> &alerts, const QDateTime &newEnd) const
{
    QList<WatchAlert> moved;
    for (WatchAlert &alert : alerts) {
        if (holds(alert)) {
            alert.snooze(newEnd);
            // Appended after the snooze, so the copies carry the new end.
            moved.append(alert);
        }
    }
    return moved;
}

// Changing an open window keeps its start, so alerts detected since then still pass holds(). A
// window from 10:00 to 11:00 extended at 10:30 to 12:00 becomes 10:00 to 12:00, and an alert
// detected at 10:10 stays in it. Without an open window the new one starts now.
MuteWindow MuteWindow::opening(const QDateTime &newEnd, const QDateTime &now, const std::optional<MuteWindow> &current)
{
    if (current && current->isOpen(now))
        return MuteWindow(current->opened, newEnd);
    return MuteWindow(now, newEnd);
}

JSONValue MuteWindow::toJSON() const
{
    return JSONValue::fromObject({{QStringLiteral("opened"), JSONValue::fromString(ISOTime::text(opened))},
                                  {QStringLiteral("until"), JSONValue::fromString(ISOTime::text(until))}});
}

MuteWindow MuteWindow::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    auto date = [](const JsonReader &r) {
        const auto d = ISOTime::readWhole(r.string());
        // fail() has to leave by throwing, since the next line reads the date without another
        // check.
        if (!d)
            r.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Expected an ISO-8601 date."));
        return *d;
    };
    MuteWindow window;
    // Stored instants are kept exactly as written.
    window.opened = date(reader.member(u"opened"));
    window.until = date(reader.member(u"until"));
    return window;
}

// Tells three cases apart for change(): no file (exists is false), a readable window, and a file
// that is there but gives no window, with the reason in `problem`. A path whose parent is not a
// folder counts as no file.
MuteWindow::Stored MuteWindow::load(const QString &file)
{
    Stored stored;
    const QByteArray native = QFile::encodeName(file);
    // Never a blocking open and never through a link: a FIFO, a device or a
    // symbolic link in its place is refused before a byte is read.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return stored;
        stored.exists = true;
        stored.problem = error == ELOOP ? QStringLiteral("it is a symbolic link")
                                        : QString::fromLocal8Bit(strerror(error));
        return stored;
    }
    stored.exists = true;
    // A window is a few dozen bytes.
    constexpr qint64 largest = 64 * 1024;
    QByteArray bytes;
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read.
    // Exactly 65536 bytes still pass.
    if (::fstat(fd, &st) != 0) {
        stored.problem = QString::fromLocal8Bit(strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        stored.problem = QStringLiteral("it is not a regular file");
    } else if (st.st_size > largest) {
        stored.problem = QStringLiteral("it is too large");
    } else {
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            // 0 means the file ended before the size fstat() gave; the bytes got so far are then
            // parsed. A read error sets `problem` and no parsing follows.
            if (n <= 0) {
                if (n < 0)
                    stored.problem = QString::fromLocal8Bit(strerror(errno));
                break;
            }
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    if (!stored.problem.isEmpty())
        return stored;
    const auto parsed = JSONValue::parse(bytes);
    try {
        if (parsed)
            stored.window = JsonReader(*parsed).decode<MuteWindow>();
    } catch (const QuenlarkError &) {
    }
    if (!stored.window)
        stored.problem = QStringLiteral("it is damaged");
    return stored;
}

// Gives none both for a missing file and for an unreadable one; change() uses load() because it
// must treat them differently.
std::optional<MuteWindow> MuteWindow::read(const QString &file)
{
    return load(file).window;
}

void MuteWindow::write(const std::optional<MuteWindow> &window, const QString &file)
{
    // No window is stored as no file, so a file that is already gone counts as success.
    if (!window) {
        const QByteArray native = QFile::encodeName(file);
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            throw MessageError(QStringLiteral("Quenlark could not remove %1: %2.")
                                   .arg(file, QString::fromLocal8Bit(strerror(errno))),
                               CheckErrorCategory::permission);
        return;
    }
    StoredFile::writeAtomically(file, window->toJSON().data(JSONFormat::compact));
}

MuteWindow::Change MuteWindow::change(const std::optional<QDateTime> &newEnd, const QString &file,
                                      AlertStore &alerts, const QDateTime &now)
{
    std::optional<MuteWindow> current;
    std::optional<QString> setAside;
    const Stored stored = load(file);
    // A window that has ended is not current: its alerts are not moved, and its file is simply
    // replaced or removed below.
    if (stored.window && stored.window->isOpen(now))
        current = stored.window;
    if (stored.exists && !stored.window) {
        // What cannot be read is kept for the user, never replaced or deleted.
        const QString moved = StoredFile::moveAside(file);
        if (moved.isEmpty())
            throw MessageError(QStringLiteral("The saved mute %1 could not be read (%2) and could not be set "
                                              "aside. Nothing was changed.")
                                   .arg(file, stored.problem),
                               CheckErrorCategory::permission);
        setAside = QStringLiteral("The saved mute %1 could not be read (%2); it was set aside as %3.")
                       .arg(file, stored.problem, moved);
    }
    std::optional<MuteWindow> next;
    if (newEnd)
        next = opening(*newEnd, now, current);
    // Without an open window no alert can be held by one, so the store is not touched.
    if (!current) {
        write(next, file);
        return {next, {}, setAside};
    }
    // Takes the end from `next`, already cut to whole seconds, because holds() compares for
    // equality: a newEnd of 10:00:00.700 is passed on as 10:00:00. Ending the mute moves the held
    // alerts to now.
    const QDateTime target = next ? next->until : now;
    // The alerts are saved before the window: if this throws, the mute file still describes the
    // window they are snoozed to.
    QList<WatchAlert> moved = alerts.move(*current, target);
    write(next, file);
    return {next, moved, setAside};
}

const QList<QuietPeriod> &QuietPeriod::snoozes()
{
    static const QList<QuietPeriod> list = {minutes(60), minutes(240), tomorrow()};
    return list;
}

const QList<QuietPeriod> &QuietPeriod::mutes()
{
    static const QList<QuietPeriod> list = {minutes(15), minutes(30), minutes(60), minutes(120)};
    return list;
}

QString QuietPeriod::title() const
{
    if (kind == Kind::tomorrow)
        return QStringLiteral("Tomorrow");
    // Must come before the general case to get the singular. Only full hours are named in hours:
    // 90 gives "90 Minutes" and 240 gives "4 Hours".
    if (count == 1)
        return QStringLiteral("1 Minute");
    if (count % 60 != 0)
        return QString::number(count) + QStringLiteral(" Minutes");
    if (count == 60)
        return QStringLiteral("1 Hour");
    return QString::number(count / 60) + QStringLiteral(" Hours");
}

QString QuietPeriod::shortTitle() const
{
    if (kind == Kind::tomorrow)
        return QStringLiteral("Tomorrow");
    if (count % 60 != 0)
        return QString::number(count) + u'm';
    return QString::number(count / 60) + u'h';
}

QDateTime QuietPeriod::end(const QDateTime &start, const QTimeZone &zone) const
{
    if (kind == Kind::tomorrow)
        return tomorrowMorning(start, zone);
    // Adds elapsed time, so a clock change in between does not alter the length.
    return start.addSecs(count * 60);
}

QDateTime QuietPeriod::tomorrowMorning(const QDateTime &instant, const QTimeZone &zone)
{
    const QDateTime local = instant.toTimeZone(zone);
    QDate day = local.date();
    // The small hours still count as the evening before: at 02:30 on Tuesday the result is Tuesday
    // 09:00, at 04:00 it is Wednesday 09:00.
    if (local.time().hour() >= 4)
        day = day.addDays(1);
    // 09:00, or the next time that exists that day when a clock change skips it.
    for (int minutes = 9 * 60; minutes < 24 * 60; ++minutes) {
        const QDateTime candidate(day, QTime(minutes / 60, minutes % 60), zone);
        // A skipped local time may come out invalid or shifted to another time, so both are
        // tested.
        if (candidate.isValid() && candidate.time() == QTime(minutes / 60, minutes % 60))
            return candidate.toUTC();
    }
    // Reached only when no minute from 09:00 to 23:59 exists on that day.
    return QDateTime(day, QTime(0, 0), zone).toUTC();
}

QString QuietPeriod::until(const QDateTime &end, const QDateTime &now, const QTimeZone &zone)
{
    const QString relative = Schedule::relative(end, now, zone);
    // Cuts the six characters of the prefix, so "Today 14:30" becomes "14:30"; below, "Tomorrow
    // 09:00" becomes "tomorrow 09:00".
    if (relative.startsWith(u"Today "))
        return relative.mid(6);
    if (relative.startsWith(u"Tomorrow "))
        return QStringLiteral("tomorrow ") + relative.mid(9);
    return relative;
}

std::optional<QuietPeriod> QuietPeriod::fromArgument(QStringView text)
{
    const QString lower = text.toString().toLower();
    if (lower == u"tomorrow")
        return tomorrow();
    // A number and a unit need at least two characters; this also keeps back() and chopped() off
    // an empty text.
    if (lower.size() < 2)
        return std::nullopt;
    const QChar unit = lower.back();
    const auto number = Text::parseInteger(QStringView(lower).chopped(1), true);
    // The limit applies to the number before its unit is known. Hours have their own limit below:
    // "2h" gives 120 minutes, "24h" gives 1440 and "25h" gives none.
    if (!number || *number < 1 || *number > longest)
        return std::nullopt;
    if (unit == u'm')
        return minutes(*number);
    if (unit == u'h' && *number <= 24)
        return minutes(*number * 60);
    return std::nullopt;
}
