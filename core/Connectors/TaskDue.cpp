/*
 * Settles a task's due day and moment, places it against now and words the result; it also reads
 * the due-within window and matches picker searches. Both `from` forms end in a day text,
 * `standing` compares that text with today's, and `text` words the standing. Because days are
 * compared as texts made for one zone, a caller has to pass the same zone to each call.
 */
#include "Connectors/TaskDue.h"

#include "Connectors/ItemFields.h"
#include "Support/Times.h"
#include "Support/Text.h"

namespace {

QString dayText(const QDateTime &date, const QTimeZone &timeZone)
{
    return DateText::formatter(QStringLiteral("yyyy-MM-dd"), timeZone).string(date);
}

} // namespace

std::optional<QDateTime> TaskDue::parse(const QString &day, const QTimeZone &timeZone)
{
    // The shape is checked character by character because toInt alone would also take a sign, as
    // in "+5". "2025-2-03" fails here on its length, while "2025-02-30" passes the shape and fails
    // in QDate.
    if (day.size() != 10 || day[4] != u'-' || day[7] != u'-')
        return std::nullopt;
    for (qsizetype i = 0; i < day.size(); ++i) {
        if (i != 4 && i != 7 && (day[i] < u'0' || day[i] > u'9'))
            return std::nullopt;
    }
    const QDate calendarDay(day.left(4).toInt(), day.mid(5, 2).toInt(), day.mid(8, 2).toInt());
    if (!calendarDay.isValid())
        return std::nullopt;
    const QDateTime start = calendarDay.startOfDay(timeZone);
    if (!start.isValid())
        return std::nullopt;
    return start;
}

std::optional<TaskDue> TaskDue::from(const std::optional<QString> &day, const std::optional<QDateTime> &at,
                                     const QTimeZone &timeZone)
{
    if (day) {
        // "2025-03-03T10:30" gives "2025-03-03". A readable day text wins over the day of `at`,
        // even if the two differ in this zone; an unreadable one falls through to the moment.
        const QStringList pieces = day->split(u'T', Qt::SkipEmptyParts);
        if (!pieces.isEmpty() && parse(pieces.first(), timeZone))
            return TaskDue{pieces.first(), at};
    }
    if (at)
        return TaskDue{dayText(*at, timeZone), at};
    return std::nullopt;
}

std::optional<TaskDue> TaskDue::from(const SavedFields &fields, const QTimeZone &timeZone)
{
    return from(fields[QStringLiteral("DUE_ON")], fields.date(QStringLiteral("DUE_AT"), timeZone), timeZone);
}

TaskDue::Standing TaskDue::standing(const QDateTime &now, const QTimeZone &timeZone) const
{
    // The moment is tested before the day, so a task due today at 10:30 is already overdue at
    // 11:00. Without a moment, a task stays due today until the day ends.
    if (at && *at < now)
        return Standing::overdue;
    const QString today = dayText(now, timeZone);
    if (day == today)
        return Standing::today;
    // Text order is date order here because year, month and day have fixed widths and come largest
    // first.
    if (day < today)
        return Standing::overdue;
    if (day == dayAfter(now, 1, timeZone))
        return Standing::tomorrow;
    return Standing::later;
}

QString TaskDue::text(const QDateTime &now, const QTimeZone &timeZone) const
{
    const QString time =
        at ? u' ' + DateText::formatter(QStringLiteral("HH:mm"), timeZone).string(*at) : QString();
    const std::optional<QDateTime> start = parse(day, timeZone);
    const QString dayPart = start ? DateText::formatter(QStringLiteral("EEE d MMM"), timeZone).string(*start) : day;
    switch (standing(now, timeZone)) {
    case Standing::today:
        return QStringLiteral("Today") + time;
    case Standing::tomorrow:
        return QStringLiteral("Tomorrow") + time;
    case Standing::later:
        return dayPart + time;
    case Standing::overdue:
        // An overdue task whose day is still today got there by its moment passing, so the time is
        // shown. For an earlier day the time is dropped and the date is enough.
        if (day == dayText(now, timeZone))
            return QStringLiteral("Overdue, today") + time;
        return QStringLiteral("Overdue, ") + dayPart;
    }
    return dayPart + time;
}

QString TaskDue::dayAfter(const QDateTime &date, qint64 days, const QTimeZone &timeZone)
{
    // Counting from the start of the day makes the hour of `date` irrelevant: 9 March 15:00 with
    // `days` 1 goes to 9 March 00:00, then 11 March 00:00, then back one second to 10 March.
    const QDateTime start = date.toTimeZone(timeZone).date().startOfDay(timeZone);
    // The last second of the target day: a day of 23 or 25 hours still moves
    // one calendar day.
    QDateTime target = start.addDays(days + 1).addSecs(-1);
    // If the zone gives no valid start or target, the answer is the day of `date` itself, not an
    // empty text.
    if (!start.isValid() || !target.isValid())
        target = date;
    return dayText(target, timeZone);
}

namespace DueWindow {

QString text(qint64 days)
{
    if (days == 0)
        return QStringLiteral("Overdue or due today");
    if (days == 1)
        return QStringLiteral("Overdue, today or tomorrow");
    return QStringLiteral("Overdue or due within ") + QString::number(days) + QStringLiteral(" days");
}

int days(const std::optional<QString> &value, ProviderError::InvalidThrower errors)
{
    if (!value)
        return 1;
    const QString lower = value->toLower();
    // "3D" becomes "3d", loses its last letter and gives 3. A lone "d", a missing unit or a number
    // outside 0 to 14, such as "15d", goes on to the error.
    if (lower.size() >= 2 && lower.endsWith(u'd')) {
        const std::optional<qint64> number = Text::parseInteger(QStringView(lower).chopped(1), true);
        if (number && *number >= 0 && *number <= 14)
            return int(*number);
    }
    const QString message = QStringLiteral("within:") + *value
                            + QStringLiteral(" is not a number of days from 0d (today) to 14d, like within:1d.");
    errors(message);
    // Ends the function even if `errors` returns, as there is no number to give back.
    throw MessageError(message, CheckErrorCategory::query);
}

} // namespace DueWindow

namespace PickerSearch {

QString folded(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    qsizetype i = 0;
    while (i < decomposed.size()) {
        const qsizetype start = i;
        // codePointAt moves `i` past the code point, so `start` to `i` covers both halves of a
        // surrogate pair. A mark is skipped after that move, so the loop still advances.
        const char32_t c = Text::codePointAt(decomposed, i);
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing
            || category == QChar::Mark_SpacingCombining)
            continue;
        kept.append(QStringView(decomposed).mid(start, i - start));
    }
    return kept.toCaseFolded();
}

bool matches(const QString &search, const std::optional<QString> &name)
{
    const QStringList words = Text::whiteSpaceWords(search);
    if (words.isEmpty())
        return true;
    // An absent name is searched as empty text. Name and words go through the same folding, and
    // the words may occur in any order or inside longer words.
    const QString haystack = folded(name.value_or(QString()));
    for (const QString &word : words) {
        if (!haystack.contains(folded(word)))
            return false;
    }
    return true;
}

} // namespace PickerSearch
