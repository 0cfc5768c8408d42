/*
 * Builds the value and label pairs offered by the pickers of the query forms, and the small rules
 * that go with them. The words mostly come from the services' own form types, and this code adds
 * labels, blank "Any" entries and order. Where a list takes the current value, lengths and hours
 * add it if it is not among the choices, so the picker can show what the file holds. Lists asked
 * for by name come back empty when the name is not known.
 */
#include "Settings/Editor/FieldFormLists.h"

#include "Settings/Editor/FieldOptions.h"

#include "Calendar/CalendarQuery.h"
#include "Services/Cloudflare/CloudflareMonitors.h"
#include "Services/Confluence/ConfluenceQueryForms.h"
#include "Services/PagerDuty/PagerDutyQueryForms.h"
#include "Services/PostHog/PostHogQueryForms.h"
#include "Services/Sentry/SentryMonitors.h"
#include "Services/Shortcut/ShortcutQueryForms.h"
#include "Services/StatusPage/StatusPageClient.h"
#include "Services/StatusPage/StatusPageQueryForms.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using FieldOptions::option;

} // namespace

namespace FieldFormRules {

// The leading null character keeps this value apart from a page that is really called "other".
QString otherStatusPage()
{
    return QString(QChar(u'\0')) + u"other"_s;
}

// The blank entry comes first and the entry for typing a page last, with the catalog in its own
// order between them.
QVariantList statusPageOptions()
{
    QVariantList options{option(QString(), u"Pick a service"_s)};
    for (const StatusPageService &service : StatusPageService::catalog())
        options.append(option(service.id, service.name));
    options.append(option(otherStatusPage(), u"Another status page\u2026"_s));
    return options;
}

// Picks the option to show as chosen: the blank one for no page, the service for a page in the
// catalog, and the "other" entry for the rest. An empty page while typing is also "other", so the
// picker does not jump back to blank when the text is cleared.
QString statusPageShown(const QString &page, bool typing)
{
    if (page.isEmpty() && !typing)
        return QString();
    if (StatusPageService::named(page))
        return page.toLower();
    return otherStatusPage();
}

// An address outside the catalog counts as typed even when the flag is off, as when a saved file
// is opened.
bool statusPageTyped(const QString &page, bool typing)
{
    return typing || (!page.isEmpty() && !StatusPageService::named(page));
}

QString andWorse(const QString &level)
{
    return Text::wordsOfIdentifier(level) + u" and worse"_s;
}

// A current value that is not offered is put first, not sorted in: choices 1d and 7d with current
// 3d give 3d, 1d, 7d.
QVariantList lengthOptions(const QStringList &choices, const QString &current, QString (*label)(const QString &))
{
    QStringList offered = choices;
    if (!offered.contains(current))
        offered.prepend(current);
    return FieldOptions::words(offered, label);
}

QString humanised(const QString &word)
{
    return Text::wordsOfIdentifier(word);
}

// Turns a typed count into hours, with unit as the hours in one step: "3" with unit 24 gives 72.
// Blank text, anything but digits, and a number too large for 64 bits give no value.
std::optional<qint64> calendarHorizonHours(const QString &typed, qint64 unit)
{
    const QString digits = typed.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    // Checked by hand because toLongLong() would also take a sign, as in "-3" or "+3".
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 count = digits.toLongLong(&ok);
    qint64 hours = 0;
    if (!ok || __builtin_mul_overflow(count, unit, &hours))
        return std::nullopt;
    return hours;
}

// Returns the note to show under the field, or nothing while the entry is blank or within the
// limit. In days, "14" gives 336 hours and passes, while "15" gives 360 and gets the note. Text
// that is not a number gets the same note.
QString calendarHorizonNote(const QString &typed, const QString &kind)
{
    const bool meetings = kind == u"calendar.meetings"_s;
    const qint64 unit = meetings ? 1 : 24;
    const qint64 largest = meetings ? 24 : 14 * 24;
    if (typed.trimmed().isEmpty())
        return QString();
    const auto hours = calendarHorizonHours(typed, unit);
    if (hours && *hours <= largest)
        return QString();
    return meetings ? u"The longest is 24 hours."_s : u"The longest is 14 days."_s;
}

QVariantList calendarLeaveOuts()
{
    QVariantList options;
    for (const CalendarQuery::LeaveOut leaveOut : CalendarQuery::allLeaveOuts()) {
        QString label = CalendarQuery::label(leaveOut);
        // Needs a label with at least one character.
        label[0] = label[0].toUpper();
        options.append(option(CalendarQuery::flag(leaveOut), label));
    }
    return options;
}

QVariantList cloudflareErrors(qint64 current)
{
    return FieldOptions::numbers({1, 5, 10, 50, 100, 500}, current, [](qint64 n) -> QString {
        return n == 1 ? u"1 error"_s : QString::number(n) + u" errors"_s;
    });
}

QVariantList cloudflareWindows(qint64 current)
{
    QList<qint64> windows;
    for (const int each : CloudflareWorkersForm::windows())
        windows.append(each);
    return FieldOptions::numbers(windows, current, [](qint64 m) -> QString {
        // The order of the tests matters: uneven lengths are caught before whole hours are
        // divided. 45 gives "45 minutes", 90 gives "1 h 30 min", 60 gives "1 hour" and 120 gives
        // "2 hours".
        if (m <= 59)
            return QString::number(m) + u" minutes"_s;
        if (m % 60 != 0)
            return QString::number(m / 60) + u" h "_s + QString::number(m % 60) + u" min"_s;
        if (m == 60)
            return u"1 hour"_s;
        return QString::number(m / 60) + u" hours"_s;
    });
}

QVariantList asanaHours(int current)
{
    QList<int> hours{1, 3, 6, 12, 24, 48, 72, 168};
    // An unlisted current value is added and then sorted into place, unlike in lengthOptions().
    if (!hours.contains(current))
        hours.append(current);
    std::sort(hours.begin(), hours.end());
    QVariantList options;
    for (const int n : hours) {
        QString label;
        // Whole days from 48 up are shown as days, so 168 reads "7 days". 24 stays "24 hours", 36
        // reads "36 hours", and 0 is kept out of the day branch to read "0 hours".
        if (n % 24 != 0 || n == 0)
            label = n == 1 ? u"1 hour"_s : QString::number(n) + u" hours"_s;
        else
            label = n == 24 ? u"24 hours"_s : QString::number(n / 24) + u" days"_s;
        // The value stays a number here, so the form gets back an integer and not text.
        options.append(QVariantMap{{u"value"_s, n}, {u"label"_s, label}});
    }
    return options;
}

// Looks up a fixed list by the name a form asks for. An unknown name gives an empty list and no
// error.
QVariantList named(const QString &name)
{
    QVariantList options;
    const auto labelled = [&options](const QStringList &words,
                                     const std::function<QString(const QString &)> &label) {
        options += FieldOptions::words(words, label);
    };
    if (name == u"shortcut.state.within"_s)
        labelled(ShortcutStateForm::windows(), &ShortcutStateForm::label);
    else if (name == u"shortcut.iteration.within"_s)
        labelled(ShortcutIterationForm::windows(), &ShortcutIterationForm::label);
    else if (name == u"sentry.monitors"_s) {
        for (const SentryOutage outage : SentryOutages::allCases())
            options.append(option(SentryOutages::rawValue(outage), SentryOutages::word(outage)));
    } else if (name == u"pagerduty.urgency"_s) {
        // The empty value behind "Any" stands for no filter word.
        options.append(option(QString(), u"Any"_s));
        labelled(PagerDutyAssignedForm::urgencies(), &Text::wordsOfIdentifier);
    } else if (name == u"cloudflare.environment"_s) {
        options.append(option(QString(), u"Any"_s));
        labelled(CloudflarePagesForm::environments(), &Text::wordsOfIdentifier);
    } else if (name == u"confluence.within"_s) {
        labelled(ConfluenceMentionsForm::lookbacks(), &ConfluenceMentionsForm::label);
    } else if (name == u"posthog.comparisons"_s) {
        for (const QString &word : PostHogInsightForm::comparisons())
            options.append(option(word, word == u"above"_s ? u"Above"_s : u"Below"_s));
    } else if (name == u"posthog.series"_s) {
        // The numbers 1 to 10 are offered as text, both as value and as label.
        for (int n = 1; n <= 10; ++n)
            options.append(option(QString::number(n), QString::number(n)));
    } else if (name == u"posthog.lookbacks"_s) {
        for (const QString &word : PostHogExceptionsForm::lookbacks())
            options.append(option(word, word));
    } else if (name == u"posthog.statuses"_s) {
        labelled(PostHogExceptionsForm::statuses(), &Text::wordsOfIdentifier);
    }
    return options;
}

QVariantList namedLengths(const QString &name, const QString &current, const QString &fallback)
{
    // An empty setting shows the fallback as the current length, and lengthOptions() adds it to
    // the list if it is not among the choices.
    const QString word = current.isEmpty() ? fallback : current;
    if (name == u"pagerduty.older"_s)
        return lengthOptions(PagerDutyLengths::older(), word, &PagerDutyLengths::label);
    if (name == u"pagerduty.within"_s)
        return lengthOptions(PagerDutyLengths::within(), word, &PagerDutyLengths::label);
    return {};
}

} // namespace FieldFormRules

QVariantList FieldFormLists::statusPageImpactOptions() const
{
    // Built on the first call and kept, since the list depends on nothing in the object.
    static const QVariantList options = [] {
        QVariantList made{option(QString(), u"Any"_s)};
        for (const QString &level : StatusPageIncidentsForm::levels())
            made.append(option(level, FieldFormRules::andWorse(level)));
        return made;
    }();
    return options;
}

QVariantList FieldFormLists::statusPageLevelOptions() const
{
    QVariantList options{option(QString(), u"Minor and worse"_s)};
    const QStringList levels = StatusPageStatusForm::levels();
    // Starts at 1 because the blank entry above takes the place of the first level. With fewer
    // than two levels only that entry is left.
    for (qsizetype i = 1; i < levels.size(); ++i)
        options.append(option(levels.at(i), FieldFormRules::andWorse(levels.at(i))));
    return options;
}

#include "moc_FieldFormLists.cpp"
